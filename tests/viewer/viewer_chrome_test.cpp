// The viewer's layout and chrome: how the width is shared, the handles, the tray, zoom, back,
// keep-awake, full screen and a phone window's shape.
#include "desktop/title_bar.h"
#include "viewer/viewer_proxy_switch.h"
#include "desktop/window_channel.h"
#include "desktop/window_frame.h"
#include "state/local_flags_area.h"
#include "state/preferences_area.h"
#include "stream/stream_input.h"
#include "viewer/control_handles.h"
#include "viewer/control_tray.h"
#include "viewer/nav_keys.h"
#include "viewer/picture_box.h"
#include "viewer/stats_box.h"
#include "widgets/clock_run.h"
#include "widgets/control_hints.h"
#include "widgets/halo.h"
#include "widgets/key_hint.h"
#include "widgets/mock_android_home.h"
#include "widgets/navigator.h"
#include "widgets/toast.h"
#include "widgets/toast_card.h"
#include "viewer/stream_pills.h"
#include "viewer/viewer_overlays.h"
#include "viewer/viewer_side_panel.h"

#include "desktop/fake_screen_host.h"
#include "support/accessible.h"
#include "viewer_screen_probe.h"
#include "viewer_test_fixture.h"

#include <QJsonDocument>
#include <QMouseEvent>
#include <QPointingDevice>

using test::waitUntil;
using namespace std::chrono_literals;

namespace {

// One device for the whole run: a press, its moves and its release must come from the same device
// to count as one gesture.
QPointingDevice* fingers() {
    static QPointingDevice* device = QTest::createTouchDevice();
    return device;
}

// Adds to the viewer fixture a recorded window host, demo viewers of a chosen size, and mouse and
// touch input sent straight to a widget. Most tests follow one pattern: open at a size that forces
// a layout, act, drain the events, then compare geometry, saved preferences or the calls the
// window received.
class ViewerChromeTest : public ViewerScreenTest {
protected:
    void TearDown() override {
        // The frame setting is static and would carry over into the next test. It is put back here
        // because TearDown also runs after a failed assertion.
        WindowFrame::setEnabled(false);
        ViewerScreenTest::TearDown();
    }
    // The seed's phones are known; the demo opens no stream.
    void openDemo(ViewerChrome chrome, QSize size, const QString& id = work) {
        // A test that had to prepare the account first has signed in already, and its session is
        // kept.
        if (!state.devicesLoaded()) signIn();
        state.setDemoMode(true);
        viewer = new ViewerScreen(id, chrome);
        window.layout()->addWidget(viewer);
        window.resize(size);
        window.show();
        // Demo mode alone is not enough: until the layout has given the viewer its full width,
        // geometry checks would read an earlier size.
        ASSERT_TRUE(waitUntil([&] { return viewer->demo() && viewer->width() == size.width(); }));
        test::drainEvents();
    }
    void setPreferences(const std::function<void(Preferences&)>& apply) {
        auto change = apply;
        // Waits for the update and then for the viewer's reaction to it, so callers can check the
        // new state on their next line.
        test::run(state.preferences().updatePreferences(change));
        test::drainEvents();
    }
    // The arguments of the window calls of one method, in order.
    QList<QVariantMap> calls(const QString& method) {
        // Window calls may still be queued when a test asks, so they are delivered before the
        // record is read.
        test::drainEvents();
        QList<QVariantMap> found;
        for (const auto& call : host.calls) {
            if (call.method == method) found.append(call.arguments.toMap());
        }
        return found;
    }
    QList<bool> keepAwakes() {
        QList<bool> values;
        for (const QVariantMap& call : calls(QStringLiteral("keepAwake"))) values.append(call.value("on").toBool());
        return values;
    }
    // A mouse drag of a handle, in global moves.
    void drag(QWidget* handle, QList<QPointF> moves) {
        // The pointer is tracked in global coordinates. The handle moves or stretches under it, so
        // the local position is worked out afresh for each event; one kept from the press would
        // add the handle's own movement to the drag.
        QPointF at = handle->mapToGlobal(QPointF(handle->rect().center()));
        const auto send = [&](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons) {
            const QPointF local = handle->mapFromGlobal(at);
            QMouseEvent event(type, local, local, at, button, buttons, {});
            // Sent directly to the handle, so the drag goes on reaching it even when the pointer
            // is far outside, as with a grabbed mouse.
            QCoreApplication::sendEvent(handle, &event);
        };
        send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
        for (const QPointF& move : moves) {
            at += move;
            // In a move no button changes, so the button is NoButton while the held one stays in
            // buttons. The release is the opposite: it names the button and leaves buttons empty.
            send(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton);
        }
        send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
        test::drainEvents();
    }
    int preferenceWrites() { return count(QStringLiteral("PATCH /v1/account/preferences")); }
    void touch(const std::function<void(QTest::QTouchEventSequence&)>& steps) {
        QWidget* layer = viewer->pictureBox()->layer();
        // The sequence sends its points when it is destroyed, at the end of this function. One
        // call to touch() is therefore one touch event with all its fingers, and a pinch needs
        // three calls: press, move and release.
        auto sequence = QTest::touchEvent(layer, fingers());
        steps(sequence);
    }
    QString zoomText() { return viewer->zoomLabel() ? viewer->zoomLabel()->text() : QString(); }

    // Keeps each window call in calls. A reply put in answers under a method's name replaces the
    // usual one, which is how tests play a maximised window or one without full screen.
    test::FakeScreenHost host;
};

// ---- Sharing the width

TEST(ViewerChromeLayout, TheWidthIsSharedByThePictureThePanelAndTheSidePanel) {
    struct Case {
        const char* name;
        int width;
        ViewerChrome chrome;
        bool expanded;
        bool side;
        bool phoneKnown;
        ViewerScreen::ChromeLayout layout;
    };
    const auto inApp = ViewerChrome::inApp;
    const auto window = ViewerChrome::window;
    // In each expected layout the last number is the sum of the two before it: at 1400 with a side
    // page, 320 + 480 = 800, which leaves 600 for the picture. At 1000 the same pair would leave
    // 200, so the side page is given no room of its own. The third number is the panel's own
    // width, which stays 320 in a compact window although the room kept for it is 0.
    const Case cases[] = {
        {"main window 1000", 1000, inApp, false, false, true, {false, true, 320, 320, 0, 320}},
        {"main window 1000, side page: no room for both", 1000, inApp, false, true, true, {false, true, 320, 320, 0, 320}},
        {"main window 1400, side page", 1400, inApp, false, true, true, {false, true, 320, 320, 480, 800}},
        {"compact 899", 899, inApp, false, false, true, {false, false, 320, 0, 0, 0}},
        {"compact 899, side page", 899, inApp, false, true, true, {false, false, 320, 0, 480, 480}},
        {"phone window, collapsed", 376, window, false, false, true, {true, true, 56, 56, 0, 56}},
        {"phone window, expanded", 700, window, true, false, true, {true, true, 320, 320, 0, 320}},
        {"phone window too narrow for the expanded panel", 500, window, true, false, true, {true, true, 320, 0, 0, 0}},
        {"phone window, collapsed, side page", 900, window, false, true, true, {true, true, 56, 56, 480, 536}},
        {"main window 1000, phone gone: no panel to keep room for", 1000, inApp, false, false, false, {false, true, 0, 0, 0, 0}},
        {"phone window, phone gone", 700, window, true, false, false, {true, true, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Being compact takes the panel's column from a main window but not from a phone window:
        // at 376 the collapsed panel still gets its 56.
        const bool compact = c.width < 900;
        EXPECT_EQ(ViewerScreen::chromeLayoutFor(c.width, c.chrome, compact, c.expanded, c.side, c.phoneKnown), c.layout);
    }
}

TEST_F(ViewerChromeTest, AWideMainWindowKeepsThePanelsColumnAndShowsNoHandleOrTray) {
    openDemo(ViewerChrome::inApp, {1000, 800});
    ASSERT_TRUE(viewer->panelSlot());
    EXPECT_EQ(viewer->panelSlot()->geometry(), QRect(1000 - 320, 0, 320, 800));
    EXPECT_FALSE(viewer->controlOrb());
    EXPECT_FALSE(viewer->edgeTab());
    const QRect area = viewer->pictureArea()->geometry();
    // 320 for the panel's column and 10 of margin. QRect's right() is the last pixel inside, hence
    // the + 1 to reach the edge.
    EXPECT_EQ(viewer->width() - (area.right() + 1), 330);
    EXPECT_EQ(area.top(), ViewerScreen::areaMargin);
    EXPECT_EQ(viewer->height() - (area.bottom() + 1), ViewerScreen::navStrip + ViewerScreen::areaBottomGap);
    // Back opens the tray's state, but no tray shows beside the panel.
    viewer->holdBack();
    // holdBack() stands for the back action; its effect on the chrome is complete once the events
    // are drained.
    test::drainEvents();
    EXPECT_TRUE(viewer->trayOpen());
    EXPECT_FALSE(viewer->controlTray());

    // A side page: no room for both, so the panel keeps the edge and the side panel lies over it.
    viewer->openFiles();
    test::drainEvents();
    EXPECT_EQ(viewer->panelSlot()->geometry(), QRect(1000 - 320, 0, 320, 800));
    EXPECT_EQ(viewer->sidePanel()->geometry(), QRect(1000 - 480, 0, 480, 800));
    // The side panel is 480 wide but takes 0 from the layout, which is what makes it an overlay
    // here and keeps the picture's size.
    EXPECT_EQ(viewer->chromeLayout().sideSpace, 0);
}

TEST_F(ViewerChromeTest, ACompactMainWindowShowsTheHandleTheStyleAsksFor) {
    struct Case {
        ControlStyle style;
        bool orb;
        bool tab;
    };
    // Hidden has to stay last: the checks after the loop rely on the style that the final row
    // leaves in place.
    const Case cases[] = {{ControlStyle::floating, true, false}, {ControlStyle::edgeTab, false, true}, {ControlStyle::hidden, false, false}};
    // 899 is one pixel below the compact limit of 900, the widest main window that shows a handle
    // instead of the panel.
    openDemo(ViewerChrome::inApp, {899, 800});
    EXPECT_FALSE(viewer->panelSlot());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style.wireName().toStdString());
        setPreferences([&](Preferences& p) { p.controlStyle = c.style; });
        EXPECT_EQ(viewer->controlOrb() != nullptr, c.orb);
        EXPECT_EQ(viewer->edgeTab() != nullptr, c.tab);
    }
    // Hidden: back opens the tray, even where the preference says to leave at once.
    setPreferences([](Preferences& p) { p.backAction = BackAction::exit; });
    // With no handle on screen, back is what brings up the controls. Leaving at once would put
    // them out of reach, so the stored "exit" is overridden while the style is hidden.
    EXPECT_EQ(viewer->backAction(), BackAction::controlsThenExit);
    viewer->holdBack();
    test::drainEvents();
    ASSERT_TRUE(viewer->controlTray());
    EXPECT_TRUE(viewer->controlTray()->isVisible());
}

TEST_F(ViewerChromeTest, TheNavigationKeysSitInTheirStripUnderThePicture) {
    openDemo(ViewerChrome::inApp, {899, 800});
    NavKeys* keys = viewer->navKeys();
    ASSERT_TRUE(keys);
    // 10 in from each side, 44 high and 6 above the bottom edge: at 800 high the strip starts at
    // 750.
    EXPECT_EQ(keys->geometry(), QRect(10, 800 - 6 - 44, 899 - 20, 44));
    // Back, Home and Recents, evenly spread over at most 320 in the middle.
    const auto centres = [&] {
        QList<int> xs;
        for (const KeyHint* hint : keys->hints()) xs.append(hint->geometry().center().x());
        return xs;
    };
    const QList<int> xs = centres();
    ASSERT_EQ(xs.size(), 3);
    EXPECT_NEAR(xs[1], keys->width() / 2, 1);
    // Three keys share 320, so their centres lie 320 / 3, about 106, apart. The tolerance of 1
    // covers rounding to whole pixels.
    EXPECT_NEAR(xs[2] - xs[1], 320 / 3, 1);
    // While Ctrl is held each shows its shortcut over its top.
    QStringList badges;
    for (const KeyHint* hint : keys->hints()) badges.append(hint->text());
    EXPECT_EQ(badges, QStringList({"B", "H", "Tab"}));
    EXPECT_TRUE(test::findNamed(*viewer, QStringLiteral("Back")));
    EXPECT_TRUE(test::findNamed(*viewer, QStringLiteral("Home")));
    EXPECT_TRUE(test::findNamed(*viewer, QStringLiteral("Recents")));
}

// ---- A phone window

TEST_F(ViewerChromeTest, APhoneWindowLocksItsAspectAndFollowsThePicturesTurn) {
    WindowFrame::setEnabled(true);   // a real window: its title bar's strip counts
    openDemo(ViewerChrome::window, {376, 735});
    // The 376 by 735 window leaves 300 by 667 for the picture: 76 goes on the collapsed panel's 56
    // plus margins, 68 on the strips above and below.
    ASSERT_EQ(viewer->pictureArea()->size(), QSize(300, 667));
    EXPECT_FALSE(viewer->controlOrb());
    EXPECT_FALSE(viewer->controlTray());
    ASSERT_TRUE(waitUntil([&] { return !calls(QStringLiteral("lockAspect")).isEmpty(); }));
    // The ratio holds for the picture alone, 300 to 667 being about 0.45. The extras are what the
    // window adds around it; the height is 68 from the viewer plus 32 for the title bar's strip.
    const QVariantMap lock = calls(QStringLiteral("lockAspect")).first();
    EXPECT_DOUBLE_EQ(lock.value("ratio").toDouble(), 0.45);
    EXPECT_DOUBLE_EQ(lock.value("extraWidth").toDouble(), 76);
    EXPECT_DOUBLE_EQ(lock.value("extraHeight").toDouble(), 100);
    // Without the picture's own shape the window keeps its size.
    EXPECT_TRUE(calls(QStringLiteral("setSize")).isEmpty());

    ViewerScreenProbe probe(*viewer);
    // The same ratio as the one already locked, so this resizes the window once but sends no
    // second lock.
    probe.setAspect(0.45);
    ASSERT_TRUE(waitUntil([&] { return calls(QStringLiteral("setSize")).size() == 1; }));
    probe.setAspect(2.2);
    ASSERT_TRUE(waitUntil([&] { return calls(QStringLiteral("setSize")).size() == 2; }));
    const QVariantMap turned = calls(QStringLiteral("setSize")).last();
    // The picture's long side is kept and laid flat: 667 wide and 667 / 2.2, about 303, high.
    // Adding the extras of 76 and 100 gives 743 by 403.
    EXPECT_EQ(turned.value("width").toInt(), 743);
    EXPECT_EQ(turned.value("height").toInt(), 403);
    // The lock follows the shape, once per change (0.45 was the phone's shape before).
    EXPECT_EQ(calls(QStringLiteral("lockAspect")).size(), 2);
}

TEST_F(ViewerChromeTest, AMaximisedPhoneWindowIsNotReshapedThenOrLater) {
    // The answer must be in place before listen(), which asks the window for its present state.
    host.answers.insert(QStringLiteral("isMaximized"), ChannelReply::of(true));
    test::run(WindowChannel::listen());
    ASSERT_TRUE(WindowChannel::maximized());
    openDemo(ViewerChrome::window, {376, 735});
    ViewerScreenProbe probe(*viewer);
    probe.setAspect(0.45);
    probe.setAspect(2.2);
    // The lock still follows both shapes while maximised; only the resizing is held back.
    ASSERT_TRUE(waitUntil([&] { return calls(QStringLiteral("lockAspect")).size() == 2; }));
    EXPECT_TRUE(calls(QStringLiteral("setSize")).isEmpty());

    // Restored: the orientation seen while maximised is not made up for.
    test::run(NamedChannels::callApp(NamedChannels::screen, QStringLiteral("maximized"), false));
    // Still wider than tall, like the 2.2 before it. The turn itself happened while maximised, so
    // this counts as no new turn and must not resize the window.
    probe.setAspect(2.21);
    test::drainEvents();
    EXPECT_TRUE(calls(QStringLiteral("setSize")).isEmpty());
    // In test mode the title bar's strip is left out.
    EXPECT_DOUBLE_EQ(calls(QStringLiteral("lockAspect")).last().value("extraHeight").toDouble(), 68);
}

// ---- Keep-awake and full screen

TEST_F(ViewerChromeTest, KeepAwakeIsSentOnlyWhenItChanges) {
    struct Case {
        const char* name;
        bool atStart;
        std::function<void()> steps;
        QList<bool> sent;
    };
    // Each row lists every keepAwake call expected from the viewer's creation on. Nothing is sent
    // for a viewer that starts with it off, and one that closes with it on must send false, or the
    // computer would be kept awake with no viewer open.
    const Case cases[] = {
        {"off at start", false, [] {}, {}},
        {"on, then off", false,
         [this] {
             setPreferences([](Preferences& p) { p.keepAwake = true; });
             setPreferences([](Preferences& p) { p.keepAwake = false; });
         },
         {true, false}},
        {"on at start, then closed", true, [this] { delete viewer.data(); }, {true, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        standin().reset();
        signIn();
        setPreferences([&](Preferences& p) { p.keepAwake = c.atStart; });
        // Drops the calls recorded so far, so that only this row's viewer is measured. It comes
        // after the preference is set and before the viewer exists.
        host.calls.clear();
        state.setDemoMode(true);
        viewer = new ViewerScreen(work);
        window.layout()->addWidget(viewer);
        window.resize(899, 800);
        window.show();
        ASSERT_TRUE(waitUntil([&] { return viewer->demo(); }));
        test::drainEvents();
        c.steps();
        EXPECT_EQ(keepAwakes(), c.sent);
        // The last row has already deleted its viewer, so this relies on viewer.data() being null
        // by then; deleting null does nothing.
        delete viewer.data();
        // Demo mode and the session go too, so that the next row's signIn() starts from a
        // signed-out app.
        state.setDemoMode(false);
        (void)test::run(state.signOutApp());
    }
}

TEST_F(ViewerChromeTest, FullScreenChangesOnlyAfterTheWindowAgreed) {
    openDemo(ViewerChrome::window, {376, 735});
    // Plays a window that cannot go full screen. The request must be sent once, yet neither the
    // viewer nor the channel may claim the new state.
    host.answers.insert(QStringLiteral("fullscreen"), ChannelReply::notImplemented());
    QTest::keyClick(viewer, Qt::Key_F11);
    test::drainEvents();
    ASSERT_EQ(calls(QStringLiteral("fullscreen")).size(), 1);
    EXPECT_FALSE(viewer->fullscreen());
    EXPECT_FALSE(WindowChannel::fullscreen());

    // With the override gone the host agrees, and the same key press now takes effect.
    host.answers.remove(QStringLiteral("fullscreen"));
    QTest::keyClick(viewer, Qt::Key_F11);
    ASSERT_TRUE(waitUntil([&] { return viewer->fullscreen(); }));
    EXPECT_TRUE(WindowChannel::fullscreen());
    EXPECT_TRUE(calls(QStringLiteral("fullscreen")).last().value("on").toBool());
    // Closing a viewer in full screen takes the window out of it.
    delete viewer.data();
    EXPECT_FALSE(calls(QStringLiteral("fullscreen")).last().value("on").toBool());
    EXPECT_FALSE(WindowChannel::fullscreen());
}

TEST_F(ViewerChromeTest, APhoneSetToOpenFullScreenDoes) {
    signIn();
    // Set before the viewer is made, since it is the opening that has to honour it. openDemo()
    // finds the phones loaded and does not sign in again.
    test::run(state.flags().setFullscreenPhone(true));
    openDemo(ViewerChrome::window, {376, 735});
    ASSERT_TRUE(waitUntil([&] { return viewer->fullscreen(); }));
    EXPECT_TRUE(calls(QStringLiteral("fullscreen")).first().value("on").toBool());
}

// ---- Zoom

TEST_F(ViewerChromeTest, APinchZoomsThePictureAndADoubleTapTakesItBack) {
    signIn();
    open();
    streaming();
    test::drainEvents();
    // The size at zoom 1, kept as the base for the enlarged width and for the return to normal.
    const QSize fitted = viewer->pictureBox()->size();
    // A phone that takes several fingers gets the pinch itself.
    ASSERT_TRUE(waitUntil([&] { return viewer->stream().link() && viewer->stream().link()->multiTouch(); }));
    touch([](auto& s) { s.press(0, QPoint(100, 300)).press(1, QPoint(200, 300)); });
    touch([](auto& s) { s.move(0, QPoint(50, 300)).move(1, QPoint(350, 300)); });
    touch([](auto& s) { s.release(0, QPoint(50, 300)).release(1, QPoint(350, 300)); });
    test::drainEvents();
    // The gesture went to the phone, so the viewer's own zoom has not moved.
    EXPECT_DOUBLE_EQ(viewer->zoom(), 1.0);

    // The very same finger movement now belongs to the viewer, which shows that the phone's
    // ability alone decides who gets the pinch.
    ViewerScreenProbe(*viewer).setMultiTouch(false);
    touch([](auto& s) { s.press(0, QPoint(100, 300)).press(1, QPoint(200, 300)); });
    touch([](auto& s) { s.move(0, QPoint(50, 300)).move(1, QPoint(350, 300)); });
    touch([](auto& s) { s.release(0, QPoint(50, 300)).release(1, QPoint(350, 300)); });
    test::drainEvents();
    // The fingers go from 100 apart to 300 apart, which would be a zoom of 3; the result stops at
    // the limit of 2.5.
    EXPECT_DOUBLE_EQ(viewer->zoom(), 2.5);
    EXPECT_EQ(zoomText(), QStringLiteral("250%"));
    // Larger than the area, centred on it, and clipped by it.
    const QRect box = viewer->pictureBox()->geometry();
    EXPECT_NEAR(box.width(), fitted.width() * 2.5, 1);
    // The fingers' midpoint moved from 150 to 200, but the enlarged picture stays centred on its
    // area.
    EXPECT_NEAR(box.center().x(), viewer->pictureArea()->rect().center().x(), 1);

    QWidget* layer = viewer->pictureBox()->layer();
    const QPoint middle = layer->rect().center();
    // Each statement sends its event as its temporary sequence ends, so the loop makes two
    // separate taps. No time passes on the test clock between them, which keeps them close enough
    // to be a double tap.
    for (int i = 0; i < 2; ++i) {
        QTest::touchEvent(layer, fingers()).press(0, middle);
        QTest::touchEvent(layer, fingers()).release(0, middle);
    }
    test::drainEvents();
    EXPECT_DOUBLE_EQ(viewer->zoom(), 1.0);
    EXPECT_TRUE(zoomText().isEmpty());
    EXPECT_EQ(viewer->pictureBox()->size(), fitted);

    // Just above 1: no label until the zoom passes 1.02.
    layer = viewer->pictureBox()->layer();
    touch([](auto& s) { s.press(0, QPoint(100, 300)).press(1, QPoint(200, 300)); });
    touch([](auto& s) { s.move(0, QPoint(99, 300)).move(1, QPoint(201, 300)); });
    touch([](auto& s) { s.release(0, QPoint(99, 300)).release(1, QPoint(201, 300)); });
    test::drainEvents();
    // From 100 apart to 102 apart is exactly 1.02. The label needs more than that, so the zoom is
    // in force but not announced.
    EXPECT_DOUBLE_EQ(viewer->zoom(), 1.02);
    EXPECT_TRUE(zoomText().isEmpty());
}

// ---- Back

TEST_F(ViewerChromeTest, BackOpensTheTrayAndThenLeavesKeepingTheLastScreen) {
    signIn();
    // An empty page lies under the viewer, giving leaving somewhere to go: depth 2 with the
    // viewer, 1 after it.
    navigator_ = new Navigator(new QWidget);
    window.layout()->addWidget(navigator_);
    window.resize(480, 900);
    window.show();
    viewer = new ViewerScreen(work);
    navigator_->push(viewer);
    streaming();
    // The new shape is kept 2 s later; leaving keeps the screen again, sooner than the 5 s gap.
    clock.advance(LastScreenKeeper::sizeSaveDelay);
    ASSERT_TRUE(waitUntil([&] { return state.phones().deviceOrNull(work)->lastScreenAt.has_value(); }));
    // Moves the clock so that a second keeping gets a different time from the first, while staying
    // well inside the 5 s gap.
    clock.advance(1s);
    const auto keptBefore = state.phones().deviceOrNull(work)->lastScreenAt;
    // The tray is closed, so the viewer refuses to be popped and uses this first back to open the
    // tray.
    EXPECT_FALSE(viewer->canLeave());
    navigator_->popForBack();
    test::drainEvents();
    ASSERT_TRUE(viewer);
    EXPECT_EQ(navigator_->depth(), 2);
    EXPECT_TRUE(viewer->trayOpen());
    ASSERT_TRUE(viewer->controlTray());

    // Counted open while it closes, too (Ctrl+K closes it).
    ReducedMotion::overrideForTests(false);
    QTest::keyClick(viewer, Qt::Key_K, Qt::ControlModifier);
    EXPECT_TRUE(viewer->trayOpen());
    EXPECT_TRUE(viewer->canLeave());
    navigator_->popForBack();
    ASSERT_TRUE(waitUntil([&] { return navigator_->depth() == 1; }));
    // A changed time proves that leaving kept the screen once more. The log is printed on failure
    // because the keeping happens out of sight.
    EXPECT_NE(state.phones().deviceOrNull(work)->lastScreenAt, keptBefore) << log.lines().join('\n').toStdString();
}

// ---- The tray

TEST_F(ViewerChromeTest, TheTrayOffersWhatThePhoneAllows) {
    struct Case {
        const char* name;
        QString id;
        bool share;
        QStringList tiles;
    };
    // The two rows differ in the proxy and renewal tiles, which a user gets for an own phone and
    // not for a borrowed one.
    const Case cases[] = {
        {"a phone shared with the user", lent, true, {"Screenshot", "File manager", "Install APK", "Switch", "Disconnect"}},
        {"an own phone", work, false, {"Screenshot", "File manager", "Install APK", "Proxy off", "Switch", "Renew", "Disconnect"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        standin().reset();
        // The share must exist before openDemo() signs in, or the phone list it loads would lack
        // this phone.
        if (c.share) standin().control("share", QJsonObject{{"id", c.id}, {"with", "demo@orvane.example"}});
        openDemo(ViewerChrome::inApp, {600, 900}, c.id);
        viewer->holdBack();
        test::drainEvents();
        ASSERT_TRUE(viewer->controlTray());
        // An own phone's proxy tile names its state once the tray's read has come back.
        if (!c.share) ASSERT_TRUE(waitUntil([&] { return viewer->actionSet().proxySwitch() && viewer->actionSet().proxySwitch()->loaded(); }));
        test::drainEvents();
        EXPECT_EQ(viewer->controlTray()->tileLabels(), c.tiles);
        delete viewer.data();
        state.setDemoMode(false);
        (void)test::run(state.signOutApp());
    }
}

TEST_F(ViewerChromeTest, DisconnectLeavesTheTrayOpenAndFilesCloseItFirst) {
    openDemo(ViewerChrome::inApp, {600, 900});
    viewer->holdBack();
    test::drainEvents();
    ASSERT_TRUE(viewer->controlTray());
    // One click does not disconnect: the tray stays and the tile, the last in the tray, is shown
    // in its danger look.
    click(test::findNamed(*viewer->controlTray(), QStringLiteral("Disconnect")));
    EXPECT_TRUE(viewer->trayOpen());
    EXPECT_EQ(viewer->controlTray()->tiles().last()->look().danger, true);

    click(test::findNamed(*viewer->controlTray(), QStringLiteral("File manager")));
    test::drainEvents();
    // The opposite order for files: the tray is gone by the time the side page is showing.
    EXPECT_FALSE(viewer->trayOpen());
    EXPECT_EQ(viewer->side(), ViewerSide::files);
}

TEST_F(ViewerChromeTest, TheTrayFadesThePictureAndHidesTheStatisticsUntilItHasClosed) {
    signIn();
    setPreferences([](Preferences& p) { p.showStats = true; });
    open();
    streaming();
    // The statistics must be visible to begin with, or their absence under the tray would prove
    // nothing.
    ASSERT_TRUE(viewer->statsBox() && viewer->statsBox()->isVisible());
    ReducedMotion::overrideForTests(false);
    viewer->holdBack();
    // Stops partway through the fade: the opacity lies strictly between the dimmed value and 1,
    // while the statistics have already gone. Another 200 ms brings it to its end.
    clock.advance(150ms);
    test::drainEvents();
    EXPECT_GT(viewer->pictureBox()->opacity(), ViewerScreen::trayDim);
    EXPECT_LT(viewer->pictureBox()->opacity(), 1.0);
    EXPECT_FALSE(viewer->statsBox()->isVisible());
    clock.advance(200ms);
    EXPECT_DOUBLE_EQ(viewer->pictureBox()->opacity(), ViewerScreen::trayDim);

    // A tap of a finger on the picture closes it.
    QWidget* catcher = nullptr;
    // The catcher has no accessor of its own, so it is found by the name it gives to screen
    // readers.
    for (QWidget* child : viewer->findChildren<QWidget*>()) {
        if (child->accessibleName() == u"Close the controls" && child->isVisible()) catcher = child;
    }
    ASSERT_TRUE(catcher);
    // The corner at 20, 20 is used so that the tap lands on the picture and not on the tray.
    QTest::mouseClick(catcher, Qt::LeftButton, {}, QPoint(20, 20));
    clock.advance(100ms);
    // The closing lasts between 100 and 250 ms. The tray still counts as open at 100; full opacity
    // and the statistics are checked once it has closed.
    EXPECT_TRUE(viewer->trayOpen());
    clock.advance(150ms);
    test::drainEvents();
    EXPECT_FALSE(viewer->trayOpen());
    EXPECT_DOUBLE_EQ(viewer->pictureBox()->opacity(), 1.0);
    EXPECT_TRUE(viewer->statsBox()->isVisible());
}

TEST_F(ViewerChromeTest, TurningTheCameraOffTellsTheGatewayTheUserStoppedIt) {
    signIn();
    open();
    streaming();
    // No camera was ever opened in this test: stop() tells the gateway even when there is no
    // capture to end.
    test::run(viewer->captures().stop(ViewerCaptures::Capture::camera));
    QList<QJsonObject> states;
    ASSERT_TRUE(waitUntil([&] {
        // The condition runs again on each poll and reads the whole record, so the list starts
        // empty or messages would be counted twice.
        states.clear();
        for (const QJsonValue& message : standin().control("gateway/inputs", std::nullopt).value("messages").toArray()) {
            if (message.toObject().value("type").toString() == u"camera_state") states.append(message.toObject().value("payload").toObject());
        }
        return !states.isEmpty();
    }));
    EXPECT_EQ(states.first().value("state").toString(), QStringLiteral("stopped"));
    EXPECT_EQ(states.first().value("reason").toString(), QStringLiteral("user"));
}

// ---- Orb and edge tab

TEST_F(ViewerChromeTest, TheOrbSnapsToTheNearerSideAndSavesOnlyWhatChanged) {
    openDemo(ViewerChrome::inApp, {600, 900});
    ControlOrb* orb = viewer->controlOrb();
    ASSERT_TRUE(orb);
    // Alignment coordinates: -1 and 1 are the edges and 0 is the middle. In this 600 by 900 viewer
    // one unit is 300 across and 450 down.
    EXPECT_EQ(viewer->orbAt(), QPointF(1, -0.1));
    // The disc keeps 20 from the right edge.
    EXPECT_EQ(viewer->width() - (orb->x() + orb->width() / 2 + ControlOrb::diameter / 2), ViewerScreen::orbPadding);

    // There and back: nothing saved.
    const int writes = preferenceWrites();
    // Far enough to be a drag and not a tap, but it ends where it began.
    drag(orb, {{-100, 0}, {100, 0}});
    EXPECT_EQ(viewer->orbAt(), QPointF(1, -0.1));
    EXPECT_EQ(preferenceWrites(), writes);

    // Ending exactly in the middle settles right, lower down: the offset is saved.
    drag(viewer->controlOrb(), {{-300, 0}, {0, 90}});
    EXPECT_EQ(viewer->orbAt(), QPointF(1, 0.1));
    ASSERT_TRUE(waitUntil([&] { return preferenceWrites() == writes + 1; }));
    EXPECT_DOUBLE_EQ(state.preferences().preferences().controlOffset(), 0.1);
    EXPECT_EQ(state.preferences().preferences().controlSide, ControlSide::right);

    // Far up and left: held at the edges while dragged, then settled left.
    std::optional<QPointF> during;
    ControlOrb* again = viewer->controlOrb();
    QPointF at = again->mapToGlobal(QPointF(again->rect().center()));
    // Written out rather than using drag(), because the position has to be read between the move
    // and the release.
    const auto send = [&](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons) {
        const QPointF local = again->mapFromGlobal(at);
        QMouseEvent event(type, local, local, at, button, buttons, {});
        QCoreApplication::sendEvent(again, &event);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
    at += QPointF(-2000, -3000);
    send(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton);
    during = viewer->orbAlignment();
    EXPECT_DOUBLE_EQ(again->opacity(), 1.0);
    send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
    ASSERT_TRUE(during);
    // Sideways the orb may reach the very edge, but upwards it is held at -0.85, short of the top.
    EXPECT_EQ(*during, QPointF(-1, -0.85));
    ASSERT_TRUE(waitUntil([&] { return state.preferences().preferences().controlSide == ControlSide::left; }));
    // The limit reached during the drag is also what is saved, not the distance the pointer
    // travelled.
    EXPECT_DOUBLE_EQ(state.preferences().preferences().controlOffset(), -0.85);
}

TEST_F(ViewerChromeTest, TheEdgeTabFlipsWhenPulledFarEnoughAndSpringsBack) {
    openDemo(ViewerChrome::inApp, {600, 900});
    setPreferences([](Preferences& p) {
        p.controlStyle = ControlStyle::edgeTab;
        p.controlSide = ControlSide::left;
    });
    // With reduced motion the tab would not be seen springing back, and there would be no stretch
    // left to measure after a release.
    ReducedMotion::overrideForTests(false);
    ASSERT_TRUE(viewer->edgeTab());
    EXPECT_EQ(viewer->tabSide(), ControlSide::left);
    EXPECT_EQ(viewer->edgeTab()->x(), 0);

    // Half the width, released: it springs back from 0.5 and stays.
    drag(viewer->edgeTab(), {{30, 0}, {270, 0}});
    EXPECT_EQ(viewer->tabSide(), ControlSide::left);
    EXPECT_NEAR(viewer->tabStretch(), 0.5, 1e-9);
    // One frame past the settling time, so that the last step of the animation has run.
    clock.advance(ViewerScreen::tabSettleTime + ClockRun::frame);
    EXPECT_DOUBLE_EQ(viewer->tabStretch(), 0);

    // 60 %: flips to the right, saves the side and springs back from 0.5.
    drag(viewer->edgeTab(), {{30, 0}, {330, 0}});
    EXPECT_EQ(viewer->tabSide(), ControlSide::right);
    EXPECT_NEAR(viewer->tabStretch(), 0.5, 1e-9);
    ASSERT_TRUE(waitUntil([&] { return state.preferences().preferences().controlSide == ControlSide::right; }));
    clock.advance(ViewerScreen::tabSettleTime + ClockRun::frame);
    EXPECT_EQ(viewer->edgeTab()->geometry().right(), viewer->width() - 1);

    // Pulled outwards from the right edge it gains nothing.
    ControlHandle* tab = viewer->edgeTab();
    QPointF at = tab->mapToGlobal(QPointF(tab->rect().center()));
    const auto send = [&](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons) {
        const QPointF local = tab->mapFromGlobal(at);
        QMouseEvent event(type, local, local, at, button, buttons, {});
        QCoreApplication::sendEvent(tab, &event);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
    // Away from the picture. Only a pull inwards counts, so the value stays at 0 rather than going
    // negative.
    at += QPointF(200, 0);
    send(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(viewer->tabPull(), 0);
    send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
}

TEST_F(ViewerChromeTest, TheHandleNamesTheConnectionAndATapOpensTheTray) {
    openDemo(ViewerChrome::inApp, {600, 900});
    // The spoken name carries both the quality and the delay, so finding it checks the demo's
    // starting values of both.
    QWidget* orb = test::findNamed(*viewer, QStringLiteral("Phone controls. Connection excellent, 24 milliseconds"));
    ASSERT_TRUE(orb);
    // The demo's latency moves on; the label follows it.
    for (int tick = 0; tick < 3; ++tick) {
        clock.advance(ViewerScreen::demoPingPeriod);
        // Compared with a label built from the viewer's current values, so the test does not
        // depend on the demo's sequence of delays.
        EXPECT_TRUE(test::findNamed(*viewer, ControlHandle::label(viewer->connectionQuality(), viewer->pillMs(), false)))
            << viewer->pillMs();
    }
    // The orb found at the start is clicked again here, so a new label must change the existing
    // widget and not replace it.
    click(orb);
    test::drainEvents();
    EXPECT_TRUE(viewer->trayOpen());
    EXPECT_FALSE(viewer->controlOrb());
    EXPECT_TRUE(viewer->controlTray());
    // While connecting, the quality and delay passed in are left out of the label.
    EXPECT_EQ(ControlHandle::label(ConnectionQuality::good, 90, true), QStringLiteral("Phone controls. Connecting"));
}

TEST_F(ViewerChromeTest, HomeAndRecentsReachThePhone) {
    signIn();
    open();
    // Before the stream is up the handle already exists and says that it is connecting.
    EXPECT_TRUE(test::findNamed(*viewer, QStringLiteral("Phone controls. Connecting")));
    streaming();
    click(test::findNamed(*viewer, QStringLiteral("Home")));
    click(test::findNamed(*viewer, QStringLiteral("Recents")));
    // Input reaches the phone in order: once this key is there, every press before it is too.
    const QString last = QStringLiteral("last");
    ViewerScreenProbe(*viewer).send(StreamInput::key(last));
    QStringList keys;
    ASSERT_TRUE(waitUntil([&] {
        // Built apart: asking the stand-in turns the event loop, which may ask again meanwhile.
        QStringList found;
        for (const QJsonValue& text : standin().control("gateway/inputs", std::nullopt).value("inputs").toArray()) {
            const QJsonObject body = QJsonDocument::fromJson(text.toString().toUtf8()).object();
            if (body.value("type").toString() == u"key") found.append(body.value("key").toString());
        }
        keys = found;
        return keys.contains(last);
    }));
    // Each press went out once.
    EXPECT_EQ(keys, QStringList({"home", "app_switch", last}));
}

// ---- Checks through the whole viewer

TEST_F(ViewerChromeTest, HoldingControlShowsTheNavigationKeysShortcuts) {
    openDemo(ViewerChrome::inApp, {899, 800});
    viewer->setFocus();
    const auto badges = [&] {
        QStringList texts;
        for (const KeyHint* hint : viewer->navKeys()->hints()) {
            // A hint has its text at all times; the badge may not exist yet or may be hidden, and
            // both count as not shown.
            if (hint->badge() && hint->badge()->isVisible()) texts.append(hint->badge()->text());
        }
        return texts;
    };
    EXPECT_TRUE(badges().isEmpty());
    QTest::keyPress(viewer, Qt::Key_Control);
    // The badges wait for Ctrl to be held a while, so that an ordinary shortcut does not flash
    // them. Letting go needs no wait.
    clock.advance(ControlHints::holdDelay);
    test::drainEvents();
    EXPECT_EQ(badges(), QStringList({"B", "H", "Tab"}));
    QTest::keyRelease(viewer, Qt::Key_Control);
    test::drainEvents();
    EXPECT_TRUE(badges().isEmpty());
}

// A phone window has no tray: Ctrl+K does nothing there, the first Esc says how to leave and
// the second leaves.
TEST_F(ViewerChromeTest, APhoneWindowLeavesOnTheSecondEscAndIgnoresTheControlsKey) {
    signIn();
    state.setDemoMode(true);
    bool closed = false;
    // The callback takes the place of closing a real window, so leaving can be seen as a flag.
    viewer = new ViewerScreen(work, ViewerChrome::window, [&] { closed = true; });
    navigator_ = new Navigator(viewer);
    window.layout()->addWidget(navigator_);
    window.resize(376, 735);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return viewer->demo(); }));
    test::drainEvents();
    const auto toastText = [] {
        auto* card = qobject_cast<ToastCard*>(Toast::current());
        return card ? card->message() : QString();
    };

    QTest::keyClick(viewer, Qt::Key_K, Qt::ControlModifier);
    test::drainEvents();
    EXPECT_FALSE(viewer->trayOpen());
    EXPECT_FALSE(viewer->controlTray());

    // The first Esc must only show the toast. Checking the flag between the two presses separates
    // asking from leaving.
    QTest::keyClick(viewer, Qt::Key_Escape);
    test::drainEvents();
    EXPECT_EQ(toastText(), ViewerScreen::escAgainText);
    EXPECT_FALSE(closed);
    QTest::keyClick(viewer, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return closed; }));
}

TEST_F(ViewerChromeTest, AnOwnPhoneOnAOnePhoneAccountOffersRenewAndNoSwitch) {
    // signIn() returns something only when it fails, hence ASSERT_FALSE. This account owns the
    // phone that the other tests see as a borrowed one.
    ASSERT_FALSE(test::run(state.signInArea().signIn(QStringLiteral("other@orvane.example"), QStringLiteral("demo-password"))));
    ASSERT_TRUE(waitUntil([&] { return state.devicesLoaded() && state.phones().deviceOrNull(lent); }));
    ASSERT_EQ(state.phones().devices().size(), 1);
    test::run(state.preferences().markViewerTourSeen());
    open(lent);
    streaming();
    viewer->holdBack();
    test::drainEvents();
    ASSERT_TRUE(viewer->controlTray());
    // The tray reads the phone's proxy as it opens; its tile names the state once read.
    ASSERT_TRUE(waitUntil([&] { return viewer->actionSet().proxySwitch() && viewer->actionSet().proxySwitch()->loaded(); }));
    test::drainEvents();
    QStringList tiles = viewer->controlTray()->tileLabels();
    // The phone's sound may or may not have come in by now, so its tile is taken out before the
    // fixed list is compared. The steps below deal with it once it is sure to be there.
    tiles.removeIf([](const QString& label) { return label.startsWith(u"Sound"); });
    EXPECT_EQ(tiles, QStringList({"Screenshot", "File manager", "Install APK", "Proxy off", "Renew", "Disconnect"}));

    // With the phone's sound in, its tile switches it and leaves the tray open.
    ASSERT_TRUE(waitUntil([&] { return viewer->audioReady(); }, 30s));
    test::drainEvents();
    ASSERT_TRUE(viewer->controlTray());
    QWidget* sound = test::findNamed(*viewer->controlTray(), QStringLiteral("Sound on"));
    ASSERT_TRUE(sound);
    // The tile is named for the present state, so a click on "Sound on" has to leave one called
    // "Sound off".
    click(sound);
    test::drainEvents();
    EXPECT_TRUE(viewer->trayOpen());
    ASSERT_TRUE(viewer->controlTray());
    EXPECT_TRUE(viewer->controlTray()->tileLabels().contains(QStringLiteral("Sound off")));
}

// ---- Drags that end without a release, and where a handle takes a press

TEST_F(ViewerChromeTest, AHandleHiddenMidDragEndsItsDrag) {
    openDemo(ViewerChrome::inApp, {600, 900});
    ReducedMotion::overrideForTests(false);
    // Like drag() but without the release. The position is passed by reference so that it follows
    // the moves.
    const auto press = [](QWidget* handle, QPointF& at, QList<QPointF> moves) {
        const auto send = [&](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons) {
            const QPointF local = handle->mapFromGlobal(at);
            QMouseEvent event(type, local, local, at, button, buttons, {});
            QCoreApplication::sendEvent(handle, &event);
        };
        send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
        for (const QPointF& move : moves) {
            at += move;
            send(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton);
        }
    };

    // The orb, dragged left and down, is hidden by the tray: it settles and is saved.
    QPointer<ControlOrb> orb = viewer->controlOrb();
    ASSERT_TRUE(orb);
    QPointF at = orb->mapToGlobal(QPointF(orb->rect().center()));
    press(orb, at, {{-30, 0}, {-200, 45}});
    ASSERT_TRUE(orb->dragging());
    QTest::keyClick(viewer, Qt::Key_K, Qt::ControlModifier);
    test::drainEvents();
    EXPECT_FALSE(orb->isVisible());
    EXPECT_FALSE(orb->dragging());
    // 230 left of 300 gives an x of about 0.23, still the right half, so it settles at 1. 45 down
    // is 45 / 450 = 0.1, which takes y from -0.1 to 0.
    EXPECT_EQ(viewer->orbAt(), QPointF(1, 0));
    ASSERT_TRUE(waitUntil([&] { return state.preferences().preferences().controlOffset() == 0; }));
    QTest::keyClick(viewer, Qt::Key_K, Qt::ControlModifier);
    // Closes the tray completely before the style changes, since no handle is shown while the tray
    // is up.
    clock.advance(ViewerScreen::trayCloseTime + 50ms);
    test::drainEvents();

    // The tab, pulled inwards, relaxes when the tray hides it.
    setPreferences([](Preferences& p) { p.controlStyle = ControlStyle::edgeTab; });
    QPointer<EdgeTab> tab = viewer->edgeTab();
    ASSERT_TRUE(tab);
    at = tab->mapToGlobal(QPointF(tab->rect().center()));
    press(tab, at, {{-30, 0}, {-150, 0}});
    ASSERT_TRUE(tab->dragging());
    EXPECT_GT(viewer->tabPull(), 0);
    QTest::keyClick(viewer, Qt::Key_K, Qt::ControlModifier);
    test::drainEvents();
    EXPECT_FALSE(tab->dragging());
    // The pull belongs to the pointer and drops to 0 at once. What it had reached lives on as the
    // stretch, which then eases back on the clock.
    EXPECT_DOUBLE_EQ(viewer->tabPull(), 0);
    EXPECT_GT(viewer->tabStretch(), 0);
    clock.advance(ViewerScreen::tabSettleTime + ClockRun::frame);
    EXPECT_DOUBLE_EQ(viewer->tabStretch(), 0);
}

TEST_F(ViewerChromeTest, ASecondDragBackToWhereTheFirstEndedSavesNothing) {
    openDemo(ViewerChrome::inApp, {600, 900});
    const int writes = preferenceWrites();
    // 37 of 450: an offset with more digits than the preferences keep.
    drag(viewer->controlOrb(), {{0, -30}, {0, 67}});
    ASSERT_TRUE(waitUntil([&] { return preferenceWrites() == writes + 1; }));
    // The viewer takes over the rounded value that was saved. Had it kept the exact one, the next
    // drag would end on a position that differs from the preference and be saved again for
    // nothing.
    EXPECT_DOUBLE_EQ(viewer->orbAt().y(), state.preferences().preferences().controlOffset());
    drag(viewer->controlOrb(), {{-100, 0}, {100, 0}});
    // Leaves room for a delayed save, so that the unchanged count means none was coming.
    clock.advance(1s);
    test::drainEvents();
    EXPECT_EQ(preferenceWrites(), writes + 1);
}

// A press on a handle's glow is the picture's; on the handle itself it is the handle's. The
// tab stretches about its middle.
TEST_F(ViewerChromeTest, TheGlowAroundAHandleLeavesPressesToThePicture) {
    openDemo(ViewerChrome::inApp, {600, 900});
    QObject* reached = nullptr;
    // An application-wide filter that notes the first object besides the handle to get the press.
    // The handle is skipped because the test click is delivered to it first in any case; the
    // question is whom it passes the press to. Returning false lets the event carry on as usual.
    struct Watch : QObject {
        QObject** reached;
        QWidget* handle;
        Watch(QObject** r, QWidget* h) : reached(r), handle(h) {}
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::MouseButtonPress && watched != handle && !*reached) *reached = watched;
            return false;
        }
    };
    const auto pressAt = [&](QWidget* handle, QPoint local) {
        // Cleared before each click, or the filter would keep the object found by the previous
        // one.
        reached = nullptr;
        Watch watch(&reached, handle);
        qApp->installEventFilter(&watch);
        QTest::mouseClick(handle, Qt::LeftButton, {}, local);
        qApp->removeEventFilter(&watch);
        test::drainEvents();
    };
    ControlOrb* orb = viewer->controlOrb();
    ASSERT_TRUE(orb);
    // The corner of the orb's square widget, outside its round disc.
    pressAt(orb, QPoint(3, 3));
    EXPECT_FALSE(viewer->trayOpen());
    auto* widget = qobject_cast<QWidget*>(reached);
    ASSERT_TRUE(widget);
    // The press may land on the picture area itself or on something inside it; both mean that the
    // handle let it through.
    EXPECT_TRUE(widget == viewer->pictureArea() || viewer->pictureArea()->isAncestorOf(widget)) << widget->metaObject()->className();

    setPreferences([](Preferences& p) {
        p.controlStyle = ControlStyle::edgeTab;
        p.controlSide = ControlSide::left;
    });
    EdgeTab* tab = viewer->edgeTab();
    ASSERT_TRUE(tab);
    // Past the tab's own width is glow.
    pressAt(tab, QPoint(EdgeTab::tabWidth + EdgeTab::glow / 2, tab->height() / 2));
    EXPECT_FALSE(viewer->trayOpen());
    widget = qobject_cast<QWidget*>(reached);
    ASSERT_TRUE(widget);
    EXPECT_TRUE(widget == viewer->pictureArea() || viewer->pictureArea()->isAncestorOf(widget)) << widget->metaObject()->className();

    const int middle = tab->geometry().center().y();
    QPointF at = tab->mapToGlobal(QPointF(tab->rect().center()));
    const auto send = [&](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons) {
        const QPointF local = tab->mapFromGlobal(at);
        QMouseEvent event(type, local, local, at, button, buttons, {});
        QCoreApplication::sendEvent(tab, &event);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
    at += QPointF(150, 0);
    send(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton);
    // 150 of 600 is a pull of 0.25, enough to change the tab's size visibly while its middle stays
    // at the same height.
    EXPECT_GT(tab->stretch(), 0.2);
    EXPECT_NEAR(tab->geometry().center().y(), middle, 1);
    send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);

    // The counterpart to the presses on the glow: inside the tab's own width the click is the
    // handle's and opens the tray.
    pressAt(tab, QPoint(EdgeTab::tabWidth / 2, tab->height() / 2));
    EXPECT_TRUE(viewer->trayOpen());
}

TEST_F(ViewerChromeTest, TheDemoPictureDimsUnderTheTrayAndTheCardCastsItsShadow) {
    openDemo(ViewerChrome::inApp, {600, 900});
    // Exactly one is expected, so the opacity read below is that of the picture on show and not of
    // a leftover copy.
    const QList<MockAndroidHome*> homes = viewer->findChildren<MockAndroidHome*>();
    ASSERT_EQ(homes.size(), 1);
    EXPECT_DOUBLE_EQ(homes.first()->opacity(), 1.0);
    viewer->holdBack();
    test::drainEvents();
    EXPECT_DOUBLE_EQ(homes.first()->opacity(), ViewerScreen::trayDim);
    ASSERT_TRUE(viewer->controlTray());
    bool shadow = false;
    // Searched from the window, since the shadow need not be a child of the viewer, and tied to
    // the tray by its target because other halos may exist.
    for (const Halo* halo : window.findChildren<Halo*>()) shadow = shadow || (halo->target() == viewer->controlTray() && halo->isVisible());
    EXPECT_TRUE(shadow);
    QTest::keyClick(viewer, Qt::Key_K, Qt::ControlModifier);
    test::drainEvents();
    EXPECT_DOUBLE_EQ(homes.first()->opacity(), 1.0);
}

}  // namespace
