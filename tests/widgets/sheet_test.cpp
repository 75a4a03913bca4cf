/*
 * Drives sheets, menus, side panels and confirmation sheets through their routes, checking
 * placement, sizing, closing, focus, stacking and accessibility. A typical case opens a route over
 * a ModalWindow, finds it again with ModalRoute::topOf, acts on it and waits for the watched
 * outcome, which holds the value the route was closed with. Reduced motion is usually switched on
 * first, so that geometry and visibility can be read right after opening; the cases about
 * transitions switch it off and move the animation on by hand. A few cases need no route and test
 * placement arithmetic, padding, colours or text matching directly.
 */
#include "widgets/app_sheet_route.h"

#include "modal_fixtures.h"

#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "widgets/app_menu.h"
#include "widgets/app_sheet.h"
#include "widgets/app_text_field.h"
#include "widgets/confirmation_sheet.h"
#include "widgets/fit_scroll.h"
#include "widgets/modal_close_button.h"
#include "widgets/navigator.h"
#include "widgets/overlay_layer.h"
#include "widgets/primary_button.h"
#include "widgets/side_panel.h"
#include "widgets/styled_text.h"

#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Serves as the builder for showAppSheet wherever the content does not matter. The scope is passed
// on to the AppSheet, which ties the sheet to its route from the start.
QWidget* emptySheet(QWidget* scope) {
    auto* body = new QWidget;
    body->setMinimumHeight(2000);   // taller than any window: the limit decides
    return new AppSheet(body, AppSheet::defaultPadding(), scope);
}

// The sheet is the return value, so the outcome comes back through the pointer. It is stored
// before the route is looked up, and the result is null when no route opened or it holds no
// confirmation sheet; callers assert on that before going on.
ConfirmationSheet* openConfirmation(ModalWindow& w, const ConfirmationOptions& options,
                                    std::shared_ptr<Outcome<bool>>* outcome) {
    *outcome = watch(showConfirmationSheet(&w.window, QStringLiteral("Delete"), QStringLiteral("This cannot be undone."),
                                           QStringLiteral("Delete this phone?"), options));
    ModalRoute* top = ModalRoute::topOf(&w.window);
    return top ? top->findChild<ConfirmationSheet*>() : nullptr;
}

}  // namespace

TEST(SheetPlacement, FillsSmallWindowsAndKeepsALimitOnComfortableOnes) {
    struct Case { QSizeF window; QSizeF limit; qreal margin; QSizeF surface; };
    // A window narrower than 568 or lower than 360 is filled without a margin, which the first two
    // cases miss by one pixel each. From there on the limit is 520 wide and 0.84 of the window's
    // height, and the surface is that less 24 on each side: 360 gives 302.4 and then 254.4, 900
    // gives 756 and then 708.
    const Case cases[] = {
        {{567, 800}, {567, 800}, 0, {567, 800}},
        {{800, 359}, {800, 359}, 0, {800, 359}},
        {{568, 360}, {520, 302.4}, 24, {472, 254.4}},
        {{1360, 900}, {520, 756}, 24, {472, 708}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.window.width() << "x" << c.window.height());
        const SheetPlacement placement = SheetPlacement::forWindow(c.window);
        EXPECT_EQ(placement.limit, c.limit);
        EXPECT_EQ(placement.margin, c.margin);
        // Content that asks for 5000 is taller than each window here, so the surface height comes
        // from the limit alone.
        const QRectF surface = placement.surface(c.window, [](qreal) { return 5000.0; });
        EXPECT_NEAR(surface.width(), c.surface.width(), 1e-9);
        EXPECT_NEAR(surface.height(), c.surface.height(), 1e-9);
        EXPECT_NEAR(surface.center().x(), c.window.width() / 2, 1e-9);
        EXPECT_NEAR(surface.center().y(), c.window.height() / 2, 1e-9);
    }
}

TEST(AppSheet, IsPlacedInTheWindowAndFollowsItsResizes) {
    ReducedMotionGuard still(true);
    ModalWindow w(567, 800);
    auto outcome = watch(showAppSheet(&w.window, emptySheet));
    auto* route = qobject_cast<AppSheetRoute*>(ModalRoute::topOf(&w.window));
    ASSERT_NE(route, nullptr);
    QWidget* scope = route->content()->parentWidget();
    EXPECT_EQ(scope->geometry(), QRect(0, 0, 567, 800));
    // One resize crosses both thresholds, from a filled window to a comfortable one. The geometry
    // is read with no event processing in between, so the route has to place its sheet during the
    // resize itself. The exact height of 254.4 ends up as 254 whole pixels.
    w.window.resize(568, 360);
    EXPECT_EQ(scope->geometry().width(), 472);
    EXPECT_EQ(scope->geometry().height(), 254);
    route->close(QStringLiteral("done"));
    ASSERT_TRUE(settled(outcome));
    EXPECT_EQ(outcome->value, QVariant(QStringLiteral("done")));
}

TEST(AppSheet, DrawsItsCloseButtonOnlyInsideASheet) {
    ReducedMotionGuard still(true);
    // Built without a scope and outside a route, the sheet has nothing to close, so it gets no
    // button.
    AppSheet onPage(new QWidget);
    EXPECT_EQ(onPage.closeButton(), nullptr);
    EXPECT_FALSE(AppSheet::drawsClose(&onPage));

    ModalWindow w;
    auto outcome = watch(showAppSheet(&w.window, emptySheet));
    auto* sheet = ModalRoute::topOf(&w.window)->findChild<AppSheet*>();
    ASSERT_NE(sheet, nullptr);
    ASSERT_NE(sheet->closeButton(), nullptr);
    EXPECT_EQ(sheet->closeButton()->accessibleNode().label, QStringLiteral("Close"));
    sheet->closeButton()->activate();
    ASSERT_TRUE(settled(outcome));
    // Closing by the button carries no value, which lets a caller tell it from a choice.
    EXPECT_FALSE(outcome->value.isValid());
}

TEST(AppSheet, KeepsTenMorePixelsAboveItsContent) {
    struct Case { const char* name; QMarginsF padding; QRect child; };
    // The child's top is the padding's top plus the extra 10, while the sides use the padding
    // alone: in the confirmation case 10 + 10 = 20 down, and 400 - 22 - 22 = 356 wide.
    const Case cases[] = {
        {"default", AppSheet::defaultPadding(), {20, 20, 360, 100}},
        {"list", AppSheet::listPadding(), {20, 20, 360, 100}},
        {"confirmation", {22, 10, 22, 22}, {22, 20, 356, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* body = new QWidget;
        body->setFixedHeight(100);
        AppSheet sheet(body, c.padding);
        sheet.resize(400, sheet.sizeHint().height());
        sheet.show();
        EXPECT_EQ(body->geometry(), c.child);
        // For the confirmation padding this is 100 + 10 + 10 + 22 = 142.
        EXPECT_EQ(sheet.height(), 100 + 10 + int(c.padding.top() + c.padding.bottom()));
    }
}

TEST(AppSheet, FollowsItsContentWhenItGrowsAfterOpening) {
    ReducedMotionGuard still(true);
    ModalWindow w(1000, 800);
    // Filled in by the builder, so it may be used only after showAppSheet has run it.
    QWidget* more = nullptr;
    auto outcome = watch(showAppSheet(&w.window, [&more](QWidget* scope) {
        auto* body = new QWidget;
        auto* layout = new QVBoxLayout(body);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto* field = new QWidget;
        field->setFixedHeight(60);
        layout->addWidget(field);
        more = new QWidget;
        more->setFixedHeight(80);   // an error line shown later
        more->hide();
        layout->addWidget(more);
        return new AppSheet(body, AppSheet::defaultPadding(), scope);
    }));
    auto* route = qobject_cast<AppSheetRoute*>(ModalRoute::topOf(&w.window));
    ASSERT_NE(route, nullptr);
    QWidget* scope = route->content()->parentWidget();
    const int before = scope->height();
    // A box layout gives a hidden widget no room, so only the 60 of the field counts. The 40
    // around it are the default padding and the extra 10 above the content.
    EXPECT_EQ(before, 60 + 20 + 20);
    more->show();
    // Showing a child only posts a layout request, so the sheet grows once events have run, not
    // within show().
    EXPECT_TRUE(test::waitUntil([&] { return scope->height() == before + 80; }, std::chrono::seconds(5)))
        << scope->height();
    // At 180 high the sheet starts at (800 - 180) / 2 = 310; growing downwards only would leave it
    // at 350.
    EXPECT_EQ(scope->y(), (800 - scope->height()) / 2);   // still centred
    more->hide();
    EXPECT_TRUE(test::waitUntil([&] { return scope->height() == before; }, std::chrono::seconds(5))) << scope->height();
    route->close();
    ASSERT_TRUE(settled(outcome));
}

TEST(FitScroll, DropsItsScrollBarOnceTheColumnFitsAtItsFullWidth) {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* text = new StyledText(QStringLiteral("Priced for the 4 days left to Dec 20, 2026, less $1.12 credit for the time "
                                               "already paid. The renewal date does not move."),
                                [] { return AppText::bodySm(); }, true, column);
    layout->addWidget(text);
    FitScroll scroll(column);
    // A width at which the bar's room makes the text wrap once more.
    const int bar = scroll.verticalScrollBar()->sizeHint().width();
    // At this width the column fits without the bar but is taller beside it. A scroll area that
    // measured the column only in the width left by the bar would find it too tall and keep the
    // bar for good. The search must end before 600, or the text never wraps differently and the
    // case would prove nothing.
    int width = 200;
    while (width < 600 && column->heightForWidth(width) == column->heightForWidth(width - bar)) ++width;
    ASSERT_LT(width, 600);

    scroll.resize(width, 10);   // too short: the bar shows
    scroll.show();
    ASSERT_TRUE(test::waitUntil([&] { return scroll.verticalScrollBar()->isVisible(); }));
    // Exactly the height the column needs at full width, with no pixel to spare.
    scroll.resize(width, scroll.heightForWidth(width));
    EXPECT_TRUE(test::waitUntil([&] { return !scroll.verticalScrollBar()->isVisible(); }));
    EXPECT_EQ(column->width(), width);
    // The visible region equals the whole rectangle only if no part of the text is clipped.
    EXPECT_EQ(text->visibleRegion(), QRegion(text->rect()));
    // Too short again: the bar comes back, and all of the column can be scrolled to.
    scroll.resize(width, 10);
    EXPECT_TRUE(test::waitUntil([&] { return scroll.verticalScrollBar()->isVisible(); }));
    EXPECT_EQ(scroll.verticalScrollBar()->maximum(), column->height() - scroll.viewport()->height());
}

TEST(AppSheet, DrawsItsCloseButtonWhenItsWrapperIsAdoptedLater) {
    ReducedMotionGuard still(true);
    ModalWindow w;
    AppSheet* sheet = nullptr;
    auto outcome = watch(showAppSheet(&w.window, [&sheet](QWidget*) {
        auto* wrapper = new QWidget;   // a sheet class builds its surface before it has a parent
        auto* layout = new QVBoxLayout(wrapper);
        // No scope is passed and the sheet's parent is a wrapper that belongs to no window yet.
        // The close button therefore cannot be settled in the constructor; it has to appear once
        // the wrapper is taken into the route.
        sheet = new AppSheet(new QWidget, AppSheet::defaultPadding());
        layout->addWidget(sheet);
        return wrapper;
    }));
    ASSERT_NE(sheet, nullptr);
    ASSERT_NE(sheet->closeButton(), nullptr);
    EXPECT_TRUE(sheet->closeButton()->isVisible());
    ModalRoute::topOf(&w.window)->close();
    ASSERT_TRUE(settled(outcome));
}

TEST(AppSheet, MovesInAsAPictureAndShowsItsControlsOnceInPlace) {
    ReducedMotionGuard moving(false);
    ModalWindow w;
    auto outcome = watch(showAppSheet(&w.window, emptySheet));
    ModalRoute* route = ModalRoute::topOf(&w.window);
    auto* sheet = route->findChild<AppSheet*>();
    ASSERT_TRUE(route->isTransitioning());
    EXPECT_FALSE(sheet->isVisible());   // drawn from its snapshot meanwhile
    // Moves the animation to a fixed point, so the grab does not depend on how fast the machine
    // runs.
    seekAnimations(route, std::chrono::milliseconds(100));
    const QImage midway = w.window.grab().toImage();
    EXPECT_NE(midway.pixelColor(400, 300), QColor(Qt::black));
    // The controls may be checked only after the transition ends, since the sheet itself stays
    // hidden until then.
    ASSERT_TRUE(test::waitUntil([&] { return !route->isTransitioning(); }, std::chrono::seconds(5)));
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_DOUBLE_EQ(route->shown(), 1.0);
    route->close();
    ASSERT_TRUE(settled(outcome));
}

TEST(ConfirmationSheet, TypedConfirmationIgnoresCaseAndOuterBlanks) {
    struct Case { const char* typed; bool confirms; };
    // Blanks around the word are dropped and case is ignored, but blanks inside it count: "Pixel
    // 8" with two of them does not match. An empty entry does not confirm either.
    const Case cases[] = {{" pixel 8 ", true}, {"PIXEL 8", true}, {"Pixel 8", true},
                          {"Pixel  8", false}, {"Pixel", false}, {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(ConfirmationSheet::confirms(QString::fromUtf8(c.typed), QStringLiteral("Pixel 8")), c.confirms);
    }
}

TEST(ConfirmationSheet, TheConfirmButtonFollowsTheTypedWord) {
    ReducedMotionGuard still(true);
    ModalWindow w;
    std::shared_ptr<Outcome<bool>> outcome;
    ConfirmationOptions options;
    options.typeToConfirm = QStringLiteral("Pixel 8");
    ConfirmationSheet* sheet = openConfirmation(w, options, &outcome);
    ASSERT_NE(sheet, nullptr);
    QLineEdit* edit = qobject_cast<QLineEdit*>(sheet->field()->editor());
    EXPECT_EQ(edit->accessibleName(), QStringLiteral("Type Pixel 8 to confirm"));
    EXPECT_FALSE(sheet->confirmButton()->isUsable());
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral(" pixel 8 "));
    EXPECT_TRUE(sheet->confirmButton()->isUsable());
    // The first Backspace removes only the trailing blank, and " pixel 8" would still match. The
    // second takes the 8, which leaves " pixel " and makes the button unusable.
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_FALSE(sheet->confirmButton()->isUsable());
    QTest::keyClicks(edit, QStringLiteral("8"));
    // Created after the typing, so the log covers the confirming press alone.
    HapticLog haptics;
    sheet->confirmButton()->activate();
    ASSERT_TRUE(settled(outcome));
    EXPECT_TRUE(outcome->value);
    EXPECT_EQ(haptics.impacts, QList<HapticImpact>{HapticImpact::medium});
}

TEST(ConfirmationSheet, EveryWayOutButConfirmAnswersNo) {
    ReducedMotionGuard still(true);
    enum class Way { cancel, close, barrier, escape, windowGone };
    for (Way way : {Way::cancel, Way::close, Way::barrier, Way::escape, Way::windowGone}) {
        SCOPED_TRACE(int(way));
        // Held by pointer so that one case can destroy the window while the sheet is open. The
        // outcome is shared and outlives it.
        auto w = std::make_unique<ModalWindow>();
        std::shared_ptr<Outcome<bool>> outcome;
        ConfirmationSheet* sheet = openConfirmation(*w, {}, &outcome);
        ASSERT_NE(sheet, nullptr);
        switch (way) {
        case Way::cancel: sheet->cancelLine()->activate(); break;
        case Way::close: sheet->findChild<ModalCloseButton*>()->activate(); break;
        // The point (3, 3) lies in the window's corner, clear of the centred sheet, so the press
        // lands on the barrier.
        case Way::barrier: QTest::mouseClick(ModalRoute::topOf(&w->window), Qt::LeftButton, {}, QPoint(3, 3)); break;
        case Way::escape: w->key(Qt::Key_Escape); break;
        // Nothing after this may use the window. The outcome must still settle, with false, or
        // whoever waits for the answer would wait for ever.
        case Way::windowGone: w.reset(); break;
        }
        ASSERT_TRUE(settled(outcome));
        EXPECT_FALSE(outcome->value);
    }
}

TEST(ConfirmationSheet, APressOnItsOwnTextLeavesItOpen) {
    ReducedMotionGuard still(true);
    ModalWindow w;
    std::shared_ptr<Outcome<bool>> outcome;
    ConfirmationSheet* sheet = openConfirmation(w, {}, &outcome);
    ASSERT_NE(sheet, nullptr);
    ModalRoute* route = ModalRoute::topOf(&w.window);
    StyledText* title = nullptr;
    // The heading is found by its text, as the sheet holds several StyledText widgets.
    for (StyledText* text : sheet->findChildren<StyledText*>())
        if (text->text() == QStringLiteral("Delete this phone?")) title = text;
    ASSERT_NE(title, nullptr);
    // Qt hands a mouse press that a widget ignores on to its parent. Unless the sheet stops it, a
    // press on plain text would climb to the route and count as one on the barrier.
    QTest::mouseClick(title, Qt::LeftButton, {}, title->rect().center());
    QWidget* surface = sheet->findChild<AppSheet*>();
    QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(surface->width() - 4, surface->height() - 4));   // padding
    EXPECT_FALSE(route->isClosing());
    EXPECT_FALSE(outcome->done);
    // The value true arrives only if no earlier press has already answered with false.
    route->close(true);
    ASSERT_TRUE(settled(outcome));
    EXPECT_TRUE(outcome->value);
}

TEST(ModalRoute, TheBarrierIsAButtonThatAssistiveTechnologyCanPress) {
    ReducedMotionGuard still(true);
    enum class Kind { sheet, menu, panel };
    struct Case { Kind kind; const char* label; };
    for (const Case c : {Case{Kind::sheet, "Dismiss"}, Case{Kind::menu, "Dismiss menu"},
                         Case{Kind::panel, "Close notifications"}}) {
        SCOPED_TRACE(c.label);
        ModalWindow w;
        // Only one of the two outcomes is set in each round, because a panel's has another type;
        // the branch at the end picks the one to wait for.
        std::shared_ptr<Outcome<QVariant>> chosen;
        std::shared_ptr<Outcome<bool>> closed;
        switch (c.kind) {
        case Kind::sheet: chosen = watch(showAppSheet(&w.window, emptySheet)); break;
        case Kind::menu:
            chosen = watch(showAppMenu(&w.window, QPointF(40, 40), {AppMenuEntry::action(QStringLiteral("a"), 1)}));
            break;
        case Kind::panel:
            // A panel takes its barrier's label from the caller, while the sheet and the menu
            // bring their own.
            closed = watch(showSidePanel(&w.window, [](QWidget* parent) { return new QWidget(parent); },
                                         QString::fromUtf8(c.label)));
            break;
        }
        QAccessibleInterface* barrier = barrierOf(ModalRoute::topOf(&w.window));
        ASSERT_NE(barrier, nullptr);
        EXPECT_EQ(barrier->text(QAccessible::Name), QString::fromUtf8(c.label));
        ASSERT_NE(barrier->actionInterface(), nullptr);
        EXPECT_TRUE(barrier->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        // Pressing through the accessibility interface sends no mouse event, so this shows that
        // the barrier's action closes the route by itself.
        barrier->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        if (chosen) {
            ASSERT_TRUE(settled(chosen));
            EXPECT_FALSE(chosen->value.isValid());
        } else {
            ASSERT_TRUE(settled(closed));
        }
    }
}

TEST(ConfirmationSheet, DestructiveWinsOverTheConfirmColourAndTintsTheIcon) {
    ConfirmationOptions options;
    options.destructive = true;
    // Green is set only to be overruled: with destructive on, both the button and the icon take
    // the error colour, while the note has the warning colour.
    options.confirmColor = ColorRef(QColor(Qt::green));
    options.icon = &AppIcons::trash;
    options.note = QStringLiteral("Files go too.");
    ConfirmationSheet sheet(QStringLiteral("Delete"), QStringLiteral("Sure?"), QStringLiteral("Delete?"), options);
    EXPECT_EQ(sheet.buttonColor(), AppColors::error());
    EXPECT_EQ(sheet.iconColor(), AppColors::error());
    EXPECT_EQ(sheet.noteColor(), AppColors::warning());

    ConfirmationOptions plain;
    plain.confirmColor = ColorRef(QColor(Qt::green));
    ConfirmationSheet calm(QStringLiteral("Go"), QStringLiteral("Sure?"), QStringLiteral("Go?"), plain);
    // Without destructive the colour given in the options is used as it is.
    EXPECT_EQ(calm.buttonColor(), QColor(Qt::green));
}

TEST(ModalRoute, TabNeverLeavesTheTopSheet) {
    ReducedMotionGuard still(true);
    ModalWindow w;
    std::shared_ptr<Outcome<bool>> outcome;
    ConfirmationOptions options;
    options.typeToConfirm = QStringLiteral("Pixel 8");
    ConfirmationSheet* sheet = openConfirmation(w, options, &outcome);
    ASSERT_NE(sheet, nullptr);
    ModalRoute* route = ModalRoute::topOf(&w.window);
    QSet<QWidget*> visited;
    for (int i = 0; i < 12; ++i) {
        // Two steps forward and one back, so focus meets the ends of the chain in both directions
        // while still advancing one step in three.
        w.key(i % 3 == 2 ? Qt::Key_Backtab : Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        EXPECT_TRUE(route->isAncestorOf(focus)) << focus->metaObject()->className();
        visited << focus;
    }
    EXPECT_GE(visited.size(), 3);   // field, confirm, cancel (and the close button)
    EXPECT_TRUE(w.page->isEnabled());   // nothing beneath is disabled

    w.page->setFocus();   // a shortcut or a click that slipped through
    // Focus that lands on the page must be brought back at once. The route itself is accepted as
    // well as its children, since it may hold the focus when no child does.
    EXPECT_TRUE(route->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == route);
    route->close();
    ASSERT_TRUE(settled(outcome));
}

TEST(ModalRoute, LivesOnTheRootNavigatorUnderItsOverlay) {
    ReducedMotionGuard still(true);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* root = new Navigator(new QWidget);
    layout->addWidget(root);
    window.resize(800, 600);
    window.show();
    QWidget* home = root->top();
    // Opened from the page inside the navigator, not from the window, to show that the route finds
    // its way to the navigator.
    auto outcome = watch(showAppSheet(home, emptySheet));
    ModalRoute* route = ModalRoute::topOf(home);
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(root->top(), route);
    EXPECT_TRUE(home->isVisible());   // the page shows through the barrier
    // Qt paints later siblings over earlier ones, so a higher index means the overlay lies above
    // the route.
    EXPECT_GT(root->children().indexOf(root->overlay()), root->children().indexOf(route));   // toasts stay on top

    root->push(new QWidget);   // a page above the sheet has the keys
    // The sheet is still open here; topOf reports a route only while it is the navigator's top.
    EXPECT_EQ(ModalRoute::topOf(home), nullptr);
    root->pop();
    EXPECT_EQ(ModalRoute::topOf(home), route);

    route->close(true);
    ASSERT_TRUE(settled(outcome));
    EXPECT_EQ(outcome->value, QVariant(true));
    // The outcome may settle before the route has left the navigator, so the depth is waited for.
    // One means that only the home page remains.
    EXPECT_TRUE(test::waitUntil([&] { return root->depth() == 1; }, std::chrono::seconds(5)));
}

// A sheet opened from a sheet takes its place: the one below, taller here, does not show
// around it, and the window is dimmed once, as under a single sheet. The one below is back as
// soon as the one above leaves.
TEST(AppSheet, ASheetOpenedFromASheetTakesItsPlace) {
    ModalWindow w(1000, 800);
    const QPoint aside(5, 795);   // beside every sheet, over the bare page
    std::shared_ptr<Outcome<QVariant>> lower;
    std::shared_ptr<Outcome<QVariant>> upper;
    ModalRoute* first = nullptr;
    QWidget* firstSheet = nullptr;
    QPoint lowerOnly;   // on the lower sheet, above where the upper one lies
    QColor dimmed;
    // With the default padding this sheet is 140 high and starts at 330 in the 800 high window.
    // The lower one reaches its limit, 0.84 * 800 - 48 = 624, and starts at 88. The probe 10 below
    // that top edge, at 98, is therefore on the lower sheet and well above the upper one.
    const auto shortSheet = [](QWidget* scope) {
        auto* body = new QWidget;
        body->setFixedHeight(100);
        return new AppSheet(body, AppSheet::defaultPadding(), scope);
    };
    {
        // The guard lives in its own block because the second half needs motion switched on.
        ReducedMotionGuard still(true);
        lower = watch(showAppSheet(&w.window, emptySheet));
        first = ModalRoute::topOf(&w.window);
        firstSheet = first->findChild<AppSheet*>();
        ASSERT_NE(firstSheet, nullptr);
        // Taken with one sheet open, this is the reference for a page dimmed once; a second scrim
        // would make it darker.
        dimmed = w.window.grab().toImage().pixelColor(aside);
        lowerOnly = firstSheet->mapTo(&w.window, QPoint(firstSheet->width() / 2, 10));
        // The lower sheet must differ from the dimmed page at this point, or the later comparison
        // could not tell whether it is gone.
        EXPECT_NE(w.window.grab().toImage().pixelColor(lowerOnly), dimmed);

        upper = watch(showAppSheet(firstSheet, shortSheet));
        ModalRoute* second = ModalRoute::topOf(&w.window);
        ASSERT_NE(second, first);
        EXPECT_FALSE(firstSheet->isVisible());
        const QImage stacked = w.window.grab().toImage();
        EXPECT_EQ(stacked.pixelColor(aside), dimmed);       // one scrim, not two
        EXPECT_EQ(stacked.pixelColor(lowerOnly), dimmed);   // nothing of the lower sheet peeks out

        second->close(QStringLiteral("picked"));
        ASSERT_TRUE(settled(upper));
        EXPECT_TRUE(firstSheet->isVisible());
        EXPECT_EQ(ModalRoute::topOf(&w.window), first);
    }
    {
        ReducedMotionGuard moving(false);
        upper = watch(showAppSheet(firstSheet, shortSheet));
        ModalRoute* second = ModalRoute::topOf(&w.window);
        ASSERT_TRUE(second->isTransitioning());
        seekAnimations(second, std::chrono::milliseconds(100));
        // The lower sheet may not vanish at the start of the transition, since the upper one does
        // not cover its place yet and the bare page would flash through.
        const QColor midway = w.window.grab().toImage().pixelColor(lowerOnly);   // fading out under it
        EXPECT_NE(midway, dimmed);
        ASSERT_TRUE(test::waitUntil([&] { return !second->isTransitioning(); }, std::chrono::seconds(5)));
        EXPECT_FALSE(firstSheet->isVisible());
        second->close();
        // Read before the outcome settles, while the upper sheet is still on its way out.
        EXPECT_TRUE(firstSheet->isVisible());   // back at once, under the leaving sheet
        ASSERT_TRUE(settled(upper));
    }
    // The lower route has stayed open through both rounds, and its outcome settles only now.
    first->close();
    ASSERT_TRUE(settled(lower));
}
