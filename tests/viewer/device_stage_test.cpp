/*
 * Checks where opening a phone leads, depending on the scopes around the page it is opened from.
 * openPhone runs from a plain page, inside a phone window and inside the shell's pane; navigator
 * depth, web address and window title then show who handled it. The remaining cases push a
 * DeviceStage directly and follow its bar, shortcut and viewer while the stage or its phone goes
 * away. Signing in and loading the phones comes before each case, and teardown resets the static
 * state they share.
 */
#include "viewer/device_stage.h"
#include "viewer/open_phone.h"
#include "viewer/viewer_screen.h"

#include "desktop/exit_hold.h"
#include "desktop/phone_window_scope.h"
#include "desktop/viewer_host.h"
#include "desktop/web_address.h"
#include "desktop/window_frame.h"
#include "state/phones_area.h"
#include "state/sign_in_area.h"
#include "theme/reduced_motion.h"
#include "util/shared_completion.h"
#include "widgets/global_shortcuts.h"
#include "widgets/navigator.h"
#include "widgets/press_scale.h"
#include "widgets/shortcut_bus.h"
#include "widgets/status_dot.h"
#include "widgets/toast.h"
#include "widgets/toast_card.h"

#include "support/scoped_window_fixture.h"

#include <QLabel>
#include <QLayout>
#include <QTest>

using test::run;
using test::waitUntil;

namespace {

const QString stagedPhone = QStringLiteral("ph-1001");

// The shell's side of the stage scope: notes the phone, and has routed it once `routed` ends.
QCoro::Task<> routeWhen(QStringList* asked, QString id, QFuture<void> routed) {
    // A QCoro task starts running at once, so the phone is noted before the first wait. id is a
    // by-value parameter and so stays alive in the coroutine across the suspension.
    asked->append(id);
    co_await routed;
}
const QString gaming = QStringLiteral("ph-1003");

class DeviceStageTest : public test::ScopedWindowTest {
protected:
    void SetUp() override {
        ScopedWindowTest::SetUp();
        ReducedMotion::overrideForTests(true);
        // A result that tests false means the sign-in went through. The phones may arrive later,
        // hence the wait before a test can rely on stagedPhone.
        ASSERT_FALSE(run(state.signInArea().signIn(QStringLiteral("demo@orvane.example"), QStringLiteral("demo-password"))));
        ASSERT_TRUE(waitUntil([&] { return state.devicesLoaded() && state.phones().deviceOrNull(stagedPhone); }));
        // Viewers here open no stream: what is under test is where they go.
        state.setDemoMode(true);
    }
    void TearDown() override {
        Toast::dismiss();
        // If the tree is already gone the QPointer is null and the delete does nothing. Widgets go
        // first and their leftover events are drained, so that nothing of them runs once the
        // static settings are reset.
        delete root.data();
        test::drainEvents();
        WebAddress::resetForTests();
        WindowFrame::setTitle(std::nullopt);
        ViewerHost::setWindowsSupported(false);
        ReducedMotion::overrideForTests(std::nullopt);
        ScopedWindowTest::TearDown();
    }

    // `first` in a root navigator filling the window; `wrap` may put scopes around the navigator.
    Navigator& show(QWidget* first, const std::function<QWidget*(Navigator*)>& wrap = {}) {
        auto* navigator = new Navigator(first);
        // With a wrapper the outermost widget becomes root, so that the delete in TearDown starts
        // at the top of the tree and not at the navigator inside it.
        root = wrap ? wrap(navigator) : navigator;
        window.layout()->addWidget(root);
        window.resize(900, 700);
        window.show();
        test::drainEvents();
        return *navigator;
    }
    QWidget* shown(const QString& label) {
        // Hidden buttons are skipped, so null means that no visible button has the label. The
        // tests use this for absence as well as presence.
        for (auto* button : window.findChildren<PressScale*>()) {
            if (button->isVisible() && button->faceText() == label) return button;
        }
        return nullptr;
    }
    bool bound(QKeyCombination keys) { return bool(ShortcutBus::instance().actionFor(keys)); }

    QPointer<QWidget> root;
};

TEST_F(DeviceStageTest, APhoneStillBeingSetUpOpensNothing) {
    standin().control("phone_state", QJsonObject{{"id", gaming}, {"state", "provisioning"}, {"progress", 40}});
    // Run to its end so that the provisioning state has reached the app's own phones before
    // openPhone looks at them.
    run(state.phones().syncDevice(gaming));
    auto* page = new QWidget;
    Navigator& navigator = show(page);
    run(openPhone(page, gaming));
    auto* toast = qobject_cast<ToastCard*>(Toast::current());
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->message(), QString::fromUtf8(stillSettingUpMessage));
    // Depth 1 is the first page alone: the toast replaces the viewer, and no web address is
    // entered either.
    EXPECT_EQ(navigator.depth(), 1);
    EXPECT_EQ(WebAddress::depth(), 0);
}

TEST_F(DeviceStageTest, InItsOwnPhoneWindowThePhoneIsUncovered) {
    ExitHold hold;
    auto* viewer = new ViewerScreen(stagedPhone, ViewerChrome::window);
    Navigator& navigator = show(viewer, [&](Navigator* n) { return new PhoneWindowScope(stagedPhone, [] {}, hold, n); });
    auto* over = new QWidget;
    navigator.push(over);
    auto* further = new QWidget;
    navigator.push(further);
    ASSERT_EQ(navigator.depth(), 3);
    // Asked for the window's own phone, openPhone drops the two pages above the viewer, from depth
    // 3 to 1, instead of pushing a second viewer. Comparing the pointer shows that the original
    // one is kept.
    run(openPhone(further, stagedPhone));
    EXPECT_EQ(navigator.depth(), 1);
    EXPECT_EQ(navigator.top(), viewer);
}

TEST_F(DeviceStageTest, AnotherPhoneInAPhoneWindowOpensOverItTitledWithItsName) {
    ExitHold hold;
    WindowFrame::setTitle(QStringLiteral("Work phone"));
    Navigator& navigator = show(new ViewerScreen(stagedPhone, ViewerChrome::window),
                                [&](Navigator* n) { return new PhoneWindowScope(stagedPhone, [] {}, hold, n); });
    bool closed = false;
    // The closure needs a name that lives as long as the coroutine: after a suspension the
    // captured references are still read through the closure object, which a temporary lambda
    // would have lost.
    auto opening = [&]() -> QCoro::Task<> {
        co_await openPhone(navigator.top(), gaming);
        closed = true;
    };
    auto running = opening();
    // The task ends only after the opened phone is popped, so waiting for the task itself here
    // would never return. The push is what can be awaited.
    ASSERT_TRUE(waitUntil([&] { return navigator.depth() == 2; }));
    auto* opened = qobject_cast<ViewerScreen*>(navigator.top());
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->deviceId(), gaming);
    ASSERT_TRUE(WebAddress::current());
    EXPECT_EQ(WebAddress::current()->path, QStringLiteral("/devices/ph-1003"));
    EXPECT_EQ(WebAddress::current()->title, QStringLiteral("Gaming rig"));
    EXPECT_EQ(WindowFrame::title(), QStringLiteral("Gaming rig"));

    navigator.pop();
    ASSERT_TRUE(waitUntil([&] { return closed; }));
    EXPECT_EQ(WebAddress::depth(), 0);
    // The title set before the opening comes back once the phone on top is gone.
    EXPECT_EQ(WindowFrame::title(), QStringLiteral("Work phone"));
}

TEST_F(DeviceStageTest, InsideTheShellsPaneTheShellDecidesAndOpeningEndsOnceRouted) {
    QStringList asked;
    auto routed = std::make_shared<SharedCompletion<void>>();
    auto* page = new QWidget;
    Navigator& navigator = show(page, [&](Navigator* n) {
        return new DeviceStageScope([&](const QString& id) { return routeWhen(&asked, id, routed->future()); }, n);
    });
    bool opened = false;
    auto opening = [&]() -> QCoro::Task<> {
        co_await openPhone(page, gaming);
        opened = true;
    };
    auto running = opening();
    test::drainEvents();
    EXPECT_EQ(asked, QStringList{gaming});
    // The shell has been asked, but its task still waits for routed, so the opening may not end
    // before complete() is called.
    EXPECT_FALSE(opened);
    routed->complete();
    EXPECT_TRUE(waitUntil([&] { return opened; }));
    // The shell does the routing here, so openPhone itself neither pushes a page nor adds a web
    // address.
    EXPECT_EQ(navigator.depth(), 1);
    EXPECT_EQ(WebAddress::depth(), 0);
}

TEST_F(DeviceStageTest, TheStageShowsThePhoneWithItsBarAndClosesFromIt) {
    Navigator& navigator = show(new QWidget);
    auto* stage = new DeviceStage(stagedPhone);
    navigator.push(stage);
    // The bar and its buttons can appear some time after the push, so both are awaited before
    // their texts are read.
    ASSERT_TRUE(waitUntil([&] { return stage->bar() && shown(StageBar::settingsLabel); }));
    EXPECT_EQ(stage->viewer()->deviceId(), stagedPhone);
    EXPECT_TRUE(StagePageScope::maybeOf(stage->viewer()));
    EXPECT_EQ(stage->bar()->nameText(), QStringLiteral("Work phone"));
    EXPECT_TRUE(stage->bar()->factsText().startsWith(QStringLiteral("  Pixel 8 · ")));
    EXPECT_EQ(stage->bar()->dot()->accessibleName(), QStringLiteral("Online"));
    EXPECT_FALSE(stage->bar()->dot()->isPulsing());

    // In test mode there are no phone windows to pop out into.
    EXPECT_FALSE(shown(StageBar::newWindowLabel));
    // The shortcut has to be missing together with the button; otherwise the keys would still
    // offer what the bar does not.
    EXPECT_FALSE(bound(GlobalShortcuts::control(Qt::Key_O, true)));

    QWidget* close = shown(StageBar::closeLabel);
    ASSERT_TRUE(close);
    QTest::mouseClick(close, Qt::LeftButton, {}, close->rect().center());
    EXPECT_TRUE(waitUntil([&] { return navigator.depth() == 1; }));
}

TEST_F(DeviceStageTest, WithPhoneWindowsTheStageOffersToPopOut) {
    // Set before the stage is built, so that the button and the shortcut are there from the start.
    ViewerHost::setWindowsSupported(true);
    Navigator& navigator = show(new QWidget);
    auto* stage = new DeviceStage(stagedPhone);
    navigator.push(stage);
    ASSERT_TRUE(waitUntil([&] { return stage->bar() && shown(StageBar::settingsLabel); }));
    EXPECT_TRUE(shown(StageBar::newWindowLabel));
    EXPECT_TRUE(bound(GlobalShortcuts::control(Qt::Key_O, true)));
    // The shortcut bus is shared and outlives the stage. Deleting the stage must take its binding
    // along, or the bus would keep an action for a widget that is gone.
    delete stage;
    test::drainEvents();
    EXPECT_FALSE(bound(GlobalShortcuts::control(Qt::Key_O, true)));
}

TEST_F(DeviceStageTest, AStageWhosePhoneWentTurnsBlank) {
    Navigator& navigator = show(new QWidget);
    auto* stage = new DeviceStage(stagedPhone);
    navigator.push(stage);
    ASSERT_TRUE(waitUntil([&] { return stage->viewer() != nullptr; }));
    // The QPointer turns null when the viewer is destroyed, so the deletion can be seen without
    // reading a dangling pointer. The stage itself stays on top of the navigator, without a bar.
    QPointer<ViewerScreen> viewer = stage->viewer();
    state.phones().forget(stagedPhone);
    ASSERT_TRUE(waitUntil([&] { return viewer.isNull(); }));
    EXPECT_FALSE(stage->bar());
    EXPECT_EQ(navigator.top(), stage);
}

}  // namespace
