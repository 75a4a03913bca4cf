#include "viewer/viewer_screen.h"
#include "state/preferences_area.h"

#include "viewer_screen_probe.h"

#include "phones/device_settings.h"
#include "state/phones_area.h"
#include "state/sign_in_area.h"
#include "stream/stream_input.h"
#include "stream/webrtc_environment.h"
#include "stream/webrtc_session.h"
#include "theme/reduced_motion.h"
#include "viewer/control_tray.h"
#include "viewer/device_keyboard_field.h"
#include "viewer/nav_keys.h"
#include "viewer/paste_plan.h"
#include "viewer/picture_box.h"
#include "viewer/viewer_side_panel.h"
#include "widgets/haptics.h"
#include "widgets/navigator.h"
#include "widgets/toast.h"
#include "widgets/toast_card.h"

#include "support/accessible.h"
#include "support/log_capture.h"
#include "support/scoped_window_fixture.h"

#include <QClipboard>
#include <QHBoxLayout>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QJsonArray>
#include <QLayout>
#include <QLineEdit>
#include <QTest>

using namespace std::chrono_literals;
using test::run;
using test::waitUntil;

namespace {

const QString typedPhone = QStringLiteral("ph-1001");

// A viewer pushed over a first page of the window's navigator, so that leaving it pops it.
class ViewerInputTest : public test::ScopedWindowTest {
protected:
    void SetUp() override {
        ScopedWindowTest::SetUp();
        ReducedMotion::overrideForTests(true);
        ViewerScreen::forgetGatewaysForTests();
        // The result of signIn() counts as true on failure, hence ASSERT_FALSE.
        ASSERT_FALSE(run(state.signInArea().signIn(QStringLiteral("demo@orvane.example"), QStringLiteral("demo-password"))));
        ASSERT_TRUE(waitUntil([&] { return state.devicesLoaded() && state.phones().deviceOrNull(typedPhone); }));
        // The getting-started tour would take the keys; these tests start past it.
        run(state.preferences().markViewerTourSeen());
        // The clipboard outlives a single test: text left by an earlier one would be pasted in the
        // test that expects an empty clipboard.
        QGuiApplication::clipboard()->clear();
    }
    void TearDown() override {
        Toast::dismiss();
        // A test may have deleted the navigator already. The QPointer is null then, and deleting
        // null does nothing.
        delete navigator.data();
        test::drainEvents();
        // Sessions of the closed viewer may still be opening or retiring. Moving the clock past
        // both limits together lets the two counts below reach zero before the base class tears
        // down.
        clock.advance(WebRtcSession::openingLimit + WebRtcSession::retireAfter);
        EXPECT_TRUE(waitUntil([&] { return state.webRtc().retiring() == 0 && state.webRtc().closing() == 0; }));
        ReducedMotion::overrideForTests(std::nullopt);
        ScopedWindowTest::TearDown();
    }

    // The demo opens no stream: what is under test is what the keys do.
    ViewerScreen& open(bool demo = true) {
        state.setDemoMode(demo);
        // The plain widget is the first page, so the depth is 1 before the viewer is pushed, 2
        // with it and 1 again after leaving.
        navigator = new Navigator(new QWidget);
        return openOn(navigator, {900, 700});
    }
    // The viewer pushed on `pane`, a navigator inside the window's root navigator, or that one.
    ViewerScreen& openOn(Navigator* pane, QSize size) {
        // Always the root navigator, even when the viewer goes on `pane`, which then sits inside
        // one of its pages.
        window.layout()->addWidget(navigator);
        window.resize(size);
        // Shown and activated before the push, because a widget has the keyboard focus only in an
        // active window. The result of the activation wait is ignored; the focus check after the
        // push is what counts.
        window.show();
        window.activateWindow();
        (void)QTest::qWaitForWindowActive(&window);
        viewer = new ViewerScreen(typedPhone);
        pane->push(viewer);
        EXPECT_TRUE(waitUntil([&] { return viewer->isVisible() && viewer->hasFocus(); }));
        test::drainEvents();
        return *viewer;
    }
    void streaming() {
        // A failed ASSERT returns from this helper only. The calling test is marked as failed but
        // runs on.
        ASSERT_TRUE(waitUntil([&] { return viewer->pictureShown(); }, 30s)) << log.lines().join('\n').toStdString();
    }
    // Goes to the widget that has the focus, as a real key would, or to the viewer when none has
    // it. With `text` the event carries exactly those characters, which a character such as é
    // needs; without it QTest derives the text from the key.
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : viewer.data();
        if (text.isEmpty()) QTest::keyClick(target, key, modifiers);
        else QTest::sendKeyEvent(QTest::KeyAction::Click, target, key, text, modifiers);
        test::drainEvents();
    }
    // The viewer streaming from the test phone: what is under test is what reaches the phone.
    ViewerScreen& openStreaming() {
        open(false);
        streaming();
        return *viewer;
    }
    // What reached the test phone's input channel so far, as "type key-or-text" lines. Input
    // arrives in order, so a key sent after everything else marks when all of it is there.
    QStringList inputs() {
        // A new number each time, so that the mark of an earlier call cannot end the wait. The
        // first call sends the key "mark-1", which the phone reports as "key mark-1"; mid(4) cuts
        // the leading "key ".
        ++marks_;
        const QString mark = QStringLiteral("key mark-%1").arg(marks_);
        ViewerScreenProbe(*viewer).send(StreamInput::key(mark.mid(4)));
        QStringList lines;
        EXPECT_TRUE(waitUntil([&] {
            lines = phoneInputs();
            return lines.contains(mark);
        })) << lines.join(", ").toStdString();
        // Marks of earlier calls are still in the list, so they are all removed. What is left is
        // cumulative: inputs from before the previous call are returned again.
        lines.removeIf([](const QString& line) { return line.startsWith(QStringLiteral("key mark-")); });
        return lines;
    }
    static QString toastText() {
        // Empty both when no toast is up and when the current one is not a ToastCard, so tests
        // that expect no toast ask Toast::current() instead.
        auto* card = qobject_cast<ToastCard*>(Toast::current());
        return card ? card->message() : QString();
    }
    // What the test phone got on its "input" channel, as "type key-or-text" lines (touches as
    // "touch_down x y").
    QStringList phoneInputs() {
        QStringList lines;
        for (const QJsonValue& text : standin().control("gateway/inputs", std::nullopt).value("inputs").toArray()) {
            const QJsonObject body = QJsonDocument::fromJson(text.toString().toUtf8()).object();
            const QString type = body.value("type").toString();
            // Touch positions are cut to two decimals, so 0.2494 reads "0.25" and the rounding of
            // a click to whole pixels rarely shows. In the other branch a type without text or
            // key, such as rotate, would end in a space; trimmed() removes it.
            if (type.startsWith(QStringLiteral("touch_")))
                lines.append(QStringLiteral("%1 %2 %3").arg(type).arg(body.value("x").toDouble(), 0, 'f', 2).arg(body.value("y").toDouble(), 0, 'f', 2));
            else lines.append((type + u' ' + body.value(type == u"text" ? "text" : "key").toString()).trimmed());
        }
        return lines;
    }
    // The gateway messages of one type the viewers sent, their payloads.
    QList<QJsonObject> sent(const QString& type) {
        // Reads the gateway's messages, not the input channel. Nothing here clears them, so a test
        // that connects twice sees the messages of both connections.
        QList<QJsonObject> found;
        for (const QJsonValue& message : standin().control("gateway/inputs", std::nullopt).value("messages").toArray()) {
            if (message.toObject().value("type").toString() == type) found.append(message.toObject().value("payload").toObject());
        }
        return found;
    }

    test::LogCapture log;
    int marks_ = 0;
    // Both pointers turn null when their widget is deleted, as the viewer may be by leaving it, so
    // teardown and later rounds never touch a dead widget through them.
    QPointer<Navigator> navigator;
    QPointer<ViewerScreen> viewer;
};

// ---- Keys

TEST_F(ViewerInputTest, EscOpensTheTrayAndSaysSoThenASecondEscLeaves) {
    open();
    ASSERT_EQ(navigator->depth(), 2);
    key(Qt::Key_Escape);
    EXPECT_TRUE(viewer->trayOpen());
    EXPECT_EQ(toastText(), ViewerScreen::escAgainText);
    EXPECT_EQ(navigator->depth(), 2);
    key(Qt::Key_Escape);
    // The page need not be gone when key() returns, so the depth is waited for.
    EXPECT_TRUE(waitUntil([&] { return navigator->depth() == 1; }));
}

// The hint is about the viewer: sized to its words and over the viewer's picture, never across
// the sidebar beside it, the panel at its right, the navigation keys or the tray.
TEST_F(ViewerInputTest, TheEscHintIsSizedToItsTextAndLiesOverTheViewerOnly) {
    struct Case {
        const char* name;
        QSize window;
        bool tray;
    };
    // The sidebar takes 264 of the window's width, which leaves the pane at most 1096 in the first
    // case and 536 in the second. The narrow one is where Esc must bring up a control tray; in the
    // wide one controlTray() stays null.
    const Case cases[] = {{"wide, beside a sidebar", {1360, 900}, false}, {"compact, over the tray", {800, 900}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state.setDemoMode(true);
        // The shell's shape: a root navigator over the window, its page a sidebar and a pane.
        auto* page = new QWidget;
        auto* row = new QHBoxLayout(page);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        auto* sidebar = new QWidget;
        sidebar->setFixedWidth(264);
        row->addWidget(sidebar);
        auto* pane = new Navigator(new QWidget);
        row->addWidget(pane, 1);
        // openOn() and TearDown() work on `navigator`, so it has to be the outer one, not the pane
        // the viewer is pushed on.
        navigator = new Navigator(page);
        openOn(pane, c.window);
        ASSERT_TRUE(viewer->hasFocus());

        key(Qt::Key_Escape);
        ASSERT_EQ(toastText(), ViewerScreen::escAgainText);
        auto* card = qobject_cast<ToastCard*>(Toast::current());
        // The card and the viewer each measure in their own coordinates. Both rectangles are moved
        // into the window's before they are compared.
        const QRect hint = card->cardRect().translated(card->mapTo(&window, QPoint()));
        const QRect over = viewer->freeArea().translated(viewer->mapTo(&window, QPoint()));
        EXPECT_TRUE(over.contains(hint)) << hint.x() << ',' << hint.y() << ' ' << hint.width() << 'x' << hint.height();
        EXPECT_FALSE(hint.intersects(sidebar->geometry()));
        // One pixel of slack, because centring an odd width in an even one cannot come out exact
        // in whole pixels.
        EXPECT_NEAR(hint.center().x(), over.center().x(), 1);
        // As wide as the badge, the words and the padding: far narrower than the viewer.
        EXPECT_LT(hint.width(), over.width() / 2);
        EXPECT_LE(hint.width(), style::Toast::standard().maxWidth);
        const auto* keys = viewer->navKeys();
        EXPECT_LT(hint.bottom(), keys->mapTo(&window, QPoint()).y());
        ASSERT_EQ(viewer->controlTray() != nullptr, c.tray);
        if (ControlTray* tray = viewer->controlTray()) {
            // Worked out from the viewer's height, the margin and the tray's height, so the check
            // does not depend on where the tray is drawn at this moment.
            const int trayTop = viewer->mapTo(&window, QPoint(0, viewer->height() - ViewerScreen::trayMargin - tray->height())).y();
            EXPECT_LT(hint.bottom(), trayTop);
        }
        // The side panel coming in moves it to what is left, or over the viewer when too little is.
        viewer->openFiles();
        test::drainEvents();
        const QRect moved = card->cardRect().translated(card->mapTo(&window, QPoint()));
        const QRect left = viewer->freeArea().width() >= ViewerScreen::leastHintWidth ? viewer->freeArea() : viewer->rect();
        EXPECT_TRUE(left.translated(viewer->mapTo(&window, QPoint())).contains(moved));
        // The hint may move but not change its size: the panel takes room from the viewer, not
        // from the words.
        EXPECT_EQ(moved.width(), hint.width());
        EXPECT_FALSE(moved.intersects(sidebar->geometry()));
        // Each round builds its own navigator and removes it here. The toast goes first, or the
        // next round could find the old card as the current one.
        Toast::dismiss();
        delete navigator.data();
        test::drainEvents();
    }
}

// Every Esc after the first leave waits for it: the page under the viewer stays.
TEST_F(ViewerInputTest, EscPressedOverAndOverLeavesOnlyTheViewer) {
    state.setDemoMode(true);
    navigator = new Navigator(new QWidget);
    // A page between the first one and the viewer gives a surplus leave something to pop: the
    // depth would then fall to 1 instead of 2.
    navigator->push(new QWidget);
    window.layout()->addWidget(navigator);
    window.resize(900, 700);
    window.show();
    window.activateWindow();
    (void)QTest::qWaitForWindowActive(&window);
    viewer = new ViewerScreen(typedPhone);
    navigator->push(viewer);
    ASSERT_TRUE(waitUntil([&] { return viewer->isVisible() && viewer->hasFocus(); }));
    ASSERT_EQ(navigator->depth(), 3);
    key(Qt::Key_Escape);
    ASSERT_TRUE(viewer->trayOpen());
    key(Qt::Key_Escape);
    key(Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return navigator->depth() == 2; }));
    // Gives a leave that is still waiting on the clock the time to happen before the depth is
    // checked again.
    clock.advance(5s);
    test::drainEvents();
    EXPECT_EQ(navigator->depth(), 2);
}

// A held Esc opens the tray but its repeats never leave.
TEST_F(ViewerInputTest, AHeldEscNeverLeaves) {
    open();
    // Sent by hand because a key click adds a release after the press. Here the key stays down:
    // one plain press, then events whose last argument marks them as auto-repeat.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(viewer.data(), &press);
    ASSERT_TRUE(viewer->trayOpen());
    for (int i = 0; i < 3; ++i) {
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(viewer.data(), &repeat);
    }
    clock.advance(5s);
    test::drainEvents();
    EXPECT_EQ(navigator->depth(), 2);
}

TEST_F(ViewerInputTest, DuringTheTourEscFinishesItSilentlyAndTypedKeysStayHere) {
    openStreaming();
    // SetUp marked the tour as seen, so it does not start by itself and is switched on through the
    // probe.
    ViewerScreenProbe(*viewer).setTouring(true);
    key(Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    key(Qt::Key_Return);
    EXPECT_TRUE(inputs().isEmpty()) << inputs().join(", ").toStdString();
    key(Qt::Key_Escape);
    EXPECT_FALSE(viewer->touring());
    EXPECT_FALSE(viewer->trayOpen());
    EXPECT_EQ(Toast::current(), nullptr);
    EXPECT_EQ(navigator->depth(), 2);
    key(Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    // The list covers the whole test, so a single "text a" also proves that the "a" typed during
    // the tour was not kept back and sent later.
    EXPECT_EQ(inputs(), QStringList({"text a"}));
}

TEST_F(ViewerInputTest, KeysGoToTheSidePanelWhileItHasFocusAndAPressOnThePictureTakesThemBack) {
    openStreaming();
    viewer->openFiles();
    ASSERT_TRUE(viewer->sideFocus()->isVisible());
    // A field of the page the panel shows.
    auto* field = new QLineEdit(viewer->sideFocus());
    field->setGeometry(40, 80, 200, 40);
    field->show();
    field->setFocus();
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    key(Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    // Qt hands a key the focused widget does not use on to its parents. The tray check below
    // proves that this Esc is not taken for one meant for the viewer.
    key(Qt::Key_Escape);
    EXPECT_EQ(field->text(), QStringLiteral("x"));
    EXPECT_FALSE(viewer->trayOpen());
    EXPECT_TRUE(inputs().isEmpty()) << inputs().join(", ").toStdString();

    QTest::mouseClick(viewer, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_TRUE(viewer->hasFocus());
    key(Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    EXPECT_EQ(inputs(), QStringList({"text x"}));
}

TEST_F(ViewerInputTest, EscapeOnASidePageKeepsThePanelOpenTheTrayClosedAndSendsNothing) {
    openStreaming();
    viewer->toggleSide(ViewerSide::settings);
    ViewerSidePanel* side = viewer->sidePanel();
    ASSERT_TRUE(side->isVisible());
    ASSERT_TRUE(test::findNamed(*side, DeviceSettingsScreen::closeLabel));
    EXPECT_TRUE(viewer->hasFocus());   // opening leaves the keys with the phone
    // On the page's heading, clear of its rows.
    QTest::mouseClick(side, Qt::LeftButton, {}, QPoint(side->width() / 2, 30));
    // The click may give the focus to the panel or to a widget inside it; either will do, as key()
    // sends the next key to whichever has it.
    ASSERT_TRUE(waitUntil([&] { return side->hasFocus() || side->isAncestorOf(QApplication::focusWidget()); }));

    key(Qt::Key_Escape);
    EXPECT_EQ(viewer->side(), ViewerSide::settings);
    EXPECT_FALSE(viewer->trayOpen());
    EXPECT_EQ(navigator->depth(), 2);
    EXPECT_TRUE(inputs().isEmpty()) << inputs().join(", ").toStdString();
}

TEST_F(ViewerInputTest, TabAndShiftTabGoToThePhoneAndFocusStays) {
    openStreaming();
    // Qt would normally use Tab and Backtab to move the focus, so the viewer has to take them
    // first. Both reach the phone as the same key, without the Shift.
    key(Qt::Key_Tab);
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(inputs(), QStringList({"key tab", "key tab"}));
    EXPECT_TRUE(viewer->hasFocus());
}

TEST_F(ViewerInputTest, ADeadKeyThenItsComposedCharacterIsOneText) {
    openStreaming();
    // As the keyboard delivers a dead key: no text of its own.
    QKeyEvent dead(QEvent::KeyPress, Qt::Key_Dead_Acute, Qt::NoModifier, QString());
    QCoreApplication::sendEvent(viewer, &dead);
    EXPECT_FALSE(dead.isAccepted());
    EXPECT_TRUE(inputs().isEmpty());
    QInputMethodEvent composing(QStringLiteral("´"), {});
    QCoreApplication::sendEvent(viewer, &composing);
    EXPECT_TRUE(inputs().isEmpty());
    QInputMethodEvent committed;
    committed.setCommitString(QStringLiteral("é"));
    QCoreApplication::sendEvent(viewer, &committed);
    EXPECT_EQ(inputs(), QStringList({"text é"}));
    // Qt turns to the input method only for a focused widget that answers true here. The events
    // above were sent directly and would arrive without it, so it is checked on its own.
    EXPECT_TRUE(static_cast<QWidget*>(viewer.data())->inputMethodQuery(Qt::ImEnabled).toBool());
}

TEST_F(ViewerInputTest, OnlyKeysAndTheirNamesAreLoggedNeverTextsOrTouches) {
    open();
    ViewerScreenProbe probe(*viewer);
    probe.send(StreamInput::key(QStringLiteral("enter")));
    probe.send(StreamInput::text(QStringLiteral("my secret")));
    probe.send(StreamInput::touchDown(std::nullopt, 0.5, 0.5, 10));
    probe.send(StreamInput::rotate());
    QStringList logged;
    const QString prefix = QStringLiteral("viewer[input]: ");
    for (const QString& line : log.lines()) {
        if (line.startsWith(prefix)) logged.append(line.mid(prefix.size()));
    }
    // Four inputs leave three lines: a key with its name, a text without its content, a rotation,
    // and nothing for the touch.
    EXPECT_EQ(logged, QStringList({"key enter", "text", "rotate"}));
    EXPECT_FALSE(log.lines().join('\n').contains(QStringLiteral("my secret")));
}

TEST_F(ViewerInputTest, TheHiddenFieldTypesIntoThePhoneAndEscPutsItAway) {
    openStreaming();
    DeviceKeyboardField* field = viewer->keyboardField();
    ASSERT_TRUE(field);
    // U+200B is the zero width space: the field looks empty but holds one character from the
    // start, and typing must not send it.
    EXPECT_EQ(field->text(), QString(QChar(0x200B)));
    field->setFocus();
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    QTest::keyClicks(field, QStringLiteral("hi"));
    test::drainEvents();
    EXPECT_EQ(inputs(), QStringList({"text h", "text i"}));
    key(Qt::Key_Return);
    // By now the list is "text h", "text i", "key enter", so only its last entry is compared.
    EXPECT_EQ(inputs().last(), QStringLiteral("key enter"));
    // With the focus in the field, Esc just hands it back to the viewer. An Esc in the viewer
    // itself would have opened the tray and shown the hint.
    key(Qt::Key_Escape);
    EXPECT_TRUE(viewer->hasFocus());
    EXPECT_FALSE(viewer->trayOpen());
    EXPECT_EQ(Toast::current(), nullptr);
}

TEST_F(ViewerInputTest, CharactersThePhoneCannotTakeYetAreToldOfOnce) {
    // Demo mode opens no stream, so there is no phone to take the characters typed here.
    open();
    DeviceKeyboardField* field = viewer->keyboardField();
    field->setFocus();
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    key(Qt::Key_Eacute, Qt::NoModifier, QStringLiteral("é"));
    EXPECT_EQ(toastText(), ViewerScreen::droppedText);
    // Cleared so that a toast found after the second character could only be a new one.
    Toast::dismiss();
    key(Qt::Key_Udiaeresis, Qt::NoModifier, QStringLiteral("ü"));
    EXPECT_EQ(Toast::current(), nullptr);
}

TEST_F(ViewerInputTest, FourRotationStepsComeBackToTheStartWithATickEach) {
    openStreaming();
    QList<HapticImpact> ticks;
    Haptics::setSink([&](HapticImpact kind) { ticks.append(kind); });
    for (int step = 1; step <= 4; ++step) {
        key(Qt::Key_R, Qt::ControlModifier);
        // Counts 1, 2, 3 and then 0 again, since the fourth quarter turn ends where the first
        // began.
        EXPECT_EQ(viewer->rotation(), step % 4);
    }
    // The sink refers to the local `ticks`, so it has to be taken out before the test returns.
    Haptics::setSink({});
    EXPECT_EQ(ticks, QList<HapticImpact>(4, HapticImpact::selection));
    // Without a gateway that can set the rotation, the bare step goes out.
    EXPECT_EQ(inputs(), QStringList(4, QStringLiteral("rotate")));
}

// ---- Paste

TEST_F(ViewerInputTest, PastingMoreThan20kSendsTheFirst20kAndSaysSo) {
    openStreaming();
    QGuiApplication::clipboard()->setText(QString(25000, u'x'));
    key(Qt::Key_V, Qt::ControlModifier);
    // Of the 25,000 characters 40 pieces go out. For these to make 20,000, each has to hold 500;
    // the remaining 5,000 are never sent.
    EXPECT_EQ(inputs(), QStringList(40, QStringLiteral("text ") + QString(PastePlan::chunk, u'x')));
    EXPECT_EQ(toastText(), ViewerScreen::pasteShortenedText);
}

TEST_F(ViewerInputTest, AnEmptyClipboardPastesNothing) {
    // Relies on SetUp having cleared the clipboard.
    openStreaming();
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(inputs().isEmpty());
    EXPECT_EQ(Toast::current(), nullptr);
}

// ---- End to end, through the test phone

TEST_F(ViewerInputTest, ClicksPastesAndCopiesReachThePhoneAndBack) {
    open(false);
    streaming();
    // A click on the picture, a quarter across and three quarters down.
    ASSERT_TRUE(viewer->pictureBox() && viewer->pictureBox()->layer());
    QWidget* layer = viewer->pictureBox()->layer();
    // The click is placed by fractions of the layer's size, so the layer has to be laid out first.
    // At 400 by 800 the click falls on 100, 600.
    ASSERT_TRUE(waitUntil([&] { return layer->isVisible() && layer->width() > 40; }));
    const QPoint at(qRound(layer->width() * 0.25), qRound(layer->height() * 0.75));
    QTest::mouseClick(layer, Qt::LeftButton, {}, at);
    // The Windows line ending must count as one break: "first", one enter, "second". With the
    // press and the release of the click that makes the five lines waited for.
    QGuiApplication::clipboard()->setText(QStringLiteral("first\r\nsecond"));
    key(Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return phoneInputs().size() >= 5; }));
    EXPECT_EQ(phoneInputs(), QStringList({"touch_down 0.25 0.75", "touch_up 0.25 0.75", "text first", "key enter", "text second"}));

    // The mouse leaving the picture asks for the phone's clipboard, after the first picture's read.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(layer, &leave);
    ASSERT_TRUE(waitUntil([&] { return sent(QStringLiteral("clipboard_get")).size() == 2; }));

    // Gives the test phone a selection, so that its copy key has something to put on its
    // clipboard.
    standin().control("gateway/clipboard", QJsonObject{{"selection", "picked on the phone"}});
    key(Qt::Key_C, Qt::ControlModifier);
    // The clipboard is asked for only once the phone has pressed its copy key.
    ASSERT_TRUE(waitUntil([&] { return phoneInputs().last() == QStringLiteral("key 278"); }));
    // The delay runs on the test clock, so the text would not arrive without this step.
    clock.advance(ViewerKeyboardLink::copyDelay);
    ASSERT_TRUE(waitUntil([&] { return QGuiApplication::clipboard()->text() == QStringLiteral("picked on the phone"); }))
        << log.lines().join('\n').toStdString();
    EXPECT_EQ(toastText(), QStringLiteral("Copied from the phone"));
}

// ---- The keyboard link

TEST_F(ViewerInputTest, AGatewayWithoutKeyboardSyncIsNotAskedAgain) {
    // Set before the viewer opens, so that its first connection already meets a gateway without
    // the feature.
    standin().control("gateway/clipboard", QJsonObject{{"keyboardSync", false}});
    open(false);
    streaming();
    ASSERT_TRUE(waitUntil([&] { return !viewer->keyboardSyncWanted(); }));
    run(ViewerScreenProbe(*viewer).retry(QStringLiteral("test")));
    streaming();
    // Counts the messages of both connections: the first one asked, and the retry by the same
    // viewer must not ask again.
    EXPECT_EQ(sent(QStringLiteral("keyboard_sync")).size(), 1);
}

TEST_F(ViewerInputTest, TheKeyboardInsetGoesOutOnlyWhenItMovesEnough) {
    open(false);
    streaming();
    // The viewer count never comes: after its wait the link's first inset, 0, goes out.
    clock.advance(PhoneStream::viewersWait);
    ASSERT_TRUE(waitUntil([&] { return sent(QStringLiteral("keyboard_inset")).size() == 1; }));
    ViewerScreenProbe probe(*viewer);
    // From 0, a move of 0.004 is too small to send and 0.02 is enough. Both are made before the
    // wait, so a 0.004 sent by mistake would turn up as the second inset.
    probe.syncKeyboardInset(0.004);
    probe.syncKeyboardInset(0.02);
    ASSERT_TRUE(waitUntil([&] { return sent(QStringLiteral("keyboard_inset")).size() == 2; }));
    const auto insets = sent(QStringLiteral("keyboard_inset"));
    EXPECT_EQ(insets[0].value("fraction").toDouble(), 0);
    EXPECT_EQ(insets[1].value("fraction").toDouble(), 0.02);
}

TEST_F(ViewerInputTest, AViewerThatJoinsOthersLeavesTheirInsetAlone) {
    open(false);
    streaming();
    standin().control("gateway/send", QJsonObject{{"message", QJsonObject{{"type", "viewers"}, {"payload", QJsonObject{{"count", 2}}}}}});
    // The count has to be known before the clock passes viewersWait, because that is when a viewer
    // that has heard of no others sends its first inset.
    ASSERT_TRUE(waitUntil([&] { return ViewerScreenProbe(*viewer).gateway()->viewerCount() == 2; }));
    clock.advance(PhoneStream::viewersWait);
    test::drainEvents();
    EXPECT_TRUE(sent(QStringLiteral("keyboard_inset")).isEmpty());
}

// Leaving resets a raised inset on the phone, unless another viewer still watches it.
TEST_F(ViewerInputTest, LeavingLowersARaisedInsetOnlyWhenNoOtherViewerWatches) {
    for (const int viewers : {1, 2}) {
        SCOPED_TRACE(viewers);
        open(false);
        streaming();
        if (viewers > 1) {
            standin().control("gateway/send", QJsonObject{{"message", QJsonObject{{"type", "viewers"}, {"payload", QJsonObject{{"count", viewers}}}}}});
            ASSERT_TRUE(waitUntil([&] { return ViewerScreenProbe(*viewer).gateway()->viewerCount() == viewers; }));
        }
        clock.advance(PhoneStream::viewersWait);
        ViewerScreenProbe(*viewer).syncKeyboardInset(0.3);
        // Waits until the raised inset itself has arrived; otherwise it could still come in after
        // the count below and pass for the reset.
        ASSERT_TRUE(waitUntil([&] { return !sent(QStringLiteral("keyboard_inset")).isEmpty() &&
                                           sent(QStringLiteral("keyboard_inset")).last().value("fraction").toDouble() == 0.3; }));
        // Earlier insets, including those of the round before, may still be in the list, so the
        // check is for exactly one more rather than for a fixed number.
        const qsizetype before = sent(QStringLiteral("keyboard_inset")).size();
        // Deleting the viewer is how this test leaves it. The navigator follows, so that the next
        // round can open a new one.
        delete viewer.data();
        delete navigator.data();
        if (viewers == 1) {
            ASSERT_TRUE(waitUntil([&] { return sent(QStringLiteral("keyboard_inset")).size() == before + 1; }));
            EXPECT_EQ(sent(QStringLiteral("keyboard_inset")).last().value("fraction").toDouble(), 0);
        } else {
            test::drainEvents();
            // With a second viewer watching, the inset stays at 0.3 and no message may follow.
            EXPECT_EQ(sent(QStringLiteral("keyboard_inset")).size(), before);
        }
    }
}

}  // namespace
