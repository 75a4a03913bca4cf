// The set-up page of a new phone against the stand-in: a real purchase, its paced set-up and
// pushed events, the page's layouts and where its controls and back lead.

#include "phones/provisioning_screen.h"

#include "billing/subscription_screen.h"
#include "desktop/viewer_host.h"
#include "desktop/window_frame.h"
#include "shell/app_shell.h"
#include "shell/shell_tab.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/catalogue_area.h"
#include "state/phones_area.h"
#include "state/sign_in_area.h"
#include "stream/realtime_event.h"
#include "theme/reduced_motion.h"
#include "util/clock.h"
#include "util/detach.h"
#include "viewer/viewer_screen.h"
#include "widgets/device_artwork.h"
#include "widgets/navigator.h"
#include "widgets/page_opening.h"
#include "widgets/spinner.h"
#include "widgets/styled_text.h"
#include "widgets/announce.h"
#include "widgets/toast.h"

#include "support/accessible.h"
#include "support/run_task.h"
#include "support/standin_client_fixture.h"
#include "support/temp_app_data.h"
#include "support/test_clock.h"
#include "widgets/widget_fixtures.h"

#include <QApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace std::chrono_literals;
using provisioning::StepLine;
using test::drainEvents;
using test::run;
using test::waitUntil;

namespace {

using State = StepLine::State;
constexpr auto waiting = State::waiting;
constexpr auto current = State::current;
constexpr auto done = State::done;


// The signed-in shell in a window whose root navigator holds it, on the stand-in, with the
// test clock.
class ProvisioningTest : public test::StandinClientTest {
protected:
    // Three global switches are set for every test: animations off, so page changes take effect at
    // once, and the viewer's own windows off, so "Open Phone" has to open it inside this window.
    // The fade test turns motion back on for itself.
    void SetUp() override {
        StandinClientTest::SetUp();
        ReducedMotion::overrideForTests(true);
        ViewerHost::setWindowsSupported(false);
    }
    void TearDown() override {
        window.reset();
        drainEvents();
        Toast::dismiss();
        WindowFrame::setActions(std::nullopt);
        ReducedMotion::overrideForTests(std::nullopt);
        StandinClientTest::TearDown();
    }

    // Signing in gives back an error or nothing, hence ASSERT_FALSE. The wait covers what later
    // helpers take for granted: a realtime listener for pushed events, and a plan and a region for
    // buy().
    void signIn() {
        ASSERT_FALSE(run(state.signInArea().signIn(QStringLiteral("demo@orvane.example"), QStringLiteral("demo-password"))));
        ASSERT_TRUE(waitUntil([&] {
            return state.devicesLoaded() && standin().realtimeListeners(QStringLiteral("demo@orvane.example")) > 0 &&
                   !state.catalogue().plans().isEmpty() &&
                   !state.catalogue().regions().isEmpty();
        }));
    }

    // Can be called again after window.reset() for a second, fresh window on the same state; root
    // and shell then point into the new one. They are plain pointers and are not valid between the
    // reset and the next call.
    void openShell(QSize size = QSize(1360, 900)) {
        window = std::make_unique<QWidget>();
        new AppScope(state, window.get());
        root = new Navigator(nullptr, window.get());
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(root);
        shell = new AppShell(ShellTab::store);
        root->push(shell);
        window->resize(size);
        window->show();
        // Keyboard tests need an active window for focus to work. The result of the wait is
        // dropped, so a platform that never activates the window does not stop the test here; the
        // key presses fall back to the window itself when nothing has focus.
        window->activateWindow();
        (void)QTest::qWaitForWindowActive(window.get());
        drainEvents();
    }

    // A phone bought as the store buys it; its set-up starts at the stand-in. One purchase per
    // name: the name keys the purchase's idempotency.
    QString buy(const QString& name = QStringLiteral("Studio")) {
        const Region* us = nullptr;
        // The region is picked by its code, not its position, because the ready page's line is
        // later compared with "US-EAST".
        for (const Region& region : state.catalogue().regions())
            if (region.code == u"US") us = &region;
        EXPECT_TRUE(us);
        // A purchase is paid from the wallet.
        standin().control(QStringLiteral("wallet"),
                          QJsonObject{{"account", "demo@orvane.example"}, {"balance_cents", 1'000'000}});
        // The name goes into both the phone and the key: "Studio" is bought under
        // "idem_test_Studio". A test that needs two phones therefore passes two names, such as
        // "Studio" and "Other".
        const RozorOdive bought = run(state.phones().createDevice(QStringLiteral("Android 15"), {}, QStringLiteral("idem_test_") + name,
                                                                   name, state.catalogue().plans().first(), *us,
                                                                   BillingTerm::month));
        return bought.id;
    }

    // Pushed over the Store, as the checkout pushes it after buying one phone; the readiness
    // watch is armed after the page's first frame.
    ProvisioningScreen* push(const QString& id, bool waitForWatch = true) {
        // The push is started and not awaited, so the test can go on while the page is open. The
        // wait asks for exactly one running watch, which proves this page's watch only if none ran
        // before. Callers pass false for a phone that gets no watch, or when coming back to one
        // whose watch still runs.
        auto* screen = new ProvisioningScreen(id);
        detach(pushScreen(shell->sectionPage(ShellTab::store), screen), QStringLiteral("test"));
        page = screen;
        if (waitForWatch) EXPECT_TRUE(waitUntil([&] { return watches() == 1; }));
        return screen;
    }

    // The readiness watches the state runs now.
    int watches() const {
        // Counts the active clock timers that are direct children of the phones area. The watch
        // hangs there and not on the page, which is why it can outlive the page that armed it.
        int active = 0;
        for (const ClockTimer* timer : state.phones().findChildren<ClockTimer*>(Qt::FindDirectChildrenOnly))
            active += timer->isActive();
        return active;
    }

    // All the steps from top to bottom, so one comparison checks the whole list and its length.
    QList<State> stepStates() const {
        QList<State> states;
        for (const StepLine* line : page->steps()) states << line->state();
        return states;
    }
    // Null once the phone has left the account. Look it up again after each event instead of
    // keeping the pointer, as the polling helpers below do.
    const RozorOdive* phone(const QString& id) const { return state.phones().deviceOrNull(id); }

    // Searches the whole window and not just the page, and gives null when nothing has that name;
    // tests use the null to show that something is gone.
    QWidget* named(const QString& name) const { return test::findNamed(*window, name); }
    void click(const QString& name) {
        // A real mouse press at the control's centre. The queue is drained afterwards so that the
        // navigation it causes is finished before the next check.
        QWidget* control = named(name);
        ASSERT_TRUE(control) << name.toStdString();
        QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
        drainEvents();
    }
    void holdAt(const QString& id, int percent) {
        standin().control(QStringLiteral("provision_hold"), QJsonObject{{"id", id}, {"progress", percent}});
        ASSERT_TRUE(waitUntil([&] { return phone(id) && qFuzzyCompare(phone(id)->setUpProgress, percent / 100.0); }));
    }
    // The stand-in finishes the set-up; the next check of the watch sees the phone online.
    void finishSetUp(const QString& id) {
        standin().advance(10s);
        ASSERT_TRUE(waitUntil([&] { return phone(id) && phone(id)->status == DeviceStatus::online; }));
        clock.advance(400ms);
        drainEvents();
    }

    // The order of these members matters. The clock and the app data exist before the api and the
    // state are built and outlast them, the state is built on the api, and the window comes after
    // the state so that it is destroyed before it.
    TestClock clock;
    test::LoopTurnAtEnd turn;
    test::TempAppData appData;
    RozorOdiveApi api;
    AppState state{api};
    std::unique_ptr<QWidget> window;
    Navigator* root = nullptr;
    AppShell* shell = nullptr;
    // Clears itself when the page is deleted, so a test can check that a closed page is really
    // gone.
    QPointer<ProvisioningScreen> page;
};

// Counts the whole quarters reached and stops at three of the four steps: 0.49 holds one full
// quarter and gives 1, while 1.0 and 1.7 both give 3. The last step stays current until the phone
// itself is ready. Negative progress and NaN count as none.
TEST(ProvisioningSteps, AQuarterOfTheProgressFinishesAStepButNeverTheLast) {
    const std::pair<double, int> cases[] = {{0, 0},   {0.24, 0}, {0.25, 1}, {0.49, 1},      {0.5, 2},
                                            {0.75, 3}, {1.0, 3},  {1.7, 3},  {-0.2, 0},      {std::nan(""), 0}};
    for (const auto& [progress, finished] : cases) {
        SCOPED_TRACE(progress);
        EXPECT_EQ(ProvisioningScreen::finishedSteps(progress), finished);
    }
}

TEST_F(ProvisioningTest, TheStepsFollowTheSetUpInPlace) {
    signIn();
    openShell();
    const QString id = buy();
    push(id);
    EXPECT_EQ(page->title()->text(), ProvisioningScreen::settingUpTitle);
    EXPECT_EQ(page->subLine()->text(), ProvisioningScreen::settingUpLine);
    EXPECT_EQ(stepStates(), (QList<State>{current, waiting, waiting, waiting}));
    // Kept to show later that updates change these same widgets and do not build new ones.
    const QList<StepLine*> lines = page->steps();
    QWidget* artwork = page->artwork();

    // 49% is one full quarter, so the first step is done and the second is current, with a
    // spinner.
    holdAt(id, 49);
    EXPECT_EQ(stepStates(), (QList<State>{done, current, waiting, waiting}));
    EXPECT_EQ(page->steps()[0]->label(), QStringLiteral("Creating storage"));
    EXPECT_TRUE(page->steps()[1]->spinner());
    // A guarded pointer, because a plain one could pass by accident: if the check were deleted and
    // a new one made at the same address, the comparison below would still hold. This one would be
    // null.
    const QPointer<provisioning::CheckCircle> firstCheck = page->steps()[0]->check();
    ASSERT_TRUE(firstCheck);

    // 75% is three full quarters, the most that progress alone can finish.
    holdAt(id, 75);
    EXPECT_EQ(stepStates(), (QList<State>{done, done, done, current}));
    // Events the service would push at the end of a set-up the phone has not finished.
    for (const int percent : {100, 170}) {
        SCOPED_TRACE(percent);
        state.handleRealtimeEvent(DeviceProgressEvent{0, id, QStringLiteral("setting_up"), percent});
        EXPECT_EQ(stepStates(), (QList<State>{done, done, done, current}));
    }
    // Rebuilt in place: the same lines, the first check never made again, no fade.
    EXPECT_EQ(page->steps(), lines);
    EXPECT_EQ(page->steps()[0]->check(), firstCheck.data());
    EXPECT_EQ(page->artwork(), artwork);
    // Full progress is not readiness: the page still offers to be left and has no button to open
    // the phone.
    EXPECT_TRUE(named(ProvisioningScreen::leaveNote));
    EXPECT_FALSE(named(QStringLiteral("Open Phone")));
}

TEST_F(ProvisioningTest, TheFinishedSetUpTurnsThePageReadyAndStopsTheWatch) {
    HapticLog haptics;
    signIn();
    openShell();
    const QString id = buy(QStringLiteral("Studio"));
    push(id);
    finishSetUp(id);
    ASSERT_TRUE(page->isReady());
    // The check that finds the phone online is also the last one; no timer may run on behind the
    // ready page.
    EXPECT_EQ(watches(), 0);
    EXPECT_EQ(page->title()->text(), ProvisioningScreen::readyTitle);
    EXPECT_EQ(page->subLine()->text(), QStringLiteral("Studio · US-EAST"));
    EXPECT_FALSE(named(QStringLiteral("Creating storage")));
    EXPECT_FALSE(named(ProvisioningScreen::leaveNote));
    EXPECT_TRUE(named(QStringLiteral("Open Phone")));
    EXPECT_TRUE(named(QStringLiteral("Not now")));
    EXPECT_TRUE(qobject_cast<DeviceArtwork*>(page->artwork()));
    // Exactly one medium impact for the turn to ready. The list is compared as a whole, so a
    // second or a different one would fail too.
    EXPECT_EQ(haptics.impacts, (QList<HapticImpact>{HapticImpact::medium}));

    // Later changes of the state leave the ready page as it is.
    state.notifyListeners();
    EXPECT_TRUE(page->isReady());
    // A rebuild of a page that is already ready must not repeat the impact.
    EXPECT_EQ(haptics.impacts.size(), 1);
}

TEST_F(ProvisioningTest, APageLeftBeforeTheEndShowsNothingAndTheWatchStillStops) {
    HapticLog haptics;
    signIn();
    openShell();
    const QString id = buy();
    push(id);
    // Leaving through the note shows the devices tab with nothing pushed over it, as the depth of
    // 1 says.
    click(ProvisioningScreen::leaveNote);
    EXPECT_EQ(shell->tab(), ShellTab::devices);
    EXPECT_EQ(shell->pane()->depth(), 1);
    EXPECT_EQ(watches(), 1);
    // Deferred deletes are sent by hand, because an ordinary pass over the event queue may leave
    // them pending. After this the guarded pointer must be null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(page);

    // The set-up ends with no page to show it. The watch still has to notice and stop, without an
    // impact and without a new screen on the root navigator.
    finishSetUp(id);
    EXPECT_EQ(watches(), 0);
    EXPECT_TRUE(haptics.impacts.isEmpty());
    EXPECT_EQ(root->depth(), 1);
}

TEST_F(ProvisioningTest, OpenPhoneMarksItUsedGoesHomeAndOpensTheViewerInTheWindow) {
    signIn();
    openShell();
    const QString id = buy();
    push(id);
    finishSetUp(id);
    ASSERT_TRUE(page && page->isReady());
    // The viewer draws its demo phone: this test is about where it opens, not its stream.
    state.setDemoMode(true);
    click(QStringLiteral("Open Phone"));

    // Opening a phone makes it the most recently used, strictly ahead of every other phone in the
    // account.
    for (const RozorOdive& other : state.phones().devices())
        if (other.id != id) EXPECT_LT(other.recentUse, phone(id)->recentUse) << other.id.toStdString();
    EXPECT_EQ(shell->tab(), ShellTab::devices);
    EXPECT_EQ(shell->pane()->depth(), 1);
    // Two entries on the root navigator: the shell and, over it, the viewer. The shell's own pane
    // is back at its first page underneath.
    ASSERT_EQ(root->depth(), 2);
    auto* viewer = qobject_cast<ViewerScreen*>(root->top());
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->deviceId(), id);
    EXPECT_EQ(viewer->chrome(), ViewerChrome::inApp);
    // No viewer window was opened, since SetUp turned them off.
    EXPECT_TRUE(ViewerHost::instance().openDeviceIds().isEmpty());
}

// What a failed set-up shows, and where its first button leads.
struct FailureCase {
    bool removed;
    QString title;
    QString body;
    QString button;
};

// One walk through both outcomes of a failure, from the purchase to the screen that the first
// button opens. The cases differ in the flag, the texts and where they lead.
class ProvisioningFailure : public ProvisioningTest {
protected:
    void failAndFollow(const FailureCase& c) {
        signIn();
        openShell();
        const QString id = buy(QStringLiteral("Studio"));
        push(id);
        // The failure comes in the middle of the set-up with the steps on show, so their absence
        // below means that they were replaced.
        holdAt(id, 49);
        standin().control(QStringLiteral("provision_fail"), QJsonObject{{"id", id}, {"removed", c.removed}});
        ASSERT_TRUE(waitUntil([&] { return page->isFailed(); }));
        EXPECT_TRUE(named(c.title));
        EXPECT_TRUE(named(c.body));
        EXPECT_FALSE(named(QStringLiteral("Creating storage")));
        EXPECT_FALSE(named(ProvisioningScreen::leaveNote));
        // The phone must be gone exactly when the failure says removed; the comparison checks both
        // directions.
        EXPECT_EQ(phone(id) == nullptr, c.removed);
        click(c.button);
        EXPECT_EQ(shell->pane()->depth(), 1);
        // A removed phone has no screen of its own to open, so the button only closes the page and
        // leaves the store showing.
        if (c.removed) {
            EXPECT_EQ(shell->tab(), ShellTab::store);
            EXPECT_EQ(root->depth(), 1);
            return;
        }
        // For a kept phone the devices tab is selected underneath and the subscription lies over
        // the whole shell, so closing it leads to the devices and not to the store.
        EXPECT_EQ(shell->tab(), ShellTab::devices);
        ASSERT_EQ(root->depth(), 2);
        auto* subscription = dynamic_cast<SubscriptionScreen*>(root->top());
        ASSERT_TRUE(subscription);
        EXPECT_EQ(subscription->phoneId(), id);
        // The subscription opens as it is, without going on to its extend part.
        EXPECT_FALSE(subscription->openExtend());
    }
};

TEST_F(ProvisioningFailure, ARemovedPhoneIsRefundedAndTryAgainGoesToTheStore) {
    // The title speaks of "your Cloud Phone" and the phone's name appears only in the body; for a
    // kept phone the title carries the name as well.
    failAndFollow({true, QStringLiteral("We couldn't build\nyour Cloud Phone"),
                   QStringLiteral("Your payment has been refunded in full and Studio has been removed. Nothing was charged."),
                   QStringLiteral("Try again")});
}

TEST_F(ProvisioningFailure, AKeptPhoneIsSafeAndRetryRenewOpensItsSubscriptionOverDevices) {
    failAndFollow({false, QStringLiteral("We couldn't bring\nStudio back"),
                   QStringLiteral("Your data is safe: Studio and everything on it are exactly as they were. Retry the "
                                  "renewal when you're ready."),
                   QStringLiteral("Retry renew")});
}

TEST_F(ProvisioningTest, BackToDevicesGoesToDevicesFromEitherFailedPage) {
    signIn();
    openShell();
    for (const bool removed : {false, true}) {
        SCOPED_TRACE(removed ? "removed" : "kept");
        // The first round ends on the devices tab, while push() puts its page on the store's, so
        // each round selects the store first. The two names keep the purchases apart.
        shell->select(ShellTab::store);
        const QString id = buy(removed ? QStringLiteral("Gone") : QStringLiteral("Kept"));
        push(id);
        standin().control(QStringLiteral("provision_fail"), QJsonObject{{"id", id}, {"removed", removed}});
        ASSERT_TRUE(waitUntil([&] { return page->isFailed(); }));
        EXPECT_EQ(page->failedBody()->removed(), removed);
        click(QStringLiteral("Back to devices"));
        EXPECT_EQ(shell->tab(), ShellTab::devices);
        EXPECT_EQ(shell->pane()->depth(), 1);
        EXPECT_EQ(root->depth(), 1);
    }
}

TEST_F(ProvisioningTest, AFailureWithoutANameForAPhoneNeverSeenNamesYourCloudPhone) {
    signIn();
    openShell();
    // This id is not in the account, so no watch is armed and there is nothing to wait for.
    push(QStringLiteral("ph-never"), false);
    const QJsonObject payload{{"device_id", "ph-never"}, {"device_name", ""}, {"removed", false}};
    // The event goes straight into the state with an empty name. The same id without any event
    // ends as a removed phone, as the next test shows, so the event's own flag has to win over the
    // missing phone.
    state.handleRealtimeEvent(NotificationEvent{0, QStringLiteral("nt-test-never"), QStringLiteral("device.provision_failed"), payload});
    drainEvents();
    ASSERT_TRUE(page->isFailed());
    // The failure's own flag holds: the phone is kept, under the fallback name.
    EXPECT_FALSE(page->failedBody()->removed());
    EXPECT_EQ(page->failedBody()->name(), ProvisioningScreen::fallbackName);
    EXPECT_TRUE(named(QStringLiteral("We couldn't bring\nyour cloud phone back")));
    EXPECT_TRUE(named(provisioning::FailedBody::bodyFor(ProvisioningScreen::fallbackName, false)));
}

TEST_F(ProvisioningTest, APhoneGoneWithoutAWordReadsAsRemovedUnderItsLastName) {
    signIn();
    openShell();
    const QString id = buy(QStringLiteral("Studio"));
    push(id);
    // Drops the phone from the state with no failure event. The page has only its absence to go
    // by, and reads that as removed.
    state.phones().forget(id);
    state.notifyListeners();
    ASSERT_TRUE(page->isFailed());
    EXPECT_TRUE(named(QStringLiteral("We couldn't build\nyour Cloud Phone")));
    // The state no longer knows the phone, so "Studio" has to come from what was learnt while it
    // was still there.
    EXPECT_TRUE(named(provisioning::FailedBody::bodyFor(QStringLiteral("Studio"), true)));
    EXPECT_EQ(watches(), 0);   // a phone that left the account is watched no more

    // A phone never seen has no name to give.
    page->close();
    window.reset();
    drainEvents();
    openShell();
    push(QStringLiteral("ph-never"), false);
    // Nothing is pushed or notified this time; the page has to find out by itself that the phone
    // does not exist, which is why this waits.
    ASSERT_TRUE(waitUntil([&] { return page->isFailed(); }));
    // The fallback name is written out here, which pins its wording; the test above compares with
    // the constant instead.
    EXPECT_TRUE(named(provisioning::FailedBody::bodyFor(QStringLiteral("your cloud phone"), true)));
}

TEST_F(ProvisioningTest, BackWhileSettingUpGoesToDevicesAndTheSetUpGoesOnButAFailedPagePops) {
    signIn();
    openShell();
    const QString id = buy();
    push(id);
    // The actions are optional and empty while no page sets them, so they are checked before
    // onBack is called as the frame's back button would.
    ASSERT_TRUE(WindowFrame::actions());
    WindowFrame::actions()->onBack();
    drainEvents();
    EXPECT_EQ(shell->tab(), ShellTab::devices);
    EXPECT_EQ(shell->pane()->depth(), 1);
    // Going back leaves the page, not the set-up: the watch from the first visit goes on.
    EXPECT_EQ(watches(), 1);

    shell->select(ShellTab::store);
    // That watch is still running, so waiting for one would say nothing about this page.
    push(id, false);
    standin().control(QStringLiteral("provision_fail"), QJsonObject{{"id", id}, {"removed", true}});
    ASSERT_TRUE(waitUntil([&] { return page->isFailed(); }));
    // Alt+Left is the keyboard's way back. It goes to the focused widget, as a real key press
    // would, or to the window if nothing has focus.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window.get(), Qt::Key_Left, Qt::AltModifier);
    drainEvents();
    // A failed page just pops: the store is still selected, unlike the devices tab after going
    // back during the set-up.
    EXPECT_EQ(shell->pane()->depth(), 1);
    EXPECT_EQ(shell->tab(), ShellTab::store);
}

TEST_F(ProvisioningTest, BackOnTheReadyPageGoesToDevicesToo) {
    signIn();
    openShell();
    const QString id = buy();
    push(id);
    finishSetUp(id);
    ASSERT_TRUE(page->isReady());
    // The ready page has its own way back as well, and it leads to the devices, not to the store
    // page underneath.
    WindowFrame::actions()->onBack();
    drainEvents();
    EXPECT_EQ(shell->tab(), ShellTab::devices);
    EXPECT_EQ(shell->pane()->depth(), 1);
}

// Ctrl+W asks the page before closing it: set-up and ready pages go home instead.
TEST_F(ProvisioningTest, CtrlWWhileSettingUpGoesToDevicesButClosesAFailedPage) {
    signIn();
    openShell();
    const QString id = buy();
    push(id);
    // Sent to the focused widget so that it takes the same path as a key pressed by a user, and
    // drained so that the navigation is over when it returns.
    const auto ctrlW = [&] {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window.get(), Qt::Key_W, Qt::ControlModifier);
        drainEvents();
    };
    ctrlW();
    EXPECT_EQ(shell->tab(), ShellTab::devices);
    EXPECT_EQ(shell->pane()->depth(), 1);
    EXPECT_EQ(watches(), 1);   // the set-up goes on

    shell->select(ShellTab::store);
    push(id, false);
    // The set-up that went on since the first visit ends while the second page is open, so this
    // page turns ready without a new purchase.
    finishSetUp(id);
    ASSERT_TRUE(page->isReady());
    ctrlW();
    EXPECT_EQ(shell->tab(), ShellTab::devices);
    EXPECT_EQ(shell->pane()->depth(), 1);

    shell->select(ShellTab::store);
    const QString other = buy(QStringLiteral("Other"));
    push(other);
    standin().control(QStringLiteral("provision_fail"), QJsonObject{{"id", other}, {"removed", true}});
    ASSERT_TRUE(waitUntil([&] { return page->isFailed(); }));
    ctrlW();
    EXPECT_EQ(shell->pane()->depth(), 1);
    EXPECT_EQ(shell->tab(), ShellTab::store);   // popped, not sent home
}

// With motion on: turning ready cross-fades the artwork over 400 ms and the titles over 200 ms
// on the clock; rebuilds that change neither fade nothing.
TEST_F(ProvisioningTest, BecomingReadyCrossFadesTheArtworkAndTitlesOnce) {
    signIn();
    openShell();
    // Switched on after the shell has opened and before the page is built, so only the page runs
    // with motion.
    ReducedMotion::overrideForTests(false);
    const QString id = buy();
    push(id);
    // Both fades are found from their contents: the artwork lies directly in its fade, the title
    // one widget deeper. A change to that nesting makes a cast give null and stops the test at the
    // assertion.
    auto* art = qobject_cast<provisioning::CrossFade*>(page->artwork()->parentWidget());
    auto* titles = qobject_cast<provisioning::CrossFade*>(page->title()->parentWidget()->parentWidget());
    ASSERT_TRUE(art && titles);
    // Progress and a plain notification both rebuild the page, but neither changes the artwork or
    // the titles, so no fade may start.
    holdAt(id, 49);
    state.notifyListeners();
    EXPECT_FALSE(art->isFading());
    EXPECT_FALSE(titles->isFading());
    // The set-up is still held at 49%; it has to be let go before time can finish it.
    standin().control(QStringLiteral("provision_hold"), QJsonObject{{"id", id}, {"hold", false}});

    finishSetUp(id);
    ASSERT_TRUE(page->isReady());
    EXPECT_TRUE(art->isFading());
    EXPECT_TRUE(titles->isFading());
    // 208 ms is past the titles' 200 ms and short of the artwork's 400 ms, so only the artwork is
    // still fading.
    clock.advance(208ms);
    EXPECT_FALSE(titles->isFading());
    EXPECT_TRUE(art->isFading());
    state.notifyListeners();   // an ordinary rebuild starts nothing new
    // The artwork is now 408 ms into its fade and done. Had the notification in between started it
    // again, it would be only 200 ms in and still fading.
    clock.advance(200ms);
    EXPECT_FALSE(art->isFading());
    state.notifyListeners();
    EXPECT_FALSE(art->isFading());
    EXPECT_FALSE(titles->isFading());
}

// A screen reader hears how far each step got and the page turning ready or failed.
TEST_F(ProvisioningTest, StepsSayTheirStateAndThePageIsRenamedAndAnnouncedAsItTurns) {
    QStringList said;
    // Collects each announcement as it is made, in order, in place of passing it to a screen
    // reader.
    Announcements::setSink([&](QWidget*, const QString& message) { said << message; });
    signIn();
    openShell();
    const QString id = buy();
    push(id);
    holdAt(id, 49);
    QStringList descriptions;
    // At 49% the descriptions follow the same states as the step icons: one done, one in progress,
    // two waiting.
    for (const StepLine* line : page->steps()) descriptions << line->accessibleDescription();
    EXPECT_EQ(descriptions, (QStringList{"Done", "In progress", "Waiting", "Waiting"}));
    EXPECT_EQ(page->accessibleName(), ProvisioningScreen::settingUpName);
    // Progress alone is never spoken; the descriptions are there for whoever asks.
    EXPECT_TRUE(said.isEmpty());

    standin().control(QStringLiteral("provision_hold"), QJsonObject{{"id", id}, {"hold", false}});
    finishSetUp(id);
    EXPECT_EQ(page->accessibleName(), ProvisioningScreen::readyName);
    // Exactly one message for the turn to ready, and the rebuild below must not say it again.
    EXPECT_EQ(said, QStringList{ProvisioningScreen::readyName});
    state.notifyListeners();
    EXPECT_EQ(said.size(), 1);

    shell->select(ShellTab::store);
    const QString other = buy(QStringLiteral("Other"));
    push(other);
    standin().control(QStringLiteral("provision_fail"), QJsonObject{{"id", other}, {"removed", true}});
    ASSERT_TRUE(waitUntil([&] { return page->isFailed(); }));
    // The same words as the title on screen but without its line break, which has no place in a
    // spoken name.
    EXPECT_EQ(page->accessibleName(), QStringLiteral("We couldn't build your Cloud Phone"));
    EXPECT_EQ(said.last(), page->accessibleName());
    // The sink writes into a local list, so it has to be taken away before that list goes.
    Announcements::setSink({});
}

// The stand-in's hold: letting go before the set-up's next step is due keeps one step a beat.
TEST_F(ProvisioningTest, LettingGoOfAHeldSetUpKeepsItsPace) {
    signIn();
    const QString id = buy();
    holdAt(id, 40);
    // Lets go of the hold and reads the progress from the answer itself, so there is no wait for
    // the app's state. Once the hold is off, calling it again serves to read the progress.
    const auto progressAfterRelease = [&] {
        const QJsonObject answer = standin().control(QStringLiteral("provision_hold"), QJsonObject{{"id", id}, {"hold", false}});
        return answer.value("device").toObject().value("state_progress").toInt();
    };
    // Letting go does not move the set-up by itself. After that each second adds one step of 20:
    // 40, then 60, then 80.
    EXPECT_EQ(progressAfterRelease(), 40);
    standin().advance(1s);
    EXPECT_EQ(progressAfterRelease(), 60);
    standin().advance(1s);
    EXPECT_EQ(progressAfterRelease(), 80);
}

TEST_F(ProvisioningTest, HoldingWithoutAPhoneIdIsABadRequest) {
    QNetworkAccessManager network;
    // Posts to the control route directly, because the test needs the HTTP status and not the JSON
    // that control() gives. The reply is owned here and freed on return.
    const auto status = [&](const QJsonObject& body) {
        QNetworkRequest request(standin().url().resolved(QUrl(QStringLiteral("/__standin/provision_hold"))));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        std::unique_ptr<QNetworkReply> reply(network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact)));
        EXPECT_TRUE(waitUntil([&] { return reply->isFinished(); }));
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    };
    // A missing id and an id that is not a string are both malformed, hence 400. A well-formed id
    // that no phone has gives 404.
    EXPECT_EQ(status({{"progress", 40}}), 400);
    EXPECT_EQ(status({{"id", 7}, {"progress", 40}}), 400);
    EXPECT_EQ(status({{"id", "ph-none"}, {"progress", 40}}), 404);
}

TEST_F(ProvisioningTest, TheNoteAndNotNowAreReachedByTabAndNamedByTheirTexts) {
    signIn();
    openShell();
    const QString id = buy();
    push(id);
    // Looks before each press, so a control that already has focus counts. The limit of 40 presses
    // ends the search when Tab goes round without ever reaching the control; a control that does
    // not exist fails at once.
    const auto reachedByTab = [&](const QString& name) {
        QWidget* control = named(name);
        if (!control) return false;
        for (int i = 0; i < 40; ++i) {
            if (QApplication::focusWidget() == control) return true;
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window.get(), Qt::Key_Tab);
        }
        return false;
    };
    EXPECT_TRUE(reachedByTab(ProvisioningScreen::leaveNote));
    finishSetUp(id);
    ASSERT_TRUE(page->isReady());
    EXPECT_TRUE(reachedByTab(QStringLiteral("Open Phone")));
    EXPECT_TRUE(reachedByTab(QStringLiteral("Not now")));
    // The check above left the focus on "Not now", so Space presses that button and the page goes
    // home.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    drainEvents();
    EXPECT_EQ(shell->tab(), ShellTab::devices);
    EXPECT_EQ(shell->pane()->depth(), 1);
}

}  // namespace
