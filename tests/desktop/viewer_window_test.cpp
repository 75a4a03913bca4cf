#include "desktop/viewer_window.h"

#include "api/api_config.h"
#include "api/api_exception.h"
#include "auth/token_store.h"
#include "records/api_account.h"
#include "records/api_stream_session.h"
#include "api/rozorodive_api.h"
#include "desktop/phone_window_scope.h"
#include "desktop/viewer_link.h"
#include "desktop/viewer_window_content.h"
#include "desktop/window_frame.h"
#include "fake_screen_host.h"
#include "link_pipe.h"
#include "state/app_state.h"
#include "support/accessible.h"
#include "support/log_capture.h"
#include "support/run_task.h"
#include "support/standin_client_fixture.h"
#include "support/temp_app_data.h"
#include "support/test_clock.h"
#include "theme/app_colors.h"
#include "theme/app_palette.h"
#include "viewer/preview_loading.h"
#include "widgets/app_theme.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QScopeGuard>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>

#include <unistd.h>

// A phone window's root view in this process: the main window's messages come through a pipe,
// the runner is a fake screen host, the service is the stand-in and time is the test clock.

namespace {

using namespace std::chrono_literals;
using test::run;
using test::waitUntil;

using test::findNamed;

class ViewerWindowTest : public test::StandinClientTest {
protected:
    void SetUp() override {
        test::StandinClientTest::SetUp();
        applyPalette(AppPalette::darkPalette());
        window = std::make_unique<ViewerWindow>(pipe.makeLink(), [this](int code) {
            exitCode = code;
            sessionClosedAtExit = sessionClosed;
        });
        window->resize(456, 892);
        window->show();
        window->link().listen([this] { window->inputEnded(); });
        window->start();
    }
    void TearDown() override {
        window.reset();
        ViewerWindowContent::setPages({});
        RozorOdiveApi::setInstance(std::make_unique<RozorOdiveApi>());
        applyPalette(AppPalette::darkPalette());
        test::StandinClientTest::TearDown();
    }

    QString token() {
        RozorOdiveApi owner;
        run(owner.login(QStringLiteral("demo@orvane.example"), QStringLiteral("demo-password")));
        return owner.authTokens()->accessToken;
    }
    void open(const QString& phoneId, int cascade, std::optional<QString> theme = std::nullopt,
              std::optional<QString> baseUrl = std::nullopt) {
        ViewerHandoff handoff{phoneId, baseUrl.value_or(standin().url().toString()), token(), std::move(theme), cascade, std::nullopt};
        pipe.feed(LinkLine::encode(handoff.toMembers()));
    }
    bool sent(const QByteArray& line) {
        return waitUntil([&] { return pipe.sent().contains(line); });
    }
    // "Work phone" shown; its window scope.
    PhoneWindowScope* showWorkPhone() {
        open(QStringLiteral("ph-1001"), 1);
        if (!sent("{\"type\":\"ready\"}\n")) return nullptr;
        return window->findChild<PhoneWindowScope*>();
    }
    // The process is told to end with 0 exactly when `bound` has passed on the clock.
    void endsAfter(std::chrono::milliseconds bound) {
        clock.advance(bound - 1ms);
        test::drainEvents();
        EXPECT_FALSE(exitCode);
        clock.advance(1ms);
        ASSERT_TRUE(waitUntil([&] { return exitCode.has_value(); }));
        EXPECT_EQ(*exitCode, 0);
    }
    // The boot log's record of a window that ended on its ended input: its steps, each with the
    // time it was given; empty without one.
    QString endedRecord() const {
        QFile file(appData.file(QStringLiteral("rozorodive-boot.log")));
        if (!file.open(QIODevice::ReadOnly)) return {};
        const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n').filter(ViewerWindow::endedAtOnceText + u':');
        if (lines.size() != 1) return {};
        return lines.first().mid(lines.first().indexOf(ViewerWindow::endedAtOnceText) + ViewerWindow::endedAtOnceText.size() + 2);
    }
    void keepSlowly(bool withSession);
    bool sessionOpen(const QString& id);
    int calls(const QString& method) const { return int(screen.methods().count(method)); }
    void refusedWithoutAFreshToken(bool answerNull);
    void closeWithAKeepingPage(bool byUser);

    test::TempAppData appData;
    TestClock clock;
    test::LogCapture log;
    test::FakeScreenHost screen;
    test::LinkPipe pipe;
    std::unique_ptr<ViewerWindow> window;
    std::optional<int> exitCode;
    bool sessionClosed = false;
    std::optional<bool> sessionClosedAtExit;
    int keeps = 0;
    QString liveSession;
};

TEST_F(ViewerWindowTest, WithoutAHandoffIn15sItFailsAndCloseEndsWithZero) {
    // The boot waits for the handoff on the clock.
    ASSERT_TRUE(waitUntil([&] { return clock.firesIn(ViewerWindow::handoffWait); }));
    clock.advance(ViewerWindow::handoffWait - 1ms);
    EXPECT_TRUE(pipe.sent().isEmpty());
    clock.advance(1ms);
    ASSERT_TRUE(sent("{\"type\":\"failed\",\"reason\":\"could not reach your account\"}\n"));
    EXPECT_TRUE(log.contains(QStringLiteral("viewer window: boot failed: ")));
    ASSERT_TRUE(waitUntil([&] { return findNamed(*window, QStringLiteral("Could not reach your account.")); }));

    QWidget* close = findNamed(*window, QStringLiteral("Close this window"));
    ASSERT_TRUE(close);
    QTest::mouseClick(close, Qt::LeftButton, {}, close->rect().center());
    ASSERT_TRUE(waitUntil([&] { return exitCode.has_value(); }));
    EXPECT_EQ(*exitCode, 0);
}

TEST(ViewerWaitingPage, AnErrorAndItsButtonStandInACentredColumnThatLooksTheSameInEachPalette) {
    ViewerWaitingPage page(QStringLiteral("Could not reach your account."), [] {});
    page.resize(1360, 900);
    page.show();
    QCoreApplication::processEvents();
    QWidget* close = test::findNamed(page, QStringLiteral("Close this window"));
    ASSERT_TRUE(close);
    const QRect box(close->mapTo(&page, QPoint(0, 0)), close->size());
    EXPECT_LE(box.width(), ViewerWaitingPage::columnWidth);
    EXPECT_GT(box.width(), ViewerWaitingPage::columnWidth / 2);
    EXPECT_NEAR(box.center().x(), page.width() / 2, 2);

    // The ground is fixed and dark: so is the button on it.
    QList<QImage> looks;
    for (const AppPalette* palette : {&AppPalette::darkPalette(), &AppPalette::lightPalette()}) {
        AppColors::setPalette(*palette);
        looks << close->grab().toImage();
    }
    AppColors::setPalette(AppPalette::darkPalette());
    EXPECT_EQ(looks[0], looks[1]);
}

TEST_F(ViewerWindowTest, ShowsThePhoneCascadesFocusesAndFollowsTheTheme) {
    open(QStringLiteral("ph-1001"), 3);
    ASSERT_TRUE(sent("{\"type\":\"ready\"}\n"));
    ASSERT_TRUE(window->state());
    EXPECT_TRUE(waitUntil([&] { return findNamed(*window, QStringLiteral("Work phone")); }));
    ASSERT_TRUE(waitUntil([&] { return calls(QStringLiteral("cascade")) == 1; }));
    for (const auto& call : screen.calls) {
        if (call.method == u"cascade") EXPECT_EQ(call.arguments.toMap().value("step"), QVariant(3));
    }
    EXPECT_TRUE(waitUntil([&] { return calls(QStringLiteral("activate")) == 1; }));

    pipe.feed("{\"type\":\"focus\"}\n");
    EXPECT_TRUE(waitUntil([&] { return calls(QStringLiteral("activate")) == 2; }));

    EXPECT_TRUE(AppColors::isDark());
    pipe.feed("{\"type\":\"theme\",\"theme\":\"light\"}\n");
    ASSERT_TRUE(waitUntil([&] { return !AppColors::isDark(); }));
    window->state()->notifyListeners();
    test::drainEvents();
    EXPECT_FALSE(AppColors::isDark());
}

TEST_F(ViewerWindowTest, APhoneNotOnTheAccountFailsAtOnce) {
    open(QStringLiteral("ph-2001"), 0);
    ASSERT_TRUE(sent("{\"type\":\"failed\",\"reason\":\"it is not on this account any more\"}\n"));
    EXPECT_TRUE(waitUntil([&] { return findNamed(*window, QStringLiteral("That phone is not on this account any more.")); }));
    EXPECT_EQ(calls(QStringLiteral("cascade")), 0);
    EXPECT_FALSE(pipe.sent().contains("{\"type\":\"ready\"}\n"));
}

TEST_F(ViewerWindowTest, ARefusedTokenIsRenewedByAskingTheMainWindow) {
    open(QStringLiteral("ph-1001"), 1);
    ASSERT_TRUE(sent("{\"type\":\"ready\"}\n"));
    const QString fresh = token();
    standin().script(QStringLiteral("GET"), QStringLiteral("/v1/account"), QJsonArray{QJsonObject{{"status", 401}}});
    RozorOdiveApi& client = RozorOdiveApi::instance();
    auto asking = client.account();
    ASSERT_TRUE(sent("{\"type\":\"need_token\"}\n"));
    pipe.feed(LinkLine::encode({{QStringLiteral("type"), QStringLiteral("token")}, {QStringLiteral("accessToken"), fresh}}));
    EXPECT_EQ(run(std::move(asking)).email(), QStringLiteral("demo@orvane.example"));
    EXPECT_EQ(client.authTokens()->accessToken, fresh);
    // The window's store holds nothing: the session stays the main window's.
    EXPECT_FALSE(run(client.tokenStore().read()));
}

TEST_F(ViewerWindowTest, TheHandedThemeIsAppliedAndKeptOnceThePhoneShows) {
    ASSERT_TRUE(AppColors::isDark());
    open(QStringLiteral("ph-1001"), 1, QStringLiteral("light"));
    ASSERT_TRUE(sent("{\"type\":\"ready\"}\n"));
    EXPECT_EQ(window->themeChoice(), ThemeChoice(ThemeChoice::light));
    ASSERT_TRUE(window->state());
    EXPECT_EQ(window->state()->themeChoice(), ThemeChoice(ThemeChoice::light));
    test::drainEvents();
    EXPECT_FALSE(AppColors::isDark());
    // The palette binding over the state keeps the choice as the state notifies.
    window->state()->notifyListeners();
    test::drainEvents();
    EXPECT_FALSE(AppColors::isDark());
}

TEST_F(ViewerWindowTest, AnUnreachableServiceDuringTheFirstLoadFailsTheBoot) {
    // Nothing listens on port 1: every request of the first load is refused.
    open(QStringLiteral("ph-1001"), 1, std::nullopt, QStringLiteral("http://127.0.0.1:1"));
    ASSERT_TRUE(sent("{\"type\":\"failed\",\"reason\":\"could not reach your account\"}\n"));
    // It got as far as the account's first load: the state that load fills is there.
    EXPECT_TRUE(window->state());
    EXPECT_TRUE(log.contains(QStringLiteral("viewer window: boot failed: ")));
    EXPECT_TRUE(waitUntil([&] { return findNamed(*window, QStringLiteral("Could not reach your account.")); }));
    EXPECT_FALSE(pipe.sent().contains("{\"type\":\"ready\"}\n"));
}

// The window's client meets a refused token and asks the main window, which gives none.
void ViewerWindowTest::refusedWithoutAFreshToken(bool answerNull) {
    open(QStringLiteral("ph-1001"), 1);
    ASSERT_TRUE(sent("{\"type\":\"ready\"}\n"));
    RozorOdiveApi& client = RozorOdiveApi::instance();
    standin().script(QStringLiteral("GET"), QStringLiteral("/v1/account"), QJsonArray{QJsonObject{{"status", 401}}});
    bool refused = false;
    auto asking = [](RozorOdiveApi& api, bool& refused) -> QCoro::Task<> {
        try {
            co_await api.account();
        } catch (const ApiException&) {
            refused = true;
        }
    }(client, refused);
    ASSERT_TRUE(sent("{\"type\":\"need_token\"}\n"));
    if (answerNull) {
        pipe.feed("{\"type\":\"token\",\"accessToken\":null}\n");
    } else {
        clock.advance(ViewerLink::tokenWait);
    }
    run(std::move(asking));
    EXPECT_TRUE(refused);
    EXPECT_FALSE(client.authTokens());
    ASSERT_TRUE(window->state());
    EXPECT_FALSE(window->state()->signedIn());
    test::drainEvents();
    // The window stays: only the main window's end or the user closes it.
    EXPECT_FALSE(exitCode);
    EXPECT_TRUE(window->findChild<PhoneWindowScope*>());
    EXPECT_TRUE(window->isVisible());
}

TEST_F(ViewerWindowTest, ANullTokenEndsTheBorrowedSessionButNotTheWindow) { refusedWithoutAFreshToken(true); }

TEST_F(ViewerWindowTest, NoTokenIn12sEndsTheBorrowedSessionButNotTheWindow) { refusedWithoutAFreshToken(false); }

// The stream session's close as the viewer holds it; the stand-in knows no such session and
// refuses it, which does not matter here: it was sent and answered.
QCoro::Task<> closeSession(RozorOdiveApi& api, QString id, bool& closed) {
    try {
        co_await api.closeStreamSession(std::move(id));
    } catch (const ApiException&) {
    }
    closed = true;
}

TEST_F(ViewerWindowTest, EndOfInputLetsTheSessionCloseLeaveFirst) {
    PhoneWindowScope* scope = showWorkPhone();
    ASSERT_TRUE(scope);
    EXPECT_EQ(scope->phoneId(), QStringLiteral("ph-1001"));
    scope->holdExit(closeSession(RozorOdiveApi::instance(), QStringLiteral("sess-gone"), sessionClosed));
    pipe.closeInput();
    ASSERT_TRUE(waitUntil([&] { return exitCode.has_value(); }));
    EXPECT_EQ(*exitCode, 0);
    EXPECT_EQ(sessionClosedAtExit, true);
    EXPECT_TRUE(window->state()->disposed());
    // Nothing was slow: the close had the whole limit the keep left, on the clock none of it.
    // The stand-in may answer it before the window reads the input's end, and then nothing is
    // left to wait for.
    const QString record = endedRecord();
    EXPECT_TRUE(record == "kept the last screen (given 250 ms), closed the session (given 400 ms)" ||
                record == "kept the last screen (given 250 ms), no session to close (given 400 ms)")
        << record.toStdString();
    EXPECT_GT(standin().sentCount(QStringLiteral("DELETE"), QStringLiteral("/v1/sessions/sess-gone")), 0);

}

TEST_F(ViewerWindowTest, ARequestHeldBeyondTheBoundStillLetsTheWindowExit) {
    PhoneWindowScope* scope = showWorkPhone();
    ASSERT_TRUE(scope);
    scope->holdExit(clock.sleep(1h));
    scope->close();
    test::drainEvents();
    endsAfter(ViewerWindow::exitHoldLimit);
    // The slow request ends after all, so nothing of it outlives the test.
    clock.advance(1h);
    test::drainEvents();
}

TEST_F(ViewerWindowTest, TheWindowsOwnCloseTakesTheSameRoad) {
    QCloseEvent event;
    QCoreApplication::sendEvent(window.get(), &event);
    EXPECT_FALSE(event.isAccepted());
    ASSERT_TRUE(waitUntil([&] { return exitCode.has_value(); }));
    EXPECT_EQ(*exitCode, 0);
}

QCoro::Task<> keepForASecond(TestClock& clock, int& keeps) {
    ++keeps;
    co_await clock.sleep(1s);
}

// A page that hands its stream session's close to the window as it goes, as the viewer does.
class SessionPage final : public QWidget {
public:
    explicit SessionPage(std::function<QCoro::Task<>()> close) : close_(std::move(close)) {}
    ~SessionPage() override {
        if (hold_) hold_(close_());
    }

protected:
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        if (const PhoneWindowScope* scope = PhoneWindowScope::of(this)) hold_ = scope->exitHolder();
    }

private:
    std::function<QCoro::Task<>()> close_;
    std::function<void(QCoro::Task<>)> hold_;
};

// The page takes a second of the clock to keep what it shows; with a session, it closes
// `liveSession` on its way out.
void ViewerWindowTest::keepSlowly(bool withSession) {
    ViewerWindowContent::Pages pages;
    pages.beforeClosing = [this](QWidget*) { return keepForASecond(clock, keeps); };
    if (withSession) {
        pages.phone = [this](const QString&, std::function<void()>) -> QWidget* {
            return new SessionPage([this] { return closeSession(RozorOdiveApi::instance(), liveSession, sessionClosed); });
        };
    }
    ViewerWindowContent::setPages(std::move(pages));
}

// Whether the service still holds the stream session: only an open one has its ticket renewed.
bool ViewerWindowTest::sessionOpen(const QString& id) {
    RozorOdiveApi owner;
    owner.adoptBorrowedSession(token());
    try {
        run(owner.reissueStreamTicket(id));
        return true;
    } catch (const ApiException& error) {
        EXPECT_TRUE(error.isNotFound()) << error.code().toStdString();
        return false;
    }
}

// Both a close the user chose and an ended input let the page keep what it shows first; the
// ended input waits for it only as long as its own limit allows.
void ViewerWindowTest::closeWithAKeepingPage(bool byUser) {
    keepSlowly(false);
    ASSERT_TRUE(showWorkPhone());
    if (byUser) {
        QCloseEvent event;
        QCoreApplication::sendEvent(window.get(), &event);
        test::drainEvents();
        EXPECT_EQ(keeps, 1);
        EXPECT_FALSE(exitCode);
        clock.advance(1s);
        ASSERT_TRUE(waitUntil([&] { return exitCode.has_value(); }));
        EXPECT_EQ(*exitCode, 0);
    } else {
        pipe.closeInput();
        ASSERT_TRUE(waitUntil([&] { return keeps == 1; }));
        endsAfter(ViewerWindow::endedInputKeepLimit);
    }
    EXPECT_EQ(keeps, 1);
    // The slow keeping ends after all, so nothing of it outlives the test.
    clock.advance(1s);
    test::drainEvents();
}

TEST_F(ViewerWindowTest, TheUsersCloseLetsThePageKeepItsPictureFirst) { closeWithAKeepingPage(true); }

TEST_F(ViewerWindowTest, AnEndedInputLetsThePageKeepItsPictureWithinItsLimit) { closeWithAKeepingPage(false); }

// The main window gone, the process ends within half a second whatever is slow: a held request
// gets only what the ended input's limit leaves, and the stream pipelines are not waited for.
TEST_F(ViewerWindowTest, AnEndedInputEndsWithinItsLimitPastASlowRequest) {
    static_assert(ViewerWindow::endedInputLimit < 500ms);
    PhoneWindowScope* scope = showWorkPhone();
    ASSERT_TRUE(scope);
    scope->holdExit(clock.sleep(1h));
    pipe.closeInput();
    ASSERT_TRUE(waitUntil([&] { return window->state()->disposed(); }));
    endsAfter(ViewerWindow::endedInputLimit);
    EXPECT_EQ(endedRecord(), "kept the last screen (given 250 ms), the session's close unanswered (given 400 ms)");
    clock.advance(1h);
    test::drainEvents();
}

// A keep that would take the whole limit is cut short: the stream session's close, handed over
// as the page goes, still leaves and is answered before the end, and the service holds the
// session no more.
TEST_F(ViewerWindowTest, AnEndedInputClosesTheLiveSessionPastASlowKeep) {
    static_assert(ViewerWindow::endedInputKeepLimit < ViewerWindow::endedInputLimit);
    keepSlowly(true);
    ASSERT_TRUE(showWorkPhone());
    liveSession = run(RozorOdiveApi::instance().createStreamSession(QStringLiteral("ph-1001"))).sessionId();
    ASSERT_TRUE(sessionOpen(liveSession));
    pipe.closeInput();
    ASSERT_TRUE(waitUntil([&] { return keeps == 1; }));
    clock.advance(ViewerWindow::endedInputKeepLimit);
    ASSERT_TRUE(waitUntil([&] { return exitCode.has_value(); }));
    EXPECT_EQ(sessionClosedAtExit, true);
    EXPECT_EQ(endedRecord(), "the last screen not kept (given 250 ms), closed the session (given 150 ms)");
    EXPECT_FALSE(sessionOpen(liveSession));
    clock.advance(1s);
    test::drainEvents();
}

// The input ends while the user's close waits for a slow keep: the ended input's road takes
// over and ends the process within its own limit, past a request the user's road would have
// waited for too.
TEST_F(ViewerWindowTest, AnInputEndingDuringTheUsersCloseStillEndsWithinItsLimit) {
    keepSlowly(false);
    PhoneWindowScope* scope = showWorkPhone();
    ASSERT_TRUE(scope);
    scope->holdExit(clock.sleep(1h));
    QCloseEvent event;
    QCoreApplication::sendEvent(window.get(), &event);
    test::drainEvents();
    ASSERT_EQ(keeps, 1);
    pipe.closeInput();
    // The ended input's bound on the keep is running.
    ASSERT_TRUE(waitUntil([&] { return clock.firesIn(ViewerWindow::endedInputKeepLimit); }));
    endsAfter(ViewerWindow::endedInputLimit);
    EXPECT_EQ(keeps, 1);
    EXPECT_EQ(endedRecord(), "the last screen not kept (given 250 ms), the session's close unanswered (given 150 ms)");
    clock.advance(1h);
    test::drainEvents();
}

// The entry itself, over this process's standard input (a pipe put in its place).
class RunViewerWindow : public test::StandinClientTest {
protected:
    void SetUp() override {
        test::StandinClientTest::SetUp();
        savedInput = ::dup(STDIN_FILENO);
    }
    void TearDown() override {
        // The window goes first: its reader posts nothing once its input ends.
        window.reset();
        if (input >= 0) ::close(input);
        ::dup2(savedInput, STDIN_FILENO);
        ::close(savedInput);
        WindowFrame::setTitle(std::nullopt);
        RozorOdiveApi::setInstance(std::make_unique<RozorOdiveApi>());
        applyPalette(AppPalette::darkPalette());
        test::StandinClientTest::TearDown();
    }
    // A fresh pipe in place of standard input; an earlier window's reader, blocked on the
    // earlier pipe, meets its end there.
    bool freshInput() {
        window.reset();
        if (input >= 0) ::close(input);
        int fds[2];
        if (::pipe(fds) != 0) return false;
        ::dup2(fds[0], STDIN_FILENO);
        ::close(fds[0]);
        input = fds[1];
        return true;
    }
    // A window of its own over a fresh input.
    ViewerWindow* start(const QStringList& arguments) {
        if (!freshInput()) return nullptr;
        window.reset(runViewerWindow(arguments));
        return qobject_cast<ViewerWindow*>(window.get());
    }
    // A spare process's entry over a fresh input, its window held by the test (so that no
    // ending of its input ends this process).
    QCoro::Task<QWidget*> startSpare() {
        if (!freshInput()) return runSpareViewerWindow();
        const QWidgetList before = QApplication::topLevelWidgets();
        QCoro::Task<QWidget*> spare = runSpareViewerWindow();
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (!before.contains(widget) && qobject_cast<ViewerWindow*>(widget)) window.reset(widget);
        }
        return spare;
    }
    void feed(const QByteArray& bytes) { [[maybe_unused]] auto written = ::write(input, bytes.constData(), bytes.size()); }

    TestClock clock;
    test::FakeScreenHost screen;
    int savedInput = -1;
    int input = -1;
    std::unique_ptr<QWidget> window;
};

TEST_F(RunViewerWindow, SizesAndTitlesTheWindowAndBootsWithOrWithoutATitle) {
    struct Case {
        const char* name;
        QStringList arguments;
        std::optional<QString> title;
    };
    const Case cases[] = {
        {"titled", {"orvane_cloud", "--viewer", "--title", "Work phone"}, QStringLiteral("Work phone")},
        {"--title last", {"orvane_cloud", "--viewer", "--title"}, std::nullopt},
    };
    RozorOdiveApi owner;
    run(owner.login(QStringLiteral("demo@orvane.example"), QStringLiteral("demo-password")));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        screen.calls.clear();
        WindowFrame::setTitle(std::nullopt);
        ViewerWindow* root = start(c.arguments);
        ASSERT_TRUE(root);
        ViewerHandoff handoff{QStringLiteral("ph-1001"), standin().url().toString(), owner.authTokens()->accessToken, std::nullopt, 0, std::nullopt};
        feed(LinkLine::encode(handoff.toMembers()));
        ASSERT_TRUE(waitUntil([&] { return root->findChild<PhoneWindowScope*>() != nullptr; }));

        const QVariantMap size{{"width", ViewerWindow::windowSize.width()},
                               {"height", ViewerWindow::windowSize.height()},
                               {"minWidth", ViewerWindow::minimumWindowSize.width()},
                               {"minHeight", ViewerWindow::minimumWindowSize.height()}};
        ASSERT_TRUE(waitUntil([&] { return screen.methods().contains(QStringLiteral("setSize")); }));
        EXPECT_EQ(screen.calls.at(screen.methods().indexOf(QStringLiteral("setSize"))).arguments, QVariant(size));
        EXPECT_EQ(size, (QVariantMap{{"width", 456}, {"height", 892}, {"minWidth", 300}, {"minHeight", 460}}));
        const qsizetype titled = screen.methods().indexOf(QStringLiteral("setTitle"));
        if (c.title) {
            ASSERT_GE(titled, 0);
            EXPECT_EQ(screen.calls.at(titled).arguments, QVariant(QVariantMap{{"title", *c.title}}));
        } else {
            EXPECT_EQ(titled, -1);
        }
        EXPECT_EQ(WindowFrame::title(), c.title);
    }
}

TEST(IsSpareViewerProcess, OnlyTheArgumentRightAfterViewer) {
    struct Case {
        QStringList arguments;
        bool spare;
    };
    const Case cases[] = {
        {{"orvane_cloud", "--viewer", "--spare"}, true},
        {{"orvane_cloud", "script", "record", "--viewer", "--spare"}, true},
        {{"orvane_cloud", "--viewer", "--title", "--spare"}, false},
        {{"orvane_cloud", "--viewer", "--title", "Work phone"}, false},
        {{"orvane_cloud", "--spare"}, false},
        {{"orvane_cloud", "--viewer"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        EXPECT_EQ(isSpareViewerProcess(c.arguments), c.spare);
    }
}

// A spare process's entry: nothing for the runner to show until its handoff, then the window a
// process started for the phone would be, its title from the handoff.
TEST_F(RunViewerWindow, ASpareHasNoWindowBeforeItsHandoffThenTheSameOne) {
    RozorOdiveApi owner;
    run(owner.login(QStringLiteral("demo@orvane.example"), QStringLiteral("demo-password")));
    WindowFrame::setTitle(std::nullopt);
    QCoro::Task<QWidget*> spare = startSpare();
    ASSERT_TRUE(window);
    ASSERT_TRUE(waitUntil([&] { return screen.methods().contains(QStringLiteral("setSize")); }));
    test::drainEvents();
    EXPECT_FALSE(spare.isReady());
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(screen.methods().contains(QStringLiteral("setTitle")));

    ViewerHandoff handoff{QStringLiteral("ph-1001"), standin().url().toString(), owner.authTokens()->accessToken,
                          QStringLiteral("light"), 2, QStringLiteral("Work phone")};
    feed(LinkLine::encode(handoff.toMembers()));
    EXPECT_EQ(run(std::move(spare)), window.get());
    ASSERT_TRUE(waitUntil([&] { return window->findChild<PhoneWindowScope*>() != nullptr; }));
    const qsizetype titled = screen.methods().indexOf(QStringLiteral("setTitle"));
    ASSERT_GE(titled, 0);
    EXPECT_EQ(screen.calls.at(titled).arguments, QVariant(QVariantMap{{"title", "Work phone"}}));
    EXPECT_EQ(WindowFrame::title(), std::optional<QString>(QStringLiteral("Work phone")));
    const qsizetype cascaded = screen.methods().indexOf(QStringLiteral("cascade"));
    ASSERT_GE(cascaded, 0);
    EXPECT_EQ(screen.calls.at(cascaded).arguments.toMap().value("step"), QVariant(2));
    EXPECT_FALSE(AppColors::isDark());
}

// A spare may wait for hours: its waiting page runs nothing meanwhile, and the window it
// becomes opens on a loader as new as a fresh process's.
TEST_F(RunViewerWindow, ASparesWaitingPageIsNewAtItsHandoff) {
    ViewerWindowContent::Pages pages;
    pages.waiting = [] { return new PreviewLoading({}); };
    ViewerWindowContent::setPages(std::move(pages));
    const auto unset = qScopeGuard([] { ViewerWindowContent::setPages({}); });
    RozorOdiveApi owner;
    run(owner.login(QStringLiteral("demo@orvane.example"), QStringLiteral("demo-password")));
    QCoro::Task<QWidget*> spare = startSpare();
    ASSERT_TRUE(window);
    ASSERT_TRUE(waitUntil([&] { return screen.methods().contains(QStringLiteral("setSize")); }));
    test::drainEvents();
    EXPECT_TRUE(window->findChildren<PreviewLoading*>().isEmpty());
    clock.advance(2h);
    test::drainEvents();

    ViewerHandoff handoff{QStringLiteral("ph-1001"), standin().url().toString(), owner.authTokens()->accessToken,
                          std::nullopt, 1, QStringLiteral("Work phone")};
    feed(LinkLine::encode(handoff.toMembers()));
    EXPECT_EQ(run(std::move(spare)), window.get());
    const QList<PreviewLoading*> loaders = window->findChildren<PreviewLoading*>();
    ASSERT_EQ(loaders.size(), 1);
    const PreviewLoading* loader = loaders.first();
    EXPECT_FALSE(loader->noticed());
    EXPECT_FALSE(loader->slow());
    EXPECT_FALSE(loader->showsCard());
    ASSERT_TRUE(loader->timeline());
    EXPECT_EQ(loader->timeline()->time(), 0);
    ASSERT_TRUE(waitUntil([&] { return window->findChild<PhoneWindowScope*>() != nullptr; }));
}

}  // namespace
