/*
 * Checks the frame that puts a title bar above a child widget: its layout, buttons, colours and
 * calls to the runner. shown() builds the frame; the tests then act on it with synthetic mouse
 * events, new actions or titles, or reports over the screen channel, and read back geometry,
 * recorded host calls or grabbed pixels. The enabled flag, the actions and the title are
 * process-wide, so the fixture sets them before each test and clears them afterwards. Events are
 * drained where an effect may still be queued.
 */
#include "desktop/caption_button.h"
#include "desktop/title_bar.h"
#include "desktop/window_channel.h"
#include "desktop/window_frame.h"

#include "fake_screen_host.h"
#include "support/run_task.h"
#include "theme/palette_guard.h"

#include <QAccessible>
#include <QEnterEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// A frame with the title bar turned on, as in a normal run, over a runner stand-in.
class WindowFrameTest : public testing::Test {
protected:
    void SetUp() override {
        WindowFrame::setEnabled(true);
        WindowFrame::setActions(std::nullopt);
        WindowFrame::setTitle(std::nullopt);
    }
    void TearDown() override {
        // The frame goes first, so it cannot react while the shared settings are put back.
        frame.reset();
        WindowFrame::setActions(std::nullopt);
        WindowFrame::setTitle(std::nullopt);
        WindowFrame::setEnabled(false);
    }

    // May be called again within a test: the new frame is built before the assignment destroys the
    // old one. The fixed colours are background, then foreground; without them the bar takes its
    // colours from the palette. The child pointer is a QPointer, so it turns null if the widget is
    // deleted.
    WindowFrame& shown(QSize size = {600, 400}, std::optional<std::pair<QColor, QColor>> fixed = std::nullopt) {
        child = new QWidget;
        frame = fixed ? std::make_unique<WindowFrame>(child, fixed->first, fixed->second)
                      : std::make_unique<WindowFrame>(child);
        frame->resize(size);
        frame->show();
        test::drainEvents();
        return *frame;
    }

    // Valid only after shown() with the title bar enabled, because titleBar() is null otherwise.
    TitleBar& bar() { return *frame->titleBar(); }

    static void click(QWidget* widget) {
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        test::drainEvents();
    }

    // Delivers the enter event straight to the widget, so the hover state does not depend on where
    // the real pointer is.
    static void hover(QWidget* widget) {
        const QPointF inside(2, 2);
        QEnterEvent enter(inside, widget->mapToGlobal(inside), widget->mapToGlobal(inside));
        QCoreApplication::sendEvent(widget, &enter);
    }

    // Takes the button that causes the event and the buttons held as separate values, so a left
    // press while the right button is already down can be expressed.
    static void press(QWidget* widget, Qt::MouseButton button, Qt::MouseButtons held) {
        const QPointF at = widget->rect().center();
        QMouseEvent event(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), button, held, {});
        QCoreApplication::sendEvent(widget, &event);
        test::drainEvents();
    }

    // The colour of the title bar at a point of one of its buttons.
    QColor colorAt(QWidget* button, QPoint at) {
        // Grabs the bar rather than the button alone, so a translucent button fill comes out
        // already mixed with the bar's background. mapTo turns the button's own coordinates into
        // the bar's.
        return bar().grab().toImage().pixelColor(button->mapTo(&bar(), at));
    }

    test::FakeScreenHost host;
    QPointer<QWidget> child;
    std::unique_ptr<WindowFrame> frame;
};

// The colour expected when a fill of the given opacity lies on an opaque one, worked out per
// channel. For the phone window's hover, red is 185 * 0.10 + 8 * 0.90 = 25.7, rounded to 26.
QColor blend(const QColor& over, double opacity, const QColor& under) {
    const auto mix = [&](int a, int b) { return qRound(a * opacity + b * (1 - opacity)); };
    return QColor(mix(over.red(), under.red()), mix(over.green(), under.green()), mix(over.blue(), under.blue()));
}

// Allows a difference of 2 per channel, since the painter may round a mix differently from
// blend().
void expectNear(const QColor& actual, const QColor& expected) {
    EXPECT_NEAR(actual.red(), expected.red(), 2)
        << actual.name().toStdString() << " vs " << expected.name().toStdString();
    EXPECT_NEAR(actual.green(), expected.green(), 2);
    EXPECT_NEAR(actual.blue(), expected.blue(), 2);
}

}  // namespace

TEST_F(WindowFrameTest, FrameLessUntilTheProgramTurnsItOn) {
    // Overrides SetUp before the frame is built, because the frame must be created without a bar.
    WindowFrame::setEnabled(false);
    EXPECT_FALSE(WindowFrame::enabled());
    shown();
    EXPECT_EQ(frame->titleBar(), nullptr);
    EXPECT_EQ(child->geometry(), frame->rect());
    EXPECT_TRUE(host.calls.isEmpty());
    // A frame without a title bar does not start listening either, so a report from the runner
    // finds no handler.
    const auto reply = test::run(NamedChannels::callApp(NamedChannels::screen, QStringLiteral("maximized"), true));
    EXPECT_EQ(reply.kind, ChannelReply::Kind::noHandler);
}

TEST_F(WindowFrameTest, TitleBarNeedsMoreThan64Pixels) {
    struct Case {
        int height;
        bool bar;
    };
    // 64 and 65 are the two sides of the limit. At 65 the bar takes 32 and leaves the child 33; at
    // 64 the bar still exists but is hidden, and the child fills the frame.
    const Case cases[] = {{64, false}, {65, true}, {20, false}, {400, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        shown({600, c.height});
        EXPECT_EQ(frame->showsTitleBar(), c.bar);
        EXPECT_EQ(bar().isVisible(), c.bar);
        EXPECT_EQ(child->geometry(), c.bar ? QRect(0, 32, 600, c.height - 32) : frame->rect());
    }
    // Every frame built listens; the process asks the runner once.
    EXPECT_EQ(host.methods(), QStringList{"isMaximized"});
}

TEST_F(WindowFrameTest, FullScreenHidesTheTitleBar) {
    shown();
    // No events are drained before the checks, so the bar and the child's geometry have to follow
    // the signal at once.
    WindowChannel::setFullscreen(true);
    EXPECT_FALSE(bar().isVisible());
    EXPECT_EQ(child->geometry(), frame->rect());
    WindowChannel::setFullscreen(false);
    EXPECT_TRUE(bar().isVisible());
    EXPECT_EQ(child->geometry(), QRect(0, 32, 600, 368));
}

TEST_F(WindowFrameTest, WithoutShellAGapTheDragAreaAndTheWindowButtons) {
    shown();
    EXPECT_TRUE(bar().shellButtons().isEmpty());
    // The gap takes 12 and the three buttons 138 of the 600 pixels, which leaves the drag area 450
    // wide. The buttons then start at 462, 508 and 554.
    EXPECT_EQ(bar().dragArea()->geometry(), QRect(12, 0, 600 - 12 - 3 * 46, 32));
    EXPECT_EQ(bar().minimizeButton()->geometry(), QRect(600 - 3 * 46, 0, 46, 32));
    EXPECT_EQ(bar().maximizeButton()->geometry(), QRect(600 - 2 * 46, 0, 46, 32));
    EXPECT_EQ(bar().closeButton()->geometry(), QRect(600 - 46, 0, 46, 32));
    EXPECT_EQ(bar().minimizeButton()->accessibleName(), "Minimize");
    EXPECT_EQ(bar().maximizeButton()->accessibleName(), "Maximize");
    EXPECT_EQ(bar().closeButton()->accessibleName(), "Close");
}

TEST_F(WindowFrameTest, ShellButtonsFollowTheActions) {
    QStringList ran;
    QPoint menuAt;
    shown();
    // The two flags at the end are for back and forward: back is disabled here although it has a
    // callback, and forward is enabled.
    WindowFrame::setActions(TitleBarActions{[&](QPoint at) { menuAt = at; ran << "menu"; }, [&] { ran << "sidebar"; },
                                            [&] { ran << "back"; }, [&] { ran << "forward"; }, false, true});
    test::drainEvents();
    const auto buttons = bar().shellButtons();
    ASSERT_EQ(buttons.size(), 4);
    QStringList labels;
    for (auto* button : buttons) labels << button->accessibleName();
    EXPECT_EQ(labels, (QStringList{"Menu", "Sidebar", "Back", "Forward"}));
    // QRect::right() is the last column inside the rectangle, hence the + 1. Four buttons of 40
    // end at 160, and after a gap of 8 the drag area starts at 168.
    EXPECT_EQ(buttons[3]->geometry().right() + 1, 160);
    EXPECT_EQ(bar().dragArea()->x(), 4 * 40 + 8);

    auto* back = buttons[2];
    EXPECT_FALSE(back->isEnabled());
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(back);
    ASSERT_TRUE(spoken);
    EXPECT_EQ(spoken->role(), QAccessible::Button);
    EXPECT_EQ(spoken->text(QAccessible::Name), "Back");
    EXPECT_TRUE(spoken->state().disabled);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(buttons[3])->state().disabled);
    // A disabled button must not light up under the pointer, and the click on it below must leave
    // no "back" in the list.
    hover(back);
    EXPECT_FALSE(back->active());
    click(back);
    click(buttons[3]);
    click(buttons[1]);
    click(buttons[0]);
    EXPECT_EQ(ran, (QStringList{"forward", "sidebar", "menu"}));
    EXPECT_EQ(menuAt, QPoint(4, 34));   // 4 right of the button's left edge, 2 below its bottom

    WindowFrame::setActions(std::nullopt);
    test::drainEvents();
    EXPECT_TRUE(bar().shellButtons().isEmpty());
    EXPECT_EQ(bar().dragArea()->x(), 12);
}

TEST_F(WindowFrameTest, ActionsReplacedFromTheirOwnClickDoNotBreakTheBar) {
    shown();
    int backs = 0;
    // The callback installs a new set of actions holding a copy of itself while it is still
    // running, so the bar must not depend on the old actions or buttons surviving the click. It
    // captures goBack by reference, so goBack has to outlive every click.
    std::function<void()> goBack = [&] {
        ++backs;
        WindowFrame::setActions(TitleBarActions{{}, {}, goBack, {}, true, false});
    };
    WindowFrame::setActions(TitleBarActions{{}, {}, goBack, {}, true, false});
    test::drainEvents();
    click(bar().shellButtons()[2]);
    // The button is looked up again, because the first click may have replaced it. Back stays at
    // index 2 even though the menu, sidebar and forward callbacks are empty.
    click(bar().shellButtons()[2]);
    EXPECT_EQ(backs, 2);
}

TEST_F(WindowFrameTest, DragAreaMovesWithThePrimaryButtonAlone) {
    shown();
    // Drops the isMaximized question that showing the frame caused, so only calls made by the
    // presses count.
    host.calls.clear();
    press(bar().dragArea(), Qt::RightButton, Qt::RightButton);
    press(bar().dragArea(), Qt::LeftButton, Qt::LeftButton | Qt::RightButton);
    press(bar().dragArea(), Qt::MiddleButton, Qt::MiddleButton);
    EXPECT_TRUE(host.calls.isEmpty());
    press(bar().dragArea(), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(host.methods(), QStringList{"startDrag"});
}

TEST_F(WindowFrameTest, DoubleClickMaximisesAndTheButtonShowsRestore) {
    shown();
    // The new state comes from the runner's answer, so this true is what turns the glyph to
    // restore.
    host.answers.insert(QStringLiteral("toggleMaximize"), ChannelReply::of(true));
    QTest::mouseDClick(bar().dragArea(), Qt::LeftButton, {}, QPoint(20, 16));
    test::drainEvents();
    // Only asks that the call is among those recorded, since a double click also delivers an
    // ordinary press, which starts a drag.
    EXPECT_TRUE(host.methods().contains("toggleMaximize"));
    EXPECT_EQ(bar().maximizeButton()->glyph(), CaptionGlyph::restore);
    EXPECT_EQ(bar().maximizeButton()->accessibleName(), "Restore");
}

TEST_F(WindowFrameTest, WindowButtonsCallTheRunner) {
    shown();
    host.calls.clear();
    click(bar().minimizeButton());
    click(bar().maximizeButton());
    click(bar().closeButton());
    EXPECT_EQ(host.methods(), (QStringList{"minimize", "toggleMaximize", "close"}));

    // A press let go outside the button is cancelled.
    host.calls.clear();
    QTest::mousePress(bar().closeButton(), Qt::LeftButton, {}, QPoint(10, 10));
    // The release is 30 pixels left of the button, so the press must not count as a click.
    QTest::mouseRelease(bar().closeButton(), Qt::LeftButton, {}, QPoint(-30, 10));
    test::drainEvents();
    EXPECT_TRUE(host.calls.isEmpty());
}

TEST_F(WindowFrameTest, RunnerReportsDriveTheMaximizeGlyph) {
    shown();
    for (const bool maximized : {true, false, true}) {
        test::run(NamedChannels::callApp(NamedChannels::screen, QStringLiteral("maximized"), maximized));
        EXPECT_EQ(bar().maximizeButton()->glyph(), maximized ? CaptionGlyph::restore : CaptionGlyph::maximize);
        EXPECT_EQ(bar().maximizeButton()->accessibleName(), maximized ? "Restore" : "Maximize");
    }
}

TEST_F(WindowFrameTest, CloseTurnsRedWithAWhiteCross) {
    shown();
    auto* close = bar().closeButton();
    const QColor background = bar().background();
    expectNear(colorAt(close, {2, 2}), background);

    hover(close);
    expectNear(colorAt(close, {2, 2}), CaptionButton::destructiveFill);
    // The cross is anti-aliased: its best-covered pixel is four fifths white over the red (a
    // cross in the foreground colour would stay below 140 in every channel).
    const QImage image = bar().grab().toImage();
    // The glyph is a 10 by 10 box centred in the 46 by 32 button: (46 - 10) / 2 = 18 and (32 - 10)
    // / 2 = 11.
    const QRect glyph(close->mapTo(&bar(), QPoint(18, 11)), QSize(10, 10));
    int brightest = 0;
    for (int y = glyph.top(); y <= glyph.bottom(); ++y)
        for (int x = glyph.left(); x <= glyph.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // The lowest channel measures how white a pixel is: plain red scores low because its
            // green and blue are low, and only a pixel near white scores high in all three. The
            // best pixel of the box is kept.
            brightest = std::max(brightest, std::min({pixel.red(), pixel.green(), pixel.blue()}));
        }
    EXPECT_GE(brightest, 190);

    QTest::mousePress(close, Qt::LeftButton, {}, QPoint(10, 10));
    expectNear(colorAt(close, {2, 2}), blend(CaptionButton::destructiveFill, 0.85, background));
    // Let go outside, so the press ends without closing the window.
    QTest::mouseRelease(close, Qt::LeftButton, {}, QPoint(-30, 10));

    auto* minimize = bar().minimizeButton();
    hover(minimize);
    // The pointer over a button other than close lays the foreground colour at 10 percent over the
    // bar, and a press raises that to 16 percent.
    expectNear(colorAt(minimize, {2, 2}), blend(bar().foreground(), 0.10, background));
    QTest::mousePress(minimize, Qt::LeftButton, {}, QPoint(10, 10));
    expectNear(colorAt(minimize, {2, 2}), blend(bar().foreground(), 0.16, background));
}

TEST_F(WindowFrameTest, TitleIsDrawnOnlyWhenSet) {
    shown();
    // Counts the pixels of the drag area that differ from the background, each comparison adding 0
    // or 1. The match is exact, so without a title nothing at all may be drawn there.
    const auto paintedPixels = [&] {
        const QImage image = bar().grab().toImage();
        const QRect area = bar().dragArea()->geometry();
        int painted = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) painted += image.pixelColor(x, y) != bar().background();
        return painted;
    };
    EXPECT_EQ(paintedPixels(), 0);
    WindowFrame::setTitle(QStringLiteral("Pixel 7"));
    test::drainEvents();
    EXPECT_GT(paintedPixels(), 0);
}

TEST_F(WindowFrameTest, MainWindowBarFollowsThePalette) {
    shown();
    expectNear(colorAt(bar().closeButton(), {2, 2}), AppPalette::darkPalette().navSurface);
    EXPECT_EQ(bar().foreground(), AppPalette::darkPalette().textSecondary);
    // The guard has to be a named object: a temporary would be gone before the next line. The
    // frame is not rebuilt, so the bar must pick up the new palette while it is showing.
    const PaletteGuard light(AppPalette::lightPalette());
    expectNear(colorAt(bar().closeButton(), {2, 2}), AppPalette::lightPalette().navSurface);
    hover(bar().minimizeButton());
    expectNear(colorAt(bar().minimizeButton(), {2, 2}),
               blend(AppPalette::lightPalette().textSecondary, 0.10, AppPalette::lightPalette().navSurface));
}

TEST_F(WindowFrameTest, PhoneWindowBarKeepsItsColours) {
    const QColor background(0xFF080A0A), foreground(0xFFB9BDB5);
    shown({600, 400}, std::pair{background, foreground});
    // The palette changes after the frame is built, and both the background and the hover mix must
    // still come from the fixed pair.
    const PaletteGuard light(AppPalette::lightPalette());
    expectNear(colorAt(bar().closeButton(), {2, 2}), background);
    hover(bar().minimizeButton());
    expectNear(colorAt(bar().minimizeButton(), {2, 2}), blend(foreground, 0.10, background));
}

TEST(CaptionGlyphs, StrokeTheirLines) {
    struct Case {
        CaptionGlyph glyph;
        const char* name;
        QList<QPoint> painted;
        QList<QPoint> empty;
    };
    // Points are pixels of a 10 by 10 box, x first. The menu, for example, has its lines in rows
    // 2, 5 and 8, so rows 3, 4, 6 and 9 must stay clear.
    const Case cases[] = {
        {CaptionGlyph::menu, "menu", {{0, 2}, {9, 2}, {5, 5}, {5, 8}}, {{5, 3}, {5, 4}, {5, 6}, {5, 9}}},
        {CaptionGlyph::sidebar, "sidebar", {{0, 1}, {9, 1}, {0, 9}, {9, 9}, {5, 1}}, {{0, 0}, {6, 5}, {1, 5}}},
        {CaptionGlyph::minimize, "minimize", {{0, 5}, {5, 5}, {9, 5}}, {{5, 4}, {5, 6}, {5, 0}}},
        {CaptionGlyph::maximize, "maximize", {{0, 0}, {9, 0}, {0, 9}, {9, 9}, {5, 0}, {0, 5}}, {{5, 5}, {1, 1}}},
        {CaptionGlyph::restore, "restore", {{0, 2}, {7, 9}, {0, 9}, {2, 0}, {9, 0}, {9, 7}, {8, 7}},
         {{0, 0}, {5, 5}, {9, 9}, {1, 1}}},
        {CaptionGlyph::close, "close", {{2, 2}, {7, 7}, {7, 2}, {2, 7}}, {{5, 1}, {1, 5}, {8, 5}}},
        {CaptionGlyph::back, "back", {{1, 5}, {8, 5}, {4, 0}, {4, 9}}, {{9, 0}, {9, 9}, {7, 2}}},
        {CaptionGlyph::forward, "forward", {{1, 5}, {8, 5}, {5, 0}, {5, 9}}, {{0, 0}, {0, 9}, {2, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels; cleared to transparent, its alpha shows exactly
        // where the glyph painted.
        image.fill(Qt::transparent);
        {
            // The painter lives in its own block so that painting has ended before the pixels are
            // read.
            QPainter p(&image);
            paintCaptionGlyph(p, c.glyph, QRectF(0, 0, 10, 10), Qt::black);
        }
        for (const QPoint& at : c.painted) {
            // Alpha above 100 of 255 accepts pixels that an anti-aliased slanted line covers only
            // in part. The empty points must be exactly 0, so a stroke spilling into a
            // neighbouring row or column fails.
            EXPECT_GT(image.pixelColor(at).alpha(), 100) << at.x() << "," << at.y();
        }
        for (const QPoint& at : c.empty) {
            EXPECT_EQ(image.pixelColor(at).alpha(), 0) << at.x() << "," << at.y();
        }
    }
}
