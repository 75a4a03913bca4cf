#include "viewer/viewer_panel.h"
#include "viewer/viewer_panel_rows.h"
#include "viewer/viewer_proxy_switch.h"

#include "billing/subscription_screen.h"
#include "records/api_device.h"
#include "records/api_subscription.h"
#include "stream/screen_cache.h"
#include "support/pixels.h"
#include "util/shared_completion.h"
#include "viewer/device_stage.h"
#include "widgets/app_sheet_route.h"
#include "widgets/modal_route.h"
#include "widgets/phone_picker_sheet.h"
#include "widgets/styled_text.h"
#include "widgets/toast_card.h"

#include "desktop/fake_screen_host.h"
#include "support/accessible.h"
#include "viewer_screen_probe.h"
#include "viewer_test_fixture.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>

using test::waitUntil;

namespace {

// The last-screen cache, its writes held until the test lets them go once `hold` is set, or
// failing once `fail` is.
class HeldScreenCache final : public ScreenCache {
public:
    // Both switches are read as a write starts, `fail` first, so it wins when both are set.
    // Clearing `hold` later does not free a write that is already waiting; release() does.
    bool hold = false;
    bool fail = false;
    // `held` counts writes that reached the wait, and `ended` those that finished, by returning or
    // by throwing. Waiting for held == 1 proves that a save is pending before the clock is moved.
    int held = 0;
    int ended = 0;
    // There is one completion per cache and it is not renewed, so a test that wants to hold writes
    // again needs a fresh cache.
    void release() { released_->complete(); }

    // As a coroutine it delivers the exception to whoever awaits the task, not at the call itself.
    // `ended` is raised before the throw because nothing after it runs.
    QCoro::Task<> write(QString, QByteArray) override {
        if (fail) {
            ++ended;
            throw std::runtime_error("the disk is gone");
        }
        if (hold) {
            ++held;
            // Kept in the coroutine's own frame, so the awaited future lives as long as the wait
            // does.
            const QFuture<void> released = released_->future();
            co_await released;
        }
        // This touches the cache after the wait, so the cache must outlive a held write. The
        // disconnect test waits for this count before it installs the next cache.
        ++ended;
    }
    // Nothing written is kept, so a viewer opened on this cache finds no earlier screen to show.
    QCoro::Task<std::optional<LastScreen>> read(QString) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QDateTime>> modified(QString) override { co_return std::nullopt; }
    QCoro::Task<> clear() override { co_return; }

private:
    std::shared_ptr<SharedCompletion<void>> released_ = std::make_shared<SharedCompletion<void>>();
};

// Another sheet over `context`, which says when it closed.
QCoro::Task<> showOther(QWidget* context, QPointer<QLabel>* shownLabel, bool* closed) {
    // Suspends here until the sheet is closed. Both pointers are written after the call has begun,
    // the label when the sheet is built and `closed` at the end, so the caller's variables must
    // outlive the task.
    co_await showAppSheet(context, [shownLabel](QWidget* scope) {
        auto* label = new QLabel(QStringLiteral("Something else"), scope);
        *shownLabel = label;
        return label;
    });
    *closed = true;
}

// The picker over `context`, its answer kept in `picked`.
QCoro::Task<> pickInto(QWidget* context, QString currentId, std::optional<std::optional<QString>>* picked) {
    *picked = co_await pickOtherPhone(context, currentId);
}


// The viewer's actions, reached as a user reaches them: keys, the panel's rows and the sheets
// they open.
class ViewerActionsTest : public ViewerScreenTest {
protected:
    void SetUp() override {
        ViewerScreenTest::SetUp();
        signIn();
    }
    // The work phone's viewer in the shell's pane: a picked phone goes to the stage's callback.
    void openInStage(QStringList& asked) {
        // Here the viewer belongs to the navigator's first page and is not pushed, so there is no
        // page below to return to. The window is neither sized nor shown, and the panel is not
        // awaited: callers do that themselves.
        viewer = new ViewerScreen(work);
        // `asked` is held by reference and must outlive the viewer. The body never suspends, so
        // the id is already recorded when the call returns.
        auto* stage = new DeviceStageScope([&asked](const QString& id) -> QCoro::Task<> {
            asked << id;
            co_return;
        }, viewer);
        navigator_ = new Navigator(stage);
        window.layout()->addWidget(navigator_);
    }
    // A test that stopped early may leave sheets open; they are removed before the base fixture
    // takes down what they stand on.
    void TearDown() override {
        while (ModalRoute* route = window.findChild<ModalRoute*>()) {
            route->close();
            test::drainEvents();
            // A closing sheet may still be waiting on the test clock, which nobody advances here.
            // Deleting it ensures that each round removes a route and the loop ends. The old
            // pointer is compared first, and deleted only if findChild() has just returned it as a
            // live object.
            if (window.findChild<ModalRoute*>() == route) delete route;
        }
        ViewerScreenTest::TearDown();
    }
    // A wide main window: the panel stands at the right.
    ViewerScreen& openWide(const QString& id = work) {
        // The viewer is pushed over an empty root page, so leaving it can be seen as the root
        // coming back to the top. The window gets its size before the push, so the viewer is laid
        // out wide from the start.
        viewer = new ViewerScreen(id);
        root_ = new QWidget;
        navigator_ = new Navigator(root_);
        window.layout()->addWidget(navigator_);
        window.resize(1100, 800);
        window.show();
        navigator_->push(viewer);
        // Callers use row() straight away, so the panel has to exist by now. EXPECT is used
        // because ASSERT needs a function that returns void.
        EXPECT_TRUE(waitUntil([&] { return viewer->viewerPanel() != nullptr; }));
        return *viewer;
    }
    // Gives an empty string when there is no toast or it is some other kind of widget, so a
    // comparison fails or keeps waiting instead of dereferencing null.
    static QString toastText() {
        auto* card = qobject_cast<ToastCard*>(Toast::current());
        return card ? card->message() : QString();
    }
    // Null means either that there is no panel yet or that the panel has no such row.
    PanelAction* row(const QString& key) { return viewer->viewerPanel() ? viewer->viewerPanel()->row(key) : nullptr; }
    // Gives the first visible T under the window, or null. A widget that is built but not yet
    // shown does not count, which is why callers wait for a result before they click in it.
    template <typename T>
    T* shown() {
        for (T* found : window.findChildren<T*>()) {
            if (found->isVisible()) return found;
        }
        return nullptr;
    }
    void answerScreenshot(const QJsonObject& answer) {
        standin().script("POST", "/v1/devices/ph-1001/screenshot", QJsonArray{answer});
    }
    // The whole path is percent-encoded, slashes included, so it travels as one query value:
    // "/a.png" becomes "%2Fa.png".
    static QJsonObject shotAt(const QString& path) {
        return {{"status", 200},
                {"body", QJsonObject{{"url", "/v1/devices/ph-1001/files/content?path=" + QString::fromLatin1(QUrl::toPercentEncoding(path))}}}};
    }

    // Set by openWide() alone. The guarded pointer turns null when the page is deleted with its
    // navigator.
    QPointer<QWidget> root_;
};

TEST_F(ViewerActionsTest, CtrlSTwiceTakesOneScreenshotAndViewOpensItsFolder) {
    struct Case {
        const char* path;
        const char* folder;
    };
    // The expected folder is what stands before the last slash. A bare "a.png" has no slash and
    // "/a.png" has nothing before it, so both fall back to /sdcard/Pictures.
    const Case cases[] = {
        {"/sdcard/Pictures/Shots/a.png", "/sdcard/Pictures/Shots"},
        {"a.png", "/sdcard/Pictures"},
        {"/a.png", "/sdcard/Pictures"},
    };
    openWide();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The count runs on through all the cases, so each one compares with its own starting
        // value.
        const int before = count("POST /v1/devices/ph-1001/screenshot");
        answerScreenshot(shotAt(c.path));
        viewer->setFocus();
        // Both presses go in before the test waits for anything, so the second meets a screenshot
        // still under way. The count below rises by one, not two.
        QTest::keyClick(viewer, Qt::Key_S, Qt::ControlModifier);
        QTest::keyClick(viewer, Qt::Key_S, Qt::ControlModifier);
        EXPECT_TRUE(viewer->actionSet().screenshotBusy());
        ASSERT_TRUE(waitUntil([&] { return !viewer->actionSet().screenshotBusy(); }));
        EXPECT_EQ(count("POST /v1/devices/ph-1001/screenshot"), before + 1);
        ASSERT_EQ(toastText(), "Screenshot saved to Pictures");
        auto* card = qobject_cast<ToastCard*>(Toast::current());
        ASSERT_TRUE(card && card->action());
        click(card->action());
        ASSERT_TRUE(waitUntil([&] { return viewer->side() == ViewerSide::files; }));
        EXPECT_EQ(ViewerScreenProbe(*viewer).filesPath(), QString(c.folder));
        // Closed again, or the next case's wait for the files side would be met by this one.
        viewer->closeSide();
    }
}

TEST_F(ViewerActionsTest, AFailedScreenshotSaysWhyAndEndsBusy) {
    struct Case {
        QJsonObject answer;
        const char* toast;
    };
    // A 409 for a phone that is not running gets its own sentence. Other failures carry the
    // service's message after a prefix, so "Disk full" becomes "Screenshot failed: Disk full".
    const Case cases[] = {
        {refusal(409, "device_not_running", "The phone is not running."), "The phone is not running"},
        {refusal(500, "internal", "Disk full"), "Screenshot failed: Disk full"},
    };
    openWide();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toast);
        answerScreenshot(c.answer);
        click(row("screenshot"));
        // Both conditions are in one wait because the busy state and the toast need not change in
        // the same step.
        ASSERT_TRUE(waitUntil([&] { return !viewer->actionSet().screenshotBusy() && toastText() == c.toast; }));
    }
}

TEST_F(ViewerActionsTest, ARefusedQualityIsWordedByItsStatusAndAutoReArmsAutomaticQuality) {
    struct Case {
        QJsonObject answer;
        const char* toast;
    };
    // The wording follows the status: neither "Not yours" nor "Broken" from the service reaches
    // the toast.
    const Case cases[] = {
        {refusal(403, "forbidden", "Not yours"), "This phone's owner sets what it streams at"},
        {refusal(500, "internal", "Broken"), "Couldn't change the quality"},
    };
    openWide();
    ViewerScreenProbe probe(*viewer);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toast);
        // Each case starts without the previous toast, so the text awaited below belongs to this
        // refusal.
        Toast::dismiss();
        standin().script("PATCH", "/v1/devices/ph-1001", QJsonArray{c.answer});
        probe.pickQuality(StreamQualityChoice::balanced);
        ASSERT_TRUE(waitUntil([&] { return toastText() == c.toast; }));
    }
    probe.refuseAutoQuality();
    ASSERT_TRUE(viewer->autoQualityOff());
    probe.pickQuality(StreamQualityChoice::automatic);
    // Checked without a wait: picking automatic lifts the block at once, before the service has
    // answered.
    EXPECT_FALSE(viewer->autoQualityOff());
    // The two refused picks and the automatic one make three requests.
    ASSERT_TRUE(waitUntil([&] { return count("PATCH /v1/devices/ph-1001") == 3; }));
}

TEST_F(ViewerActionsTest, ThePanelFollowsThePhoneAndItsSound) {
    openWide();
    ViewerPanel* panel = viewer->viewerPanel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->width(), ViewerPanel::wideWidth);
    QStringList labels;
    // The list is compared whole, so a missing, extra or reordered row fails the test.
    for (PanelAction* action : panel->rows()) labels << action->faceText();
    // The work phone has no sound before its stream; two phones and more make "Switch phone".
    EXPECT_EQ(labels, (QStringList{"Volume up", "Volume down", "Rotate", "Fullscreen", "Paste text", "Screenshot",
                                   "File manager", "Install an APK", "Switch phone", "Renew", "Proxy", "Device settings",
                                   "Report a problem", "Disconnect"}));
    EXPECT_TRUE(row("disconnect")->look().danger);
    EXPECT_EQ(row("disconnect")->look().shortcut, "Esc");
    EXPECT_EQ(row("volumeUp")->look().shortcut, "Ctrl+Up");
    EXPECT_TRUE(test::findNamed(*panel, "Work phone"));
    EXPECT_TRUE(test::findNamed(*panel, ViewerPanel::hintText));
    // The proxy is read once for the wide layout: "Proxy" with a spinner until then.
    ASSERT_TRUE(waitUntil([&] { return viewer->actionSet().proxySwitch() && viewer->actionSet().proxySwitch()->loaded(); }));
    EXPECT_EQ(row("proxy")->look().status, QString("Off"));
    EXPECT_EQ(row("proxy")->accessibleName(), "Proxy: Off");
    EXPECT_FALSE(row("proxy")->look().busy);
    // "File manager" is never highlighted in the wide panel.
    viewer->openFiles();
    EXPECT_FALSE(row("files")->look().active);
}

TEST_F(ViewerActionsTest, ThePanelsProxyRowWaitsForTheFirstReadAndGoesWithoutTheRoute) {
    // Scripted before the viewer opens, because opening it starts the read. The hold keeps the row
    // in its waiting state long enough to be examined.
    standin().script("GET", "/v1/devices/ph-1001/proxy",
                     QJsonArray{QJsonObject{{"status", 200}, {"hold_ms", 1000}, {"body", QJsonObject{{"proxy", QJsonValue::Null}}}}});
    openWide();
    ASSERT_TRUE(row("proxy"));
    ASSERT_TRUE(waitUntil([&] { return viewer->actionSet().proxySwitch() && viewer->actionSet().proxySwitch()->reading(); }));
    EXPECT_TRUE(row("proxy")->look().busy);
    EXPECT_TRUE(row("proxy")->spinning());
    // Without a value there is no status to speak, so the accessible name is the bare "Proxy" and
    // not "Proxy: Off".
    EXPECT_FALSE(row("proxy")->look().status);
    EXPECT_EQ(row("proxy")->accessibleName(), "Proxy");
    // The hold starts when the read reaches the service: advancing before that would release nothing.
    ASSERT_TRUE(waitUntil([&] { return count("GET /v1/devices/ph-1001/proxy") >= 1; }));
    standin().advance(std::chrono::milliseconds(1000));
    ASSERT_TRUE(waitUntil([&] { return !row("proxy")->look().busy; }));
    viewer = nullptr;
    // The first viewer has already read the proxy, so a new one is needed to make a first read
    // that meets the 404.
    delete navigator_.data();

    standin().script("GET", "/v1/devices/ph-1001/proxy", QJsonArray{refusal(404, "unknown", "No such route")});
    openWide();
    ASSERT_TRUE(waitUntil([&] { return viewer->actionSet().proxySwitch() && viewer->actionSet().proxySwitch()->unsupported(); }));
    EXPECT_FALSE(row("proxy"));
}

TEST_F(ViewerActionsTest, SwitchPhoneListsTheOtherPhonesAndFollowsTheirStatus) {
    openWide();
    click(row("switchPhone"));
    ASSERT_TRUE(waitUntil([&] { return shown<PhonePickerSheet>() != nullptr; }));
    PhonePickerSheet* sheet = shown<PhonePickerSheet>();
    // The sheet can be visible before its rows are there, so the row is awaited separately.
    ASSERT_TRUE(waitUntil([&] { return test::findNamed(*sheet, "Switch to Shop") != nullptr; }));
    EXPECT_TRUE(test::findNamed(*sheet, "Switch to Gaming rig"));
    EXPECT_FALSE(test::findNamed(*sheet, "Switch to Work phone"));
    // Looks the row up by name on each call, as a refresh may replace the row widget while the
    // sheet is open.
    const auto statusOf = [&](const QString& label) {
        QWidget* row = test::findNamed(*sheet, label);
        QStringList texts;
        for (StyledText* text : row->findChildren<StyledText*>()) texts << text->text();
        return texts.join('|');
    };
    const QString before = statusOf("Switch to Shop");
    // The control changes the phone at the service, and the refresh brings that to the app. The
    // open sheet then has to show it without being reopened.
    standin().control("phone_state", QJsonObject{{"id", shop}, {"state", "online"}});
    test::run(state.refresh());
    ASSERT_TRUE(waitUntil([&] { return statusOf("Switch to Shop") != before; }));
    EXPECT_TRUE(statusOf("Switch to Shop").contains(DeviceStatus(DeviceStatus::online).label()));
    // Escape chooses nothing: the viewer stays.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : sheet, Qt::Key_Escape);
    // The sheet takes this long on the test clock to leave, and until then it is still the
    // navigator's top route.
    clock.advance(AppSheetRoute::duration);
    ASSERT_TRUE(waitUntil([&] { return !qobject_cast<ModalRoute*>(navigator_->top()); }));
    ASSERT_TRUE(viewer);
    EXPECT_EQ(navigator_->top(), viewer.data());
}

TEST_F(ViewerActionsTest, APickedPhoneOpensThroughTheShellOrAfterThePushedViewerLeaves) {
    // Pushed on a page: the viewer leaves, then the phone opens over the window.
    openWide();
    click(row("switchPhone"));
    ASSERT_TRUE(waitUntil([&] { return shown<PhonePickerSheet>() && test::findNamed(*shown<PhonePickerSheet>(), "Switch to Shop"); }));
    click(test::findNamed(*shown<PhonePickerSheet>(), "Switch to Shop"));
    clock.advance(AppSheetRoute::duration);
    // The awaited top is a different ViewerScreen, told apart by its device id. On failure the log
    // lines are printed with the assertion.
    ASSERT_TRUE(waitUntil([&] {
        auto* top = qobject_cast<ViewerScreen*>(navigator_->top());
        return top && top->deviceId() == shop;
    }, std::chrono::seconds(5))) << log.lines().join("\n").toStdString();
    EXPECT_TRUE(waitUntil([&] { return !viewer; }));
    // Clears the window for the second half, whose navigator is built by openInStage(). The window
    // stays shown at its wide size.
    delete navigator_.data();

    // In the shell's pane: the shell's callback decides.
    QStringList asked;
    openInStage(asked);
    ASSERT_TRUE(waitUntil([&] { return viewer->viewerPanel() != nullptr; }));
    click(row("switchPhone"));
    ASSERT_TRUE(waitUntil([&] { return shown<PhonePickerSheet>() && test::findNamed(*shown<PhonePickerSheet>(), "Switch to Gaming rig"); }));
    click(test::findNamed(*shown<PhonePickerSheet>(), "Switch to Gaming rig"));
    ASSERT_TRUE(waitUntil([&] { return !asked.isEmpty(); }));
    EXPECT_EQ(asked, QStringList{gaming});
    // The stage's callback only recorded the id, and the viewer did not leave by itself.
    EXPECT_TRUE(viewer);
}

// A viewer in the shell's pane: a picked phone goes to the stage's callback.
TEST_F(ViewerActionsTest, ALongPhoneListScrollsToItsLastRow) {
    for (int i = 1; i <= 30; ++i) {
        // The id is padded to two digits but the name is not: the first phone is "ph-x01" named
        // "Spare 1", the last "ph-x30" named "Spare 30".
        const QString id = QStringLiteral("ph-x%1").arg(i, 2, 10, QLatin1Char('0'));
        state.phones().upsert(ApiDevice(QJsonObject{{"id", id},
                                                    {"name", QStringLiteral("Spare %1").arg(i)},
                                                    {"model", "Pixel 8"},
                                                    {"android_version", "14"},
                                                    {"device_code", "US-" + id},
                                                    {"region", "US"},
                                                    {"plan", "cloud"},
                                                    {"state", "online"},
                                                    {"created_at", "2025-01-10T08:15:30Z"}}),
                              std::nullopt);
    }
    // The phones were put into the store directly, so listeners have to be told by hand.
    state.notifyListeners();
    QStringList asked;
    openInStage(asked);
    // Low enough that thirty-odd rows cannot fit, which forces the list to scroll.
    window.resize(1100, 600);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return viewer->viewerPanel() != nullptr; }));
    click(row("switchPhone"));
    ASSERT_TRUE(waitUntil([&] { return shown<PhonePickerSheet>() && test::findNamed(*shown<PhonePickerSheet>(), "Switch to Spare 30"); }));
    clock.advance(AppSheetRoute::duration);
    test::drainEvents();
    PhonePickerSheet* sheet = shown<PhonePickerSheet>();
    // The sheet stays within the window and its list scrolls instead.
    EXPECT_LE(sheet->height(), window.height());
    auto* scroll = sheet->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
    EXPECT_TRUE(test::findNamed(*sheet, "Switch to " + state.phones().deviceOrNull(shop)->name));
    QWidget* last = test::findNamed(*sheet, "Switch to Spare 30");
    ASSERT_TRUE(last);
    // The last row's rectangle in viewport coordinates, worked out anew on each call because
    // scrolling moves it. It lies wholly outside the viewport before the scroll and wholly inside
    // after it.
    const auto placed = [&] { return QRect(last->mapTo(scroll->viewport(), QPoint(0, 0)), last->size()); };
    EXPECT_FALSE(scroll->viewport()->rect().intersects(placed()));
    scroll->ensureWidgetVisible(last);
    test::drainEvents();
    EXPECT_GT(scroll->verticalScrollBar()->value(), 0);
    // Rows that came after the sheet was first sized still get their room.
    EXPECT_GT(scroll->viewport()->height(), 3 * last->height());
    EXPECT_TRUE(scroll->viewport()->rect().contains(placed()));
    click(last);
    ASSERT_TRUE(waitUntil([&] { return !asked.isEmpty(); }));
    EXPECT_EQ(asked, QStringList{"ph-x30"});
}

// The only phone: the panel offers no switch, and the sheet opened anyway is titled, with
// nothing to pick.
TEST_F(ViewerActionsTest, ThePickerOfTheOnlyPhoneIsEmpty) {
    openWide();
    // The ids are gathered first, since forgetting a phone inside the loop would change the list
    // being walked.
    QStringList others;
    for (const RozorOdive& phone : state.phones().devices()) {
        if (phone.id != work) others << phone.id;
    }
    for (const QString& id : others) state.phones().forget(id);
    state.notifyListeners();
    ASSERT_TRUE(waitUntil([&] { return row("switchPhone") == nullptr; }));
    // The outer optional is empty while the sheet is open. Once it closes, the inner one holds the
    // chosen id, or nothing if no phone was chosen.
    std::optional<std::optional<QString>> picked;
    [[maybe_unused]] auto picking = pickInto(viewer, work, &picked);
    ASSERT_TRUE(waitUntil([&] { return shown<PhonePickerSheet>() != nullptr; }));
    PhonePickerSheet* sheet = shown<PhonePickerSheet>();
    EXPECT_EQ(sheet->accessibleName(), "Switch phone");
    QStringList texts;
    for (StyledText* text : sheet->findChildren<StyledText*>()) texts << text->text();
    // The title is the only text: no phone rows and no message in their place.
    EXPECT_EQ(texts, QStringList{"Switch phone"});
    EXPECT_TRUE(sheet->rows().isEmpty());
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : sheet, Qt::Key_Escape);
    clock.advance(AppSheetRoute::duration);
    ASSERT_TRUE(waitUntil([&] { return picked.has_value(); }));
    // An answer did arrive, and it is "no choice": the outer optional is filled and the inner one
    // is empty.
    EXPECT_EQ(*picked, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !qobject_cast<ModalRoute*>(navigator_->top()); }));
    EXPECT_EQ(navigator_->top(), viewer.data());
}

// Leaving keeps the last screen first, but a save that hangs holds it up only so long on the
// clock, and one that fails does not keep the user in.
TEST_F(ViewerActionsTest, DisconnectWaitsForTheLastScreenWithinItsBoundThenLeaves) {
    struct Case {
        const char* name;
        bool phoneWindow;
        bool failing;
    };
    const Case cases[] = {
        {"main window, held", false, false},
        {"phone window, held", true, false},
        {"main window, failing", false, true},
        {"phone window, failing", true, true},
    };
    state.setDemoMode(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* cache = new HeldScreenCache;
        // The state owns the cache from here. The raw pointer stays usable until the next case
        // replaces it.
        state.replaceScreenCacheForTests(std::unique_ptr<ScreenCache>(cache));
        bool closed = false;
        if (c.phoneWindow) {
            viewer = new ViewerScreen(work, ViewerChrome::window, [&closed] { closed = true; });
            window.layout()->addWidget(viewer);
            window.resize(700, 800);
            window.show();
            ASSERT_TRUE(waitUntil([&] { return viewer->viewerPanel() != nullptr; }));
        } else {
            openWide();
        }
        // Gives the viewer a picture, so there is a last screen to save on leaving.
        ViewerScreenProbe(*viewer).showFrame(flatPicture(90, 160, Qt::darkGreen));
        test::drainEvents();
        // A phone window has no navigator to go back in, so it reports leaving through its close
        // callback. The main window shows it by the root page being on top again.
        const auto left = [&] { return c.phoneWindow ? closed : navigator_->top() == root_.data(); };
        // Switched on only now, so that just the save made on leaving is held or fails.
        cache->hold = !c.failing;
        cache->fail = c.failing;
        // The phone window is still folded and offers Disconnect as a rail icon, while the wide
        // panel has it as a row.
        QWidget* disconnect = c.phoneWindow ? static_cast<QWidget*>(viewer->viewerPanel()->railIcon("disconnect")) : row("disconnect");
        ASSERT_TRUE(disconnect);
        click(disconnect);
        if (c.failing) {
            ASSERT_TRUE(waitUntil(left));
            EXPECT_EQ(cache->ended, 1);
        } else {
            ASSERT_TRUE(waitUntil([&] { return cache->held == 1; }));
            // One millisecond short of the limit the viewer must still be there; the last
            // millisecond lets it go although the save is still held.
            clock.advance(LastScreenKeeper::leaveSaveLimit - std::chrono::milliseconds(1));
            test::drainEvents();
            EXPECT_FALSE(left());
            if (!c.phoneWindow) EXPECT_EQ(navigator_->top(), viewer.data());
            clock.advance(std::chrono::milliseconds(1));
            ASSERT_TRUE(waitUntil(left));
            // The save goes on unheard; it ends before the next case.
            cache->release();
            ASSERT_TRUE(waitUntil([&] { return cache->ended == 1; }));
        }
        // Either may be gone already, and a phone window case makes no navigator. The guarded
        // pointers are then null, and deleting null does nothing.
        delete viewer.data();
        delete navigator_.data();
        test::drainEvents();
    }
}

// An element that was over the viewer before the picker stays: the picker waits only for its
// own sheet, and the chosen phone opens over everything.
TEST_F(ViewerActionsTest, APickedPhoneOpensWhileAnotherElementStaysOverTheViewer) {
    openWide();
    QPointer<QLabel> other;
    bool otherClosed = false;
    [[maybe_unused]] auto showing = showOther(viewer, &other, &otherClosed);
    ASSERT_TRUE(waitUntil([&] { return other && other->isVisible(); }));
    // Lets the other sheet finish opening before the picker is opened over it.
    clock.advance(AppSheetRoute::duration);
    click(row("switchPhone"));
    ASSERT_TRUE(waitUntil([&] { return shown<PhonePickerSheet>() && test::findNamed(*shown<PhonePickerSheet>(), "Switch to Shop"); }));
    click(test::findNamed(*shown<PhonePickerSheet>(), "Switch to Shop"));
    clock.advance(AppSheetRoute::duration);
    ASSERT_TRUE(waitUntil([&] {
        auto* top = qobject_cast<ViewerScreen*>(navigator_->top());
        return top && top->deviceId() == shop;
    }));
    // Unlike a plain pick from a pushed viewer, the old viewer stays here: the other sheet still
    // stands on it, and the new viewer opens above both.
    EXPECT_FALSE(otherClosed);
    EXPECT_TRUE(viewer);
    ASSERT_TRUE(other);
    ModalRoute::of(other)->close();
    clock.advance(AppSheetRoute::duration);
    ASSERT_TRUE(waitUntil([&] { return otherClosed; }));
}

// A phone without a model says its code and Android version only.
TEST_F(ViewerActionsTest, ThePanelsFactsLeaveOutAnUnknownModel) {
    state.setDemoMode(true);
    state.phones().upsert(ApiDevice(QJsonObject{{"id", "ph-x00"},
                                                {"name", "Plain"},
                                                {"model", ""},
                                                {"android_version", "14"},
                                                {"device_code", "US-7"},
                                                {"region", "US"},
                                                {"plan", "cloud"},
                                                {"state", "online"},
                                                {"created_at", "2025-01-10T08:15:30Z"}}),
                          std::nullopt);
    state.notifyListeners();
    const RozorOdive* plain = state.phones().deviceOrNull("ph-x00");
    ASSERT_TRUE(plain);
    // Makes sure the store kept the model empty and put no default in its place, or the check
    // below would prove nothing.
    ASSERT_TRUE(plain->model.isEmpty());
    openWide("ph-x00");
    QStringList texts;
    for (StyledText* text : viewer->viewerPanel()->findChildren<StyledText*>()) texts << text->text();
    // contains() on a list needs one entry equal to the whole text, so a stray separator or gap
    // left by the missing model would fail.
    EXPECT_TRUE(texts.contains("US-7 · " + plain->androidLabel)) << texts.join('|').toStdString();
    EXPECT_FALSE(plain->androidLabel.isEmpty());
}

TEST_F(ViewerActionsTest, RenewOpensThePhonesSubscription) {
    openWide();
    click(row("renew"));
    ASSERT_TRUE(waitUntil([&] { return dynamic_cast<SubscriptionScreen*>(navigator_->top()) != nullptr; }));
    EXPECT_EQ(dynamic_cast<SubscriptionScreen*>(navigator_->top())->phoneId(), work);
}

// A phone window: the rail while folded, 264 wider when unfolded, and Disconnect closes it.
TEST_F(ViewerActionsTest, APhoneWindowFoldsItsPanelToTheRailAndDisconnectCloses) {
    // Records the calls made to the window's host, so the resize requests can be read back at the
    // end.
    test::FakeScreenHost host;
    bool closed = false;
    state.setDemoMode(true);
    viewer = new ViewerScreen(work, ViewerChrome::window, [&closed] { closed = true; });
    window.layout()->addWidget(viewer);
    window.resize(700, 800);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return viewer->viewerPanel() != nullptr; }));
    ViewerPanel* panel = viewer->viewerPanel();
    EXPECT_EQ(panel->width(), ViewerPanel::railWidth);
    ASSERT_TRUE(panel->railIcon("showControls"));
    EXPECT_FALSE(panel->railIcon("switchPhone"));   // never in a phone window
    EXPECT_TRUE(panel->railIcon("disconnect")->look().danger);
    ASSERT_TRUE(panel->railDot());
    // A delay of 0 adds no figure and leaves the quality label alone; 24 appends " · 24 ms".
    EXPECT_EQ(ViewerPanel::railDotTip(ConnectionQuality::excellent, 0), ConnectionQuality(ConnectionQuality::excellent).label());
    EXPECT_EQ(ViewerPanel::railDotTip(ConnectionQuality::excellent, 24), ConnectionQuality(ConnectionQuality::excellent).label() + " · 24 ms");

    click(panel->railIcon("showControls"));
    ASSERT_TRUE(waitUntil([&] { return viewer->panelExpanded(); }));
    // The panel is fetched from the viewer again, since unfolding may put another one in place of
    // `panel`.
    ASSERT_TRUE(waitUntil([&] { return viewer->viewerPanel() && viewer->viewerPanel()->width() == ViewerPanel::wideWidth; }));
    QWidget* hide = test::findNamed(*viewer->viewerPanel(), "Hide controls");
    ASSERT_TRUE(hide);
    click(hide);
    ASSERT_TRUE(waitUntil([&] { return !viewer->panelExpanded(); }));
    test::drainEvents();
    QList<int> widths;
    for (const auto& call : host.calls) {
        if (call.method == u"resizeBy") widths << call.arguments.toMap().value("width").toInt();
    }
    // Folding asks for exactly the width that unfolding added, so the requests sum to zero and the
    // window does not drift.
    EXPECT_EQ(widths, (QList<int>{264, -264}));

    click(viewer->viewerPanel()->railIcon("disconnect"));
    ASSERT_TRUE(waitUntil([&] { return closed; }));
}

TEST_F(ViewerActionsTest, TheRailsTooltipShowsAfterItsDelayOnTheClock) {
    state.setDemoMode(true);
    viewer = new ViewerScreen(work, ViewerChrome::window);
    window.layout()->addWidget(viewer);
    window.resize(700, 800);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return viewer->viewerPanel() != nullptr; }));
    RailIcon* icon = viewer->viewerPanel()->railIcon("screenshot");
    ASSERT_TRUE(icon);
    // The enter event is built by hand, with local, scene and global positions, so the test does
    // not depend on where the real pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), icon->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(icon, &enter);
    // Checks both sides of the limit: no tip one millisecond before the delay is over, and the tip
    // as soon as it is reached.
    clock.advance(RailIcon::tipDelay - std::chrono::milliseconds(1));
    EXPECT_FALSE(icon->tipShown());
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(icon->tipShown());
}

}  // namespace
