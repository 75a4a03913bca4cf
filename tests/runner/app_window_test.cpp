#include "app_window.h"
#include "boot_log.h"
#include "screen_channel.h"

#include "support/log_capture.h"
#include "support/run_task.h"

#include <QFile>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

// A literal's C++ type becomes the type of the QVariant, and the tests rely on it: 400 arrives as
// an int, 400.0 as a double.
QVariantMap map(std::initializer_list<std::pair<const QString, QVariant>> entries) { return QVariantMap(entries); }

// The texts of the boot log's lines, without time and process.
QStringList bootTexts() {
    QFile file(QString::fromStdString(BootLog::folder() + '/' + std::string(BootLog::fileName)));
    QStringList texts;
    // A missing log reads as no lines, so a comparison fails normally instead of the helper
    // failing.
    if (!file.open(QIODevice::ReadOnly)) return texts;
    for (const auto& line : file.readAll().split('\n')) {
        // Cuts at the first "] ", so a text that contains the same characters stays whole. Pieces
        // without it, such as the empty one after the last newline, are dropped.
        const auto at = line.indexOf("] ");
        if (at >= 0) texts << QString::fromUtf8(line.mid(at + 2));
    }
    return texts;
}

// A window started with a stand-in of the application: plain content, and a record of what
// the entry received and of the runner's calls to the application.
class AppWindowTest : public testing::Test {
protected:
    // The log is a file that outlives a test, and tests compare the whole list of lines, so each
    // must start without one.
    void SetUp() override { QFile::remove(QString::fromStdString(BootLog::folder() + "/rozorodive-boot.log")); }

    // How the stand-in application hands over its content: within its entry, on a later turn
    // (by the test, through `ready`), or never (its start ended the process).
    enum class Delivery { duringEntry, later, never };

    // The window goes first and takes its child content along. Content that was never handed over
    // has no parent and is deleted here; if there is none, this deletes null, which does nothing.
    void TearDown() override {
        window.reset();
        delete undelivered.data();
    }

    // The returned entry writes to the fixture through its captured pointer, so the fixture must
    // outlive the window.
    AppWindow::Start start() {
        return [this](const AppEntryArguments& entry, AppEntryResult& result) {
            arguments = entry.arguments;
            screen = entry.screen;
            // Sampled inside the entry, because a check after create() could not tell whether
            // GStreamer was ready in time.
            mediaReadyAtEntry = gst_is_initialized();
            // Leaves before any content exists, as an application that cannot start would.
            if (!applicationStarts) return false;
            content = new QWidget;
            result.notify = [this](const QString& method, const QVariant& argument) {
                notices << method + u'=' + argument.toString();
            };
            // Kept so that a test can hand over the content after the entry has returned.
            ready = entry.ready;
            if (delivery == Delivery::duringEntry) {
                // The content arrives before the entry has returned its result, so the window must
                // cope with that order.
                entry.ready(content);
            } else {
                undelivered = content.data();
            }
            return true;
        };
    }

    // From here the window owns the content, so TearDown must no longer delete it. Null reports a
    // failed start and hands over nothing, so the fixture stays responsible for the widget.
    void deliver(QWidget* delivered) {
        if (delivered) undelivered = nullptr;
        ready(delivered);
    }

    // The watchdog's timers, run by the test: each one's delay and what it runs when due.
    AppWindow::Timer timer() {
        return [this](std::chrono::milliseconds delay, std::function<void()> due) {
            timers.push_back({delay, std::move(due)});
        };
    }

    // May be called again within a test; the assignment destroys the previous window only after
    // the new one is constructed.
    bool create(QStringList entryArguments = {}) {
        window = std::make_unique<AppWindow>(std::move(entryArguments), start(), timer());
        return window->create(QStringLiteral("Orvane Cloud"), QPoint(10, 10), QSize(1360, 900));
    }

    // Notices sent during startup are cleared, so a test sees only those its own calls cause.
    void createShown() {
        ASSERT_TRUE(create());
        ASSERT_TRUE(test::waitUntil([&] { return window->isVisible(); }));
        test::drainEvents();
        notices.clear();
    }

    // Runs the reply to its end and then drains the loop, so state changes and notices have
    // arrived when it returns.
    ChannelReply call(const QString& method, const QVariant& arguments = {}) {
        auto reply = test::run(screen(method, arguments));
        test::drainEvents();
        return reply;
    }

    bool applicationStarts = true;
    Delivery delivery = Delivery::duringEntry;
    std::function<void(QWidget*)> ready;
    // Content that still has no owner; null once it is handed over.
    QPointer<QWidget> undelivered;
    QStringList arguments;
    bool mediaReadyAtEntry = false;
    ChannelHandler screen;
    // A QPointer, so it turns null when the window deletes its child.
    QPointer<QWidget> content;
    // Each notice is stored as "method=argument", for example "maximized=true".
    QStringList notices;
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> timers;
    // Declared last, so it would be destroyed before the members that its callbacks write to.
    std::unique_ptr<AppWindow> window;
};

// How often a widget was shown.
class ShowCount : public QObject {
public:
    // Qt drops an event filter when the filter object dies, so a counter may be a local that goes
    // before the widget.
    explicit ShowCount(QWidget* widget) { widget->installEventFilter(this); }
    int shows = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show) ++shows;
        // False lets the event carry on to the widget, so counting does not change what happens.
        return false;
    }
};

}  // namespace

TEST_F(AppWindowTest, StartsTheApplicationThenShowsOnTheNextTurn) {
    ASSERT_TRUE(create({QStringLiteral("--viewer"), QStringLiteral("--title"), QStringLiteral("Pixel 7")}));
    EXPECT_EQ(arguments, (QStringList{"--viewer", "--title", "Pixel 7"}));
    EXPECT_TRUE(mediaReadyAtEntry) << "the application's entry ran before GStreamer was initialised";
    EXPECT_TRUE(window->exists());
    // create() has attached the content, but showing waits for a turn of the event loop, which has
    // not run yet.
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(content->parentWidget(), window.get());
    EXPECT_EQ(bootTexts(), (QStringList{"creating the view controller", "view controller created; registering plugins",
                                        "plugins registered", "child content attached"}));

    ASSERT_TRUE(test::waitUntil([&] { return window->isVisible(); }));
    EXPECT_EQ(bootTexts().last(), "first frame; showing the window");
    EXPECT_EQ(window->windowTitle(), "Orvane Cloud");
    // 1360 x 900 at (10, 10), fitted into whatever screen the tests have.
    const QRect work = window->screen()->availableGeometry();
    EXPECT_TRUE(work.contains(window->frameGeometry())) << window->frameGeometry().width();
    // The requested width includes the frame and is cut to the work area: on a screen with 1280
    // available it is 1280.
    EXPECT_EQ(window->frameGeometry().width(), std::min(1360, work.width()));
    EXPECT_EQ(content->geometry(), window->rect());
    EXPECT_TRUE(content->isVisible());
}

// create() succeeds without content and the log stops before the attach line. Draining the loop
// must not show an empty window; only the handover starts the showing.
TEST_F(AppWindowTest, ShowsOnlyOnceTheApplicationHandsOverItsContent) {
    delivery = Delivery::later;
    ASSERT_TRUE(create());
    test::drainEvents();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(bootTexts(), (QStringList{"creating the view controller", "view controller created; registering plugins",
                                        "plugins registered"}));

    deliver(content);
    EXPECT_EQ(content->parentWidget(), window.get());
    EXPECT_EQ(bootTexts().last(), "child content attached");
    ASSERT_TRUE(test::waitUntil([&] { return window->isVisible(); }));
    EXPECT_EQ(bootTexts().last(), "first frame; showing the window");
    EXPECT_TRUE(content->isVisible());
}

TEST_F(AppWindowTest, StaysHiddenWhenTheStartEndsTheProcessOrFailsLater) {
    delivery = Delivery::never;
    ASSERT_TRUE(create());
    test::drainEvents();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(bootTexts().contains("child content attached"));

    bool failed = false;
    QObject::connect(window.get(), &AppWindow::startFailed, [&] { failed = true; });
    // Null after a successful create() is a late failure. It can no longer be create()'s return
    // value, so it arrives as the startFailed signal.
    deliver(nullptr);
    test::drainEvents();
    EXPECT_TRUE(failed);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(bootTexts().last(), "view controller has no engine or no view");
}

// When the entry itself refuses, create() returns false and the log goes straight from the first
// line to the failure.
TEST_F(AppWindowTest, FailsWithoutTheApplication) {
    applicationStarts = false;
    EXPECT_FALSE(create());
    EXPECT_FALSE(window->exists());
    EXPECT_EQ(bootTexts(), (QStringList{"creating the view controller", "view controller has no engine or no view"}));
    test::drainEvents();
    EXPECT_FALSE(window->isVisible());
}

// The sizes must be ints: doubles and 64-bit integers are ignored, yet the call still succeeds
// without a value.
TEST_F(AppWindowTest, SetSizeTakesIntegersOnly) {
    createShown();
    EXPECT_TRUE(call("setSize", map({{"width", 456}, {"height", 500}, {"minWidth", 300}, {"minHeight", 460}})).ok());
    EXPECT_EQ(window->size(), QSize(456, 500));
    EXPECT_EQ(window->minimumWindowSize(), QSize(300, 460));
    EXPECT_EQ(window->minimumSize(), QSize(300, 460));

    struct Case {
        const char* name;
        QVariant arguments;
        QSize size;
        QSize minimum;
    };
    // The cases share one window, so a minimum set by one carries into the next: the last expects
    // width 350 from the case before it. Width 0 blocks the resize even with a usable height, but
    // the minimum is still applied.
    const Case cases[] = {
        {"doubles do nothing", map({{"width", 400.0}, {"height", 450.0}, {"minWidth", 350.0}}), {456, 500}, {300, 460}},
        {"64-bit integers do nothing", map({{"width", qint64(400)}, {"height", qint64(450)}}), {456, 500}, {300, 460}},
        {"no map does nothing", QVariant(), {456, 500}, {300, 460}},
        {"width 0 changes only the minimum", map({{"width", 0}, {"height", 450}, {"minWidth", 350}}), {456, 500},
         {350, 460}},
        {"a minimum height alone", map({{"minHeight", 480}}), {456, 500}, {350, 480}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reply = call("setSize", c.arguments);
        EXPECT_TRUE(reply.ok());
        EXPECT_FALSE(reply.value.isValid());
        EXPECT_EQ(window->size(), c.size);
        EXPECT_EQ(window->minimumWindowSize(), c.minimum);
    }
}

TEST_F(AppWindowTest, FullScreenSavesAndRestoresTheWindowState) {
    createShown();
    EXPECT_EQ(call("toggleMaximize").value, QVariant(true));
    EXPECT_EQ(call("fullscreen", map({{"on", true}})).value, QVariant(true));
    EXPECT_TRUE(window->windowState() & Qt::WindowFullScreen);
    // Asking twice must not save the state again. It would then hold full screen, and leaving
    // could not bring back the maximised window.
    EXPECT_EQ(call("fullscreen", map({{"on", true}})).value, QVariant(true));
    EXPECT_EQ(call("isFullscreen").value, QVariant(true));
    // Without "on" the flag reads false: the window leaves full screen.
    EXPECT_EQ(call("fullscreen", map({})).value, QVariant(false));
    EXPECT_FALSE(window->windowState() & Qt::WindowFullScreen);
    EXPECT_TRUE(window->isMaximized());
    // The integer 1 is not a boolean, so it reads as false, and the window, already out of full
    // screen, stays as it is.
    EXPECT_EQ(call("fullscreen", map({{"on", 1}})).value, QVariant(false));
    EXPECT_EQ(call("isFullscreen").value, QVariant(false));
}

TEST_F(AppWindowTest, ReportsMaximisedAndRestoredButNotMinimised) {
    createShown();
    EXPECT_EQ(call("toggleMaximize").value, QVariant(true));
    ASSERT_FALSE(notices.isEmpty());
    EXPECT_EQ(notices.last(), "maximized=true");
    EXPECT_EQ(call("isMaximized").value, QVariant(true));

    EXPECT_EQ(call("toggleMaximize").value, QVariant(false));
    EXPECT_EQ(notices.last(), "maximized=false");

    // Minimising is not reported. Coming back through activate is, and exactly once, as the
    // comparison with the full list shows.
    notices.clear();
    EXPECT_TRUE(call("minimize").ok());
    EXPECT_TRUE(window->isMinimized());
    EXPECT_TRUE(notices.isEmpty());

    EXPECT_TRUE(call("activate").ok());
    EXPECT_FALSE(window->isMinimized());
    EXPECT_EQ(notices, QStringList{"maximized=false"});
}

TEST_F(AppWindowTest, MovesResizesAndRenames) {
    createShown();
    call("setSize", map({{"width", 500}, {"height", 500}, {"minWidth", 300}, {"minHeight", 400}}));
    ASSERT_EQ(window->size(), QSize(500, 500));
    const QPoint at = window->pos();
    // Two steps move the window by 56, so one step is 28 in each direction. Zero, negative and
    // non-integer steps leave it where it is.
    call("cascade", map({{"step", 2}}));
    EXPECT_EQ(window->pos(), at + QPoint(56, 56));   // logical: Qt scales for the monitor
    for (const QVariant& step : {QVariant(0), QVariant(-1), QVariant(2.0)}) {
        SCOPED_TRACE(step.toString().toStdString());
        call("cascade", map({{"step", step}}));
        EXPECT_EQ(window->pos(), at + QPoint(56, 56));
    }

    // The result, 460, stays above the minimum width of 300, so the limit plays no part here.
    call("resizeBy", map({{"width", -40}, {"height", 0}}));
    EXPECT_EQ(window->size(), QSize(460, 500));
    call("resizeBy", map({{"width", 0}, {"height", 0}}));
    EXPECT_EQ(window->size(), QSize(460, 500));

    // An empty title and one that is not a text are both ignored, so the old title stays.
    call("setTitle", map({{"title", ""}}));
    EXPECT_EQ(window->windowTitle(), "Orvane Cloud");
    call("setTitle", map({{"title", 7}}));
    EXPECT_EQ(window->windowTitle(), "Orvane Cloud");
    call("setTitle", map({{"title", "Pixel 7 \u00b7 Frankfurt"}}));
    EXPECT_EQ(window->windowTitle(), QString::fromUtf8("Pixel 7 \u00b7 Frankfurt"));
}

TEST_F(AppWindowTest, AspectLockReadsRealsAndHoldsAfterAResize) {
    createShown();
    // Unlike setSize, the lock accepts integers as well as doubles. A text is not parsed, so "40"
    // counts as 0.
    call("lockAspect", map({{"ratio", 1}, {"extraWidth", 56}, {"extraHeight", "40"}}));
    EXPECT_EQ(window->aspectLock().ratio, 1.0);
    EXPECT_EQ(window->aspectLock().extraWidth, 56.0);
    EXPECT_EQ(window->aspectLock().extraHeight, 0.0);
    // Without a ratio the lock is off, whatever the extras say.
    call("lockAspect", map({{"extraWidth", 56.0}}));
    EXPECT_FALSE(window->aspectLock().active());

    // The ratio is width over height of the content, after the extras are taken off: (456 - 56) /
    // 0.5 + 40 = 840.
    call("lockAspect", map({{"ratio", 0.5}, {"extraWidth", 56.0}, {"extraHeight", 40.0}}));
    window->resize(456, 700);
    test::drainEvents();
    EXPECT_EQ(window->size(), QSize(456, 840));   // content 400 wide is 800 high

    // Ratio 0 releases the lock, so the same resize now keeps its height of 700.
    call("lockAspect", map({{"ratio", 0.0}}));
    window->resize(456, 700);
    test::drainEvents();
    EXPECT_EQ(window->size(), QSize(456, 700));
}

// Off Windows the lock corrects a resize after it happened, and only the user's: the window's
// own sizing keeps its size, and a correction the window manager refused is not asked again.
TEST_F(AppWindowTest, AspectLockCorrectsOnlyTheUsersResize) {
    createShown();
    call("setSize", map({{"width", 456}, {"height", 840}, {"minWidth", 300}, {"minHeight", 460}}));
    call("lockAspect", map({{"ratio", 0.5}, {"extraWidth", 56.0}, {"extraHeight", 40.0}}));

    struct Step {
        const char* name;
        std::function<void()> act;
        QSize size;
    };
    // A resize() from the test stands for the window manager: a user's drag, or its answer.
    const auto user = [&](int width, int height) { return [=, this] { window->resize(width, height); }; };
    // The steps build on each other, each starting from the size the last one left. The refused
    // step returns to 456 x 940, the size from just before the correction to 506, so it is taken
    // as the window manager's answer. As a fresh drag, that changed width would have given 456 x
    // 840. The drag to 466 then shows that one refusal does not switch the lock off: (466 - 56) /
    // 0.5 + 40 = 860.
    const Step steps[] = {
        {"setSize keeps its size", [&] { call("setSize", map({{"width", 500}, {"height", 500}})); }, {500, 500}},
        {"resizeBy keeps its size", [&] { call("resizeBy", map({{"width", -40}, {"height", 0}})); }, {460, 500}},
        {"a changed width fits the height", user(456, 700), {456, 840}},     // content 400 x 800
        {"a changed height alone fits the width", user(456, 940), {506, 940}},   // content 450 x 900
        {"a refused correction is not asked again", user(456, 940), {456, 940}},
        {"the next drag is corrected again", user(466, 940), {466, 860}},   // content 410 x 820
        {"a changed width and height fit the height", user(356, 600), {356, 640}},   // content 300 x 600
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        test::drainEvents();
        EXPECT_EQ(window->size(), step.size);
    }
}

TEST_F(AppWindowTest, CloseAnswersFirstAndClosesAfterwards) {
    createShown();
    // Goes round call(), whose draining of the loop would let the window close before it is
    // checked.
    const auto reply = test::run(screen("close", {}));
    EXPECT_TRUE(reply.ok());
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(test::waitUntil([&] { return !window->isVisible(); }));
}

// The loop ends with the window even while the application has another window open.
TEST_F(AppWindowTest, ClosingOrDestroyingTheWindowEndsTheLoop) {
    struct Case {
        const char* name;
        std::function<void()> end;
    };
    // The channel case drops its reply without waiting for it, so calling the handler must be
    // enough to close the window.
    const Case cases[] = {
        {"the channel's close", [&] { auto reply = screen("close", {}); }},
        {"a close from the window manager", [&] { window->close(); }},
        {"destroying the window", [&] { window.reset(); }},
    };
    // With a second window visible, Qt's own rule of quitting after the last window closes cannot
    // end the loop, so the result depends on setQuitOnClose().
    QWidget other;
    other.show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        createShown();
        window->setQuitOnClose(true);
        // Queued, so that the end comes while exec() is running; a quit before that would find no
        // loop to end.
        QTimer::singleShot(0, &other, c.end);
        QTimer guard;
        guard.setSingleShot(true);
        // A loop that does not end exits with 2, which fails the check for 0 instead of hanging
        // the run.
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(2); });
        guard.start(test::hangGuard);
        EXPECT_EQ(QCoreApplication::exec(), 0);
        // The window is gone altogether in the last case, so the pointer is tested first.
        EXPECT_TRUE(!window || !window->isVisible());
    }
}

TEST_F(AppWindowTest, UnknownMethodsAreNotImplemented) {
    createShown();
    // "maximized" is the name of an outgoing notice, not of a call, and names are case-sensitive,
    // so "SETSIZE" is unknown too.
    for (const char* method : {"fly", "maximized", "", "SETSIZE"}) {
        SCOPED_TRACE(method);
        EXPECT_EQ(call(method).kind, ChannelReply::Kind::notImplemented);
    }
    EXPECT_FALSE(window->isMaximized());
}

TEST_F(AppWindowTest, KeepAwakeIsALoggedNoOpHere) {
    createShown();
    test::LogCapture log;
    // The last value is an invalid QVariant: a call without a usable flag is answered in the same
    // way.
    for (const QVariant& on : {QVariant(true), QVariant(false), QVariant()}) {
        const auto reply = call("keepAwake", map({{"on", on}}));
        EXPECT_TRUE(reply.ok());
        EXPECT_FALSE(reply.value.isValid());
    }
    EXPECT_TRUE(log.contains("keep-awake"));
}

TEST_F(AppWindowTest, HiddenContentComesBack) {
    createShown();
    content->hide();
    // Nothing here asks for the content to be shown; the window must notice the hiding by itself
    // while the loop runs.
    EXPECT_TRUE(test::waitUntil([&] { return content->isVisible(); }));
    EXPECT_TRUE(bootTexts().last().contains("hidden"));
}

// The one check a second after showing: it puts back content that the hook missed (hidden while
// the window was minimised, the window restored without a resize), and leaves everything else.
TEST_F(AppWindowTest, TheViewWatchdogPutsBackOnlyContentTheHookMissed) {
    struct Case {
        const char* name;
        std::function<void(AppWindow&, QWidget&)> meanwhile;
        bool hidden;    // the content, when the check is due
        bool putBack;
    };
    // Minimising comes before hiding, since the hook would otherwise show the content again at
    // once. Only the second case restores the window, so only there is a view missing that ought
    // to be seen; the other two hidden cases must stay hidden.
    const Case cases[] = {
        {"the content shows", [](AppWindow&, QWidget&) {}, false, false},
        {"hidden while minimised, then restored",
         [](AppWindow& shown, QWidget& view) {
             shown.setWindowState(Qt::WindowMinimized);
             view.hide();
             shown.setWindowState(Qt::WindowNoState);
         },
         true, true},
        {"hidden while minimised, still minimised",
         [](AppWindow& shown, QWidget& view) {
             shown.setWindowState(Qt::WindowMinimized);
             view.hide();
         },
         true, false},
        {"hidden with the window",
         [](AppWindow& shown, QWidget& view) {
             shown.hide();
             view.hide();
         },
         true, false},
    };
    const QString line = QStringLiteral("the view was still not showing one second in; putting it back");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the previous window's callback, so that the count below covers this window only.
        timers.clear();
        ASSERT_TRUE(create());
        ASSERT_TRUE(test::waitUntil([&] { return window->isVisible(); }));
        ASSERT_EQ(timers.size(), 1u);
        EXPECT_EQ(timers.front().first, AppWindow::viewWatchdogDelay);
        c.meanwhile(*window, *content);
        QCoreApplication::processEvents();
        // Makes sure the set-up took effect. isHidden() reads the content's own flag, while
        // isVisible() would also be false merely because the window is hidden.
        ASSERT_EQ(content->isHidden(), c.hidden);
        const QStringList before = bootTexts();
        // Installed after the set-up, so only shows caused by the check are counted.
        const ShowCount count(content);

        // Runs the check now, in place of the second's wait.
        timers.front().second();
        QCoreApplication::processEvents();
        if (c.putBack) {
            EXPECT_EQ(bootTexts(), before + QStringList{line});
            EXPECT_TRUE(content->isVisible());
        } else {
            EXPECT_EQ(bootTexts(), before);
            EXPECT_EQ(content->isHidden(), c.hidden);
            EXPECT_EQ(count.shows, 0);
        }
        window.reset();
    }
}

TEST_F(AppWindowTest, CallsAfterTheWindowIsGoneDoNothing) {
    createShown();
    window.reset();
    // The window owned the content as its child, so both are gone, while the channel handler held
    // by the test still exists.
    EXPECT_TRUE(content.isNull());
    // The handler must notice that its window is gone and still give a successful reply, so a late
    // call needs no special care from the caller.
    const auto reply = test::run(screen("toggleMaximize", {}));
    EXPECT_TRUE(reply.ok());
}
