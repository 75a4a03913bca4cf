// The pane toolbar and its pieces as a pane uses them: the button's measure against its real
// width, its looks by state, the leading strip that scrolls while the trailing views keep their
// size, and the band that stays pinned above a scrolling view.

#include "widgets/pane_toolbar.h"

#include "widget_fixtures.h"

#include "support/pixels.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "widgets/app_theme.h"
#include "widgets/shared_text.h"
#include "widgets/sliver_pinned_toolbar.h"
#include "widgets/toolbar_button.h"
#include "widgets/toolbar_search.h"

#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// The default tap is an empty function and not a missing one, so the button has something to run.
// The button has no parent yet: whoever puts it into a bar or layout takes it over.
ToolbarButton* button(const QString& label, std::function<void()> tap = [] {}, bool showLabel = true) {
    ToolbarButton::Options options;
    options.icon = &AppIcons::search;
    options.label = label;
    options.onTap = std::move(tap);
    options.showLabel = showLabel;
    return new ToolbarButton(options);
}

// The name a screen reader would get. Qt owns the interface, so it is not deleted here.
QString nameOf(QWidget* widget) { return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name); }

// Puts the text scale back to 1 after a test.
struct UnscaledAfterwards {
    // Setting the scale does not reach existing widgets by itself: refreshTextScale tells them,
    // and the events let their layouts settle before the next test measures anything.
    ~UnscaledAfterwards() {
        AppText::setScale(1);
        refreshTextScale();
        QCoreApplication::processEvents();
    }
};

// A widget in a shown window of the given size, at the top or filling it, so layout and focus
// behave as on screen.
struct Shown {
    // Takes over the widget, which therefore has to come from new. Unless it is to fill the
    // window, a stretch below takes the spare height and the widget keeps its own.
    explicit Shown(QWidget* widget, QSize size = {480, 120}, bool fill = false) {
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(widget, fill ? 1 : 0);
        if (!fill) column->addStretch(1);
        window.resize(size);
        window.show();
        // Focus works only in an active window. The result of the wait is dropped, so a test that
        // depends on focus has to check focusWidget() itself.
        window.activateWindow();
        (void)QTest::qWaitForWindowActive(&window);
        QCoreApplication::processEvents();
    }
    QWidget window;
};

}  // namespace

TEST(ToolbarButtonMeasure, IsTheFrameAndExtraAroundTheLabel) {
    // Measured with the font the button is expected to use, so the expected widths hold whatever
    // font the machine offers.
    const qreal labelWidth = AppText::chip().withSize(11.5).advance(QStringLiteral("Start all"));
    struct Case {
        const char* label;
        // Empty means that the second argument is left out. The frame alone is 22, as an extra of
        // 0 shows, so the default extra is 20: 22 + 20 = 42, and with 18 it is 40.
        std::optional<qreal> extra;
        qreal expected;
    };
    const Case cases[] = {
        {"", std::nullopt, 42},
        {"", 18, 40},
        {"", 0, 22},
        {"Start all", std::nullopt, std::ceil(42 + labelWidth)},   // rounded up, as the button's width is
        {"Start all", 18, std::ceil(40 + labelWidth)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString label = QString::fromUtf8(c.label);
        const qreal measured = c.extra ? ToolbarButton::measure(label, *c.extra) : ToolbarButton::measure(label);
        EXPECT_DOUBLE_EQ(measured, c.expected);
    }
}

TEST(ToolbarButtonMeasure, WithTheDefaultExtraItIsTheButtonsOwnWidth) {
    for (const char* text : {"Start", "Restart all phones", "Files"}) {
        SCOPED_TRACE(text);
        const QString label = QString::fromUtf8(text);
        ToolbarButton* shown = button(label);
        Shown window(shown);
        // The real width is a whole number, so this holds only because the measure is rounded up.
        // A plain sum with a fractional label width would not match.
        EXPECT_EQ(shown->width(), ToolbarButton::measure(label));
        EXPECT_EQ(shown->height(), 28);
    }
}

TEST(ToolbarButtonMeasure, AtALargerTextScaleOnlyTheLabelGrows) {
    UnscaledAfterwards restore;
    const QString label = QStringLiteral("Restart all phones");
    // Taking off the fixed 42 leaves the label's part, rounded up. The same is done after scaling,
    // so the ratio compares labels and not whole buttons.
    const qreal unscaledLabel = ToolbarButton::measure(label) - 42;
    ToolbarButton* shown = button(label);
    Shown window(shown);
    const int widthBefore = shown->width();

    ASSERT_TRUE(AppText::setScale(1.2));
    refreshTextScale();
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(ToolbarButton::measure(QString()), 42);   // the frame does not scale
    EXPECT_DOUBLE_EQ(ToolbarButton::measure(QString(), 18), 40);
    const qreal scaledLabel = ToolbarButton::measure(label) - 42;
    // Both widths were rounded up and glyph widths do not grow in exact steps, so the ratio may be
    // up to 0.08 away from 1.2.
    EXPECT_NEAR(scaledLabel / unscaledLabel, 1.2, 0.08);
    // The shown button follows, and still matches its measure.
    EXPECT_GT(shown->width(), widthBefore);
    EXPECT_EQ(shown->width(), ToolbarButton::measure(label));
    EXPECT_EQ(shown->height(), 28);
}

TEST(ToolbarButton, WithoutItsLabelItIsAnIconBoxStillNamedByTheLabel) {
    ToolbarButton* shown = button(QStringLiteral("Filters"), [] {}, false);
    Shown window(shown);
    EXPECT_EQ(shown->size(), QSize(30, 28));   // 7.5 + 13 + 7.5 and the border
    EXPECT_EQ(nameOf(shown), QStringLiteral("Filters"));
    EXPECT_EQ(shown->toolTip(), QStringLiteral("Filters"));

    // Showing the label again takes the tooltip away, since it would only repeat the text. The
    // accessible name stays the same either way.
    shown->setShowLabel(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(shown->width(), ToolbarButton::measure(QStringLiteral("Filters")));
    EXPECT_EQ(nameOf(shown), QStringLiteral("Filters"));
    EXPECT_TRUE(shown->toolTip().isEmpty());
}

TEST(ToolbarButton, ColoursFollowPrimaryThenSelected) {
    for (const AppPalette* palette : {&AppPalette::darkPalette(), &AppPalette::lightPalette()}) {
        PaletteGuard guard(*palette);
        // Read after the guard has switched the palette. A colour taken before the loop would
        // belong to the wrong palette in one of the rounds.
        const QColor accent = AppColors::accent();
        struct Case {
            bool primary;
            bool selected;
            ToolbarButton::Look look;
            const char* name;
        };
        // The first row sets both flags, which shows their order: primary decides and selected
        // adds nothing. Selected counts only without primary.
        const Case cases[] = {
            {true, true, {AppColors::withAlpha(accent, 0.5), AppColors::onAccent(), AppColors::onAccent()}, "primary wins"},
            {false, true, {AppColors::withAlpha(accent, 0.35), accent, accent}, "selected"},
            {false, false, {AppColors::divider(), AppColors::textSecondary(), AppColors::textPrimary()}, "plain"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            ToolbarButton::Options options;
            options.icon = &AppIcons::search;
            options.label = QStringLiteral("Sort");
            options.primary = c.primary;
            options.selected = c.selected;
            ToolbarButton control(options);
            EXPECT_EQ(control.look().border, c.look.border);
            EXPECT_EQ(control.look().icon, c.look.icon);
            EXPECT_EQ(control.look().label, c.look.label);
        }
    }
}

TEST(ToolbarButton, ADisabledPrimaryKeepsItsColoursDimmedAndIgnoresPresses) {
    int taps = 0;
    ToolbarButton::Options options;
    options.icon = &AppIcons::search;
    options.label = QStringLiteral("New phone");
    options.onTap = [&] { ++taps; };
    options.primary = true;
    ToolbarButton usable(options);
    // The one difference between the two buttons, so any difference between their pictures comes
    // from being disabled.
    options.enabled = false;
    auto* control = new ToolbarButton(options);
    Shown window(control);
    EXPECT_EQ(control->look().icon, AppColors::onAccent());
    const qreal opacity = control->currentOpacity();
    EXPECT_DOUBLE_EQ(opacity, control->disabledOpacity());

    // The middle of the padding left of the icon: the usable button's accent fill at the disabled
    // opacity over the ground (a known one, whatever theme earlier tests left behind).
    QPalette ground;
    ground.setColor(QPalette::Window, Qt::black);
    for (QWidget* w : {static_cast<QWidget*>(control), static_cast<QWidget*>(&usable)}) w->setPalette(ground);
    // This button is in no layout, so it gets the other's size by hand. The sampled point then
    // lies at the same place in both.
    usable.resize(control->size());
    auto pixel = [](QWidget* w) {
        const QImage picture = w->grab().toImage();
        // The picture is in device pixels, so the point is scaled: at a ratio of 2, (5, 14) is
        // read at (10, 28).
        return picture.pixelColor(QPoint(5, 14) * picture.devicePixelRatio());
    };
    const QColor full = pixel(&usable);
    // Over black, blending is a plain multiplication: a channel of 0.8 at an opacity of 0.5 gives
    // 0.4. Another ground would add its own share.
    const QColor expected = QColor::fromRgbF(float(full.redF() * opacity), float(full.greenF() * opacity),
                                             float(full.blueF() * opacity));
    // Leaves room for rounding in the blend and in the 8-bit channels.
    EXPECT_LE(colorDistance(pixel(control), expected), 6);
    QTest::mouseClick(control, Qt::LeftButton);
    EXPECT_EQ(control->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(taps, 0);
}

TEST(ToolbarButton, TabReachesItAndEnterOrSpacePressesIt) {
    int taps = 0;
    auto* bar = new PaneToolbar({button(QStringLiteral("Back"))}, {button(QStringLiteral("Refresh"), [&] { ++taps; })});
    Shown window(bar);
    auto* refresh = bar->trailing().first();
    bar->leading().first()->setFocus(Qt::TabFocusReason);
    // Sent to the focused widget, as a real key would be. Focus has to cross from the leading
    // group to the trailing one.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), refresh);
    QTest::keyClick(refresh, Qt::Key_Return);
    QTest::keyClick(refresh, Qt::Key_Space);
    // Return and Space press it once each, which makes 2. The mouse click below makes 3.
    EXPECT_EQ(taps, 2);
    QTest::mouseClick(refresh, Qt::LeftButton);
    EXPECT_EQ(taps, 3);
}

TEST(ToolbarButton, WithNothingToRunItIsStillNamedByItsLabel) {
    // With the label hidden the name cannot come from visible text, so both forms are checked,
    // before and after the label changes.
    for (bool showLabel : {true, false}) {
        SCOPED_TRACE(showLabel);
        ToolbarButton::Options options;
        options.icon = &AppIcons::filter;
        options.label = QStringLiteral("Filters");
        options.showLabel = showLabel;
        ToolbarButton control(options);
        EXPECT_EQ(nameOf(&control), QStringLiteral("Filters"));
        control.setLabel(QStringLiteral("Filters (2)"));
        EXPECT_EQ(nameOf(&control), QStringLiteral("Filters (2)"));
    }
}

// The tint lies under the face: it shows through a selected button's see-through fill and not
// through the opaque one of a plain button.
TEST(ToolbarButton, TheHoverTintShowsOnlyThroughASeeThroughFace) {
    // Sends the enter and leave events directly, so the outcome does not depend on where the real
    // pointer is.
    auto hover = [](QWidget* w, bool on) {
        if (on) {
            QEnterEvent event(QPointF(5, 14), QPointF(5, 14), w->mapToGlobal(QPointF(5, 14)));
            QApplication::sendEvent(w, &event);
        } else {
            QEvent event(QEvent::Leave);
            QApplication::sendEvent(w, &event);
        }
    };
    auto pixel = [](QWidget* w) {
        const QImage picture = w->grab().toImage();
        return picture.pixelColor(QPoint(5, 14) * picture.devicePixelRatio());
    };
    QPalette ground;
    ground.setColor(QPalette::Window, Qt::black);
    for (bool selected : {true, false}) {
        SCOPED_TRACE(selected ? "selected" : "plain");
        ToolbarButton::Options options;
        options.icon = &AppIcons::filter;
        options.label = QStringLiteral("Filters");
        options.onTap = [] {};
        options.selected = selected;
        ToolbarButton control(options);
        // A black ground makes the tint visible as added lightness wherever the face lets it
        // through.
        control.setPalette(ground);
        control.resize(control.sizeHint());
        const QColor still = pixel(&control);
        hover(&control, true);
        // Makes sure the hover was noticed. Otherwise the plain button would pass simply because
        // nothing had happened.
        ASSERT_TRUE(control.pressState().hovered);
        const QColor hovered = pixel(&control);
        hover(&control, false);
        if (selected) EXPECT_GT(hovered.lightness(), still.lightness());
        else EXPECT_EQ(hovered, still);
        // Once the pointer has left, the picture has to be the same as at first, with no tint left
        // over.
        EXPECT_EQ(pixel(&control), still);
    }
}

TEST(PaneToolbar, IsASlimBarOnTheGroundWithADividerAlongItsFoot) {
    for (const AppPalette* palette : {&AppPalette::darkPalette(), &AppPalette::lightPalette()}) {
        PaletteGuard guard(*palette);
        auto* bar = new PaneToolbar({button(QStringLiteral("Back"))}, {button(QStringLiteral("Add"))});
        Shown window(bar);
        // 45 for the bar and 1 for the divider, so row 45 is the divider and row 44 still shows
        // the ground.
        EXPECT_EQ(bar->height(), 46);
        const QImage picture = bar->grab().toImage();
        const qreal ratio = picture.devicePixelRatio();
        const int middle = bar->width() / 2;
        EXPECT_EQ(picture.pixelColor(QPoint(middle, 45) * ratio), AppColors::divider());
        EXPECT_EQ(picture.pixelColor(QPoint(middle, 44) * ratio), AppColors::bg());
        // Inset 16 on both sides, views centred above the divider.
        const QWidget* back = bar->leading().first();
        const QWidget* add = bar->trailing().first();
        EXPECT_EQ(back->mapTo(bar, QPoint()).x(), 16);
        EXPECT_EQ(add->mapTo(bar, QPoint(add->width(), 0)).x(), bar->width() - 16);
        // Centred in the 45 above the divider: 45 - 28 = 17, and half of that in whole pixels is
        // 8.
        EXPECT_EQ(back->mapTo(bar, QPoint()).y(), (45 - 28) / 2);
    }
}

TEST(PaneToolbar, LeadingViewsThatDoNotFitScrollSidewaysWhileTrailingOnesKeepTheirSize) {
    QList<QWidget*> leading;
    for (int i = 0; i < 8; ++i) leading << button(QStringLiteral("Filter number %1").arg(i + 1));
    auto* refresh = button(QStringLiteral("Refresh"));
    auto* add = button(QStringLiteral("Add phone"));
    auto* bar = new PaneToolbar(leading, {refresh, add});
    // Far too narrow for eight filter buttons beside two others, so the strip has to hide part of
    // them.
    Shown window(bar, {420, 100});

    EXPECT_EQ(refresh->size(), refresh->sizeHint());
    EXPECT_EQ(add->size(), add->sizeHint());
    // Right edge of the last view: 420 less the inset of 16 is 404.
    EXPECT_EQ(add->mapTo(bar, QPoint(add->width(), 0)).x(), 420 - 16);
    EXPECT_EQ(add->x() - (refresh->x() + refresh->width()), 8);
    for (QWidget* view : std::as_const(leading)) EXPECT_EQ(view->size(), view->sizeHint());
    // The strip ends 8 before the first trailing view and holds the rest out of sight.
    QScrollArea* strip = bar->leadingArea();
    EXPECT_EQ(refresh->x() - (strip->x() + strip->width()), 8);
    QScrollBar* sideways = strip->horizontalScrollBar();
    // A condition for the rest: with a maximum of 0 nothing could scroll, and the checks for the
    // wheel and for focus would mean nothing.
    ASSERT_GT(sideways->maximum(), 0);
    EXPECT_EQ(leading[1]->x() - (leading[0]->x() + leading[0]->width()), 8);

    // A wheel turned over the strip scrolls it sideways.
    const QPoint inside = strip->viewport()->rect().center();
    // One notch downwards and no sideways part, as an ordinary mouse sends it. The strip has to
    // turn the vertical movement into a horizontal one.
    QWheelEvent wheel(inside, strip->viewport()->mapToGlobal(inside), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(strip->viewport(), &wheel);
    EXPECT_GT(sideways->value(), 0);

    // Tabbing onto a view out of sight brings it in.
    sideways->setValue(0);
    QWidget* last = leading.last();
    last->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    EXPECT_EQ(sideways->value(), sideways->maximum());
    // The view's rectangle in viewport coordinates. It has to lie inside completely, as a view cut
    // off at the edge would still be hard to read.
    const QRect seen = QRect(last->mapTo(strip->viewport(), QPoint()), last->size());
    EXPECT_TRUE(strip->viewport()->rect().contains(seen));
}

TEST(PaneToolbar, LeadingViewsThatFitSitAtTheLeftWithoutScrolling) {
    auto* back = button(QStringLiteral("Back"));
    auto* bar = new PaneToolbar({back}, {button(QStringLiteral("Add"))});
    Shown window(bar, {600, 100});
    EXPECT_EQ(bar->leadingArea()->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(back->mapTo(bar, QPoint()).x(), 16);
}

TEST(PaneToolbar, NewViewsReplaceTheOldOnesWhichAreDeletedUnlessKept) {
    auto* back = button(QStringLiteral("Back"));
    QPointer<QWidget> sort = button(QStringLiteral("Sort"));
    QPointer<QWidget> add = button(QStringLiteral("Add"));
    auto* bar = new PaneToolbar({back, sort}, {add});
    Shown window(bar);
    auto* files = button(QStringLiteral("Files"));
    // The back button is in the old list and the new one, so it is kept and moves to second place.
    // The sort button is left out and goes.
    bar->setLeading({files, back});
    bar->setTrailing({});
    // Lets pending deletes and the new layout take effect before the pointers and positions are
    // read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(sort.isNull());
    EXPECT_TRUE(add.isNull());
    EXPECT_EQ(bar->leading(), (QList<QWidget*>{files, back}));
    EXPECT_LT(files->mapTo(bar, QPoint()).x(), back->mapTo(bar, QPoint()).x());
    EXPECT_EQ(back->mapTo(bar, QPoint()).x() - (files->mapTo(bar, QPoint()).x() + files->width()), 8);
}

TEST(PaneToolbar, ATrailingViewThatCouldShrinkKeepsItsPreferredWidth) {
    QList<QWidget*> leading;
    for (int i = 0; i < 3; ++i) leading << button(QStringLiteral("Filter number %1").arg(i + 1));
    ToolbarSearch::Options options;
    options.hint = QStringLiteral("Search phones");   // no width of its own
    auto* search = new ToolbarSearch(options);
    // Read before the bar has the search, so it is the width the search wants and not one a layout
    // gave it.
    const int preferred = search->sizeHint().width();
    auto* bar = new PaneToolbar(leading, {search});
    // Narrower than the search wants: the bar holds out for it, the leading strip gives way.
    Shown window(bar, {preferred, 100});
    EXPECT_EQ(search->width(), preferred);
    // Measured from the bar's real width, not the one asked for: with 16 on either side, the
    // search needs 32 more than the window was given.
    EXPECT_EQ(search->mapTo(bar, QPoint(search->width(), 0)).x(), bar->width() - 16);
    EXPECT_EQ(bar->leadingArea()->width(), 0);
}

// Views given after the window was built are read where the bar stands: after what comes before
// it, leading ones first, then the trailing ones, then what follows the bar. Also a view that
// could take no focus when it came (a disabled button) and the insides of a search box.
TEST(PaneToolbar, ViewsGivenLaterFollowTheBarsPlaceInTheTabOrder) {
    auto* bar = new PaneToolbar({button(QStringLiteral("Back"))}, {});
    auto* before = new QLineEdit;
    auto* after = new QLineEdit;
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->addWidget(before);
    column->addWidget(bar);
    column->addWidget(after);
    window.resize(640, 200);
    window.show();
    window.activateWindow();
    // Asserted here, unlike in Shown, because each step below depends on keyboard focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    SharedText text;
    text.setText(QStringLiteral("work"));
    ToolbarSearch::Options options;
    options.controller = &text;
    options.text = text.text();
    options.hint = QStringLiteral("Search phones");
    options.width = 160;
    auto* search = new ToolbarSearch(options);
    auto* sort = button(QStringLiteral("Sort"));
    auto* refresh = button(QStringLiteral("Refresh"));
    auto* add = button(QStringLiteral("Add"));
    // Disabled while it is handed over, so it can take no focus then, and enabled again before the
    // tabbing starts. Its place in the order must not be lost in between.
    add->setEnabled(false);
    // The trailing views are given first, the reverse of the reading order, so the tab order
    // cannot simply follow the order of the calls.
    bar->setTrailing({refresh, add});
    bar->setLeading({search, sort});
    QCoreApplication::processEvents();
    add->setEnabled(true);

    const QList<QWidget*> order{before, search->editor(), search->clearButton(), sort, refresh, add, after};
    before->setFocus(Qt::TabFocusReason);
    // Starts at 1 because the first entry has the focus already. Each Tab has to land on exactly
    // the next entry.
    for (qsizetype i = 1; i < order.size(); ++i) {
        SCOPED_TRACE(i);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), order[i]);
    }
    // The last entry has the focus now, so the way back starts one before it: with seven entries,
    // from index 5 down to 0. The index is signed, so the loop can end below zero.
    for (qsizetype i = order.size() - 2; i >= 0; --i) {
        SCOPED_TRACE(i);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        ASSERT_EQ(QApplication::focusWidget(), order[i]);
    }
}

TEST(PaneToolbar, AViewMovesBetweenGroupsAndOneDeletedByItsOwnerDropsOut) {
    auto* back = button(QStringLiteral("Back"));
    auto* sort = button(QStringLiteral("Sort"));
    QPointer<QWidget> add = button(QStringLiteral("Add"));
    auto* bar = new PaneToolbar({back, sort}, {add});
    Shown window(bar, {600, 100});

    // Naming a view in one group takes it out of the other without deleting it. The lists and its
    // parent are checked, as a view left in both would be placed twice.
    bar->setTrailing({sort, add});   // from the leading group
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->leading(), QList<QWidget*>{back});
    EXPECT_EQ(bar->trailing(), (QList<QWidget*>{sort, add.data()}));
    EXPECT_EQ(sort->parentWidget(), bar);
    EXPECT_EQ(add->x() - (sort->x() + sort->width()), 8);
    EXPECT_EQ(add->mapTo(bar, QPoint(add->width(), 0)).x(), 600 - 16);

    // Deletes the views still in the leading group, which is now the back button alone.
    bar->setLeading({});   // the moved view is not deleted with its old group
    EXPECT_FALSE(add.isNull());
    EXPECT_EQ(bar->trailing().size(), 2);

    delete sort;   // by its owner
    // The list is right straight after the delete, before any events run, so the bar does not hand
    // out a dangling pointer.
    EXPECT_EQ(bar->trailing(), QList<QWidget*>{add.data()});
    QCoreApplication::processEvents();   // the rows are built again
    // Forces the layout to run now, so the positions read below are the final ones.
    bar->layout()->activate();
    EXPECT_EQ(add->x() - (bar->leadingArea()->x() + bar->leadingArea()->width()), 8);   // no gap left behind
    bar->setTrailing({});
    // Checked without running events: the dropped view is gone when the call returns.
    EXPECT_TRUE(add.isNull());
}

TEST(SliverPinnedToolbar, TheBandStaysOnTopWhileTheViewBelowScrolls) {
    auto* list = new QScrollArea;
    auto* tall = new QWidget;
    tall->setMinimumSize(200, 2000);
    list->setWidget(tall);
    auto* bar = new PaneToolbar({button(QStringLiteral("Back"))}, {});
    auto* pinned = new SliverPinnedToolbar(bar, list);
    // Filling the window gives the view below all the height under the band. Otherwise the stretch
    // would share it and the heights would say little.
    Shown window(pinned, {400, 300}, true);

    EXPECT_EQ(bar->geometry(), QRect(0, 0, pinned->width(), 46));
    EXPECT_EQ(list->y(), 46);
    EXPECT_EQ(list->height(), pinned->height() - 46);
    list->verticalScrollBar()->setValue(700);
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->geometry(), QRect(0, 0, pinned->width(), 46));
    // The content moved up by the 700 that was scrolled while the band kept its place, so the two
    // do not scroll together.
    EXPECT_EQ(tall->y(), -700);
    // Reading order: the band's controls come before the view below.
    bar->leading().first()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // Either the scroll area or something inside it may take the focus. Both come after the band.
    EXPECT_TRUE(list == QApplication::focusWidget() || list->isAncestorOf(QApplication::focusWidget()));
}

TEST(SliverPinnedToolbar, OnlyADifferentContentReplacesTheBand) {
    QPointer<QWidget> first = new PaneToolbar({button(QStringLiteral("Back"))}, {});
    auto* pinned = new SliverPinnedToolbar(first, new QScrollArea);
    Shown window(pinned, {400, 300}, true);
    // Giving the same content again must do nothing. Treated as a replacement, it would delete the
    // very band it is about to show.
    pinned->setContent(first);
    EXPECT_FALSE(first.isNull());
    EXPECT_EQ(pinned->content(), first.data());

    auto* second = new PaneToolbar({button(QStringLiteral("Files"))}, {});
    pinned->setContent(second);
    QCoreApplication::processEvents();
    EXPECT_TRUE(first.isNull());
    // The new band takes the old one's place at the top, at full width and 46 high, with no
    // further call.
    EXPECT_EQ(second->geometry(), QRect(0, 0, pinned->width(), 46));
    second->leading().first()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(pinned->area() == QApplication::focusWidget() ||
                pinned->area()->isAncestorOf(QApplication::focusWidget()));
}

// A new band is read where the old one was, between what comes before and the view below, and
// the view is not moved for it.
TEST(SliverPinnedToolbar, ANewBandTakesTheOldOnesPlaceInTheTabOrder) {
    auto* list = new QListWidget;
    list->addItems({QStringLiteral("Phone 1"), QStringLiteral("Phone 2")});
    auto* pinned = new SliverPinnedToolbar(new PaneToolbar({button(QStringLiteral("Back"))}, {}), list);
    auto* before = new QLineEdit;
    auto* after = new QLineEdit;
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->addWidget(before);
    column->addWidget(pinned, 1);
    column->addWidget(after);
    window.resize(400, 400);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    int parentChanges = 0;
    // Counts how often the list gets a new parent. It returns false, so the list still handles
    // each event itself.
    struct Watch final : QObject {
        int* count;
        explicit Watch(int* c) : count(c) {}
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::ParentChange) ++*count;
            return false;
        }
    } watch(&parentChanges);
    // Installed once everything is built, so the moves into the layout at the start are not
    // counted and any count comes from the new band.
    list->installEventFilter(&watch);
    auto* files = button(QStringLiteral("Files"));
    auto* upload = button(QStringLiteral("Upload"));
    pinned->setContent(new PaneToolbar({files}, {upload}));
    QCoreApplication::processEvents();
    list->removeEventFilter(&watch);
    EXPECT_EQ(parentChanges, 0);

    // The new band's two buttons stand where the old one's button stood, between the field before
    // and the list.
    const QList<QWidget*> order{before, files, upload, list, after};
    before->setFocus(Qt::TabFocusReason);
    for (qsizetype i = 1; i < order.size(); ++i) {
        SCOPED_TRACE(i);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), order[i]);
    }
    // Two steps back from the last field: first to the list, then to the upload button, which is
    // the end of the new band.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), upload);
}
