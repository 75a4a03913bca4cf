/*
 * Checks popup menus on two levels. Tables of plain numbers and entries test where menus and
 * submenus are placed and how entries turn into rows, dividers and a quick row. The other tests
 * open a menu in a shown window, fetch its route from the top of the modal stack, play the pointer
 * or keyboard, and wait for the watched outcome, whose value is the chosen entry's or an invalid
 * QVariant. A menu that a test leaves open is closed and settled before its window goes, except
 * where losing the window is the case under test.
 */
#include "widgets/app_menu.h"

#include "modal_fixtures.h"

#include "support/test_clock.h"
#include "widgets/app_menu_card.h"
#include "widgets/navigator.h"

#include <QLabel>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

using Kind = MenuItem::Kind;

// The same text serves as both arguments, so a test can compare the answer with the label it
// clicked.
AppMenuEntry plain(const char* label) { return AppMenuEntry::action(QString::fromUtf8(label), QString::fromUtf8(label)); }
AppMenuEntry risky(const char* label) {
    return AppMenuEntry::destructiveAction(QString::fromUtf8(label), QString::fromUtf8(label));
}
AppMenuEntry groups() {
    // The builder gets the parent from the menu and gives it to the label, which is then owned and
    // deleted by it.
    return AppMenuEntry::withSubmenu(QStringLiteral("Move to group"), [](QWidget* parent) {
        auto* label = new QLabel(QStringLiteral("Groups"), parent);
        label->setMinimumHeight(80);
        return label;
    });
}

// Gives null when the top route is not an AppMenuRoute, so tests assert on it before going further
// where that could happen.
AppMenuRoute* topMenu(ModalWindow& w) { return qobject_cast<AppMenuRoute*>(ModalRoute::topOf(&w.window)); }

}  // namespace

TEST(MenuPlacement, OpensWhereThereIsRoom) {
    const QSizeF window(1000, 700);
    struct Case { const char* name; QPointF at; QSizeF card; QPointF expected; };
    // The window is 1000 by 700 with a limit of 8 px at the edges. 900 + 232 passes the right
    // edge, so x becomes 900 - 232 = 668; 600 + 200 passes the bottom, so y becomes 600 - 200 =
    // 400. A height of 650 fits neither way from y 300, so its bottom goes to 692 and its top to
    // 42. For 690 the same sum gives 2, which is above the limit, so the top stays at 8.
    const Case cases[] = {
        {"fits", {100, 100}, {232, 200}, {100, 100}},
        {"right edge: opens to the left", {900, 100}, {232, 200}, {668, 100}},
        {"bottom: opens upwards", {100, 600}, {232, 200}, {100, 400}},
        {"neither below nor above: bottom at the limit", {100, 300}, {232, 650}, {100, 42}},
        {"taller than the window: top at the limit", {100, 300}, {232, 690}, {100, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(placeMenu(c.at, c.card, window), c.expected);
    }
}

TEST(MenuPlacement, ASubmenuAtTheRightEdgeOpensToTheLeft) {
    const QSizeF window(1000, 700);
    // The row ends at x 322 and the submenu starts 2 px further on, at 324; its top is 5 px above
    // the row's, at 195.
    EXPECT_EQ(placeSubmenu(QRectF(100, 200, 222, 33), QSizeF(240, 100), window), QPointF(324, 195));
    // On the right it would run from 924 to 1164, past the window, so it ends 2 px left of the row
    // instead: 700 - 2 - 240 = 458.
    EXPECT_EQ(placeSubmenu(QRectF(700, 200, 222, 33), QSizeF(240, 100), window), QPointF(458, 195));
    // A top of 645 would put the bottom at 745, so the card moves up until it ends at 692: 692 -
    // 100 = 592.
    EXPECT_EQ(placeSubmenu(QRectF(100, 650, 222, 33), QSizeF(240, 100), window), QPointF(324, 592));
}

TEST(MenuItems, PlaceDividersAndTheQuickRow) {
    // The number in a row item is the entry's index in entries, so dividers and the quick row do
    // not shift it.
    struct Case { const char* name; QList<AppMenuEntry> entries; bool quick; QList<MenuItem> items; };
    const Case cases[] = {
        {"one divider before the destructive rows",
         {plain("a"), plain("b"), risky("c"), risky("d")},
         false,
         {{Kind::row, 0}, {Kind::row, 1}, {Kind::divider}, {Kind::row, 2}, {Kind::row, 3}}},
        {"quick row after a leading header",
         {AppMenuEntry::header(QStringLiteral("Accounts")), plain("a"), plain("b")},
         true,
         {{Kind::row, 0}, {Kind::quickRow}, {Kind::divider}, {Kind::row, 1}, {Kind::row, 2}}},
        {"quick row first otherwise",
         {plain("a")},
         true,
         {{Kind::quickRow}, {Kind::divider}, {Kind::row, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(menuItems(c.entries, c.quick), c.items);
    }
}

TEST(AppMenu, OpensLeftOfThePointNearTheRightEdgeAndAnswersTheChosenValue) {
    ReducedMotionGuard still(true);
    ModalWindow w(1000, 700);
    auto outcome = watch(showAppMenu(&w.window, QPointF(900, 50), {plain("Rename"), risky("Delete")}));
    AppMenuRoute* menu = topMenu(w);
    ASSERT_NE(menu, nullptr);
    const int width = int(AppMenuOptions{}.width);
    // The menu's right edge lands on the pressed point, because opening to the right from x 900
    // would leave the 1000 px window.
    EXPECT_EQ(menu->card()->geometry().left(), 900 - width);
    EXPECT_EQ(menu->card()->width(), width);
    EXPECT_EQ(menu->list()->dividerCount(), 1);
    EXPECT_EQ(menu->list()->row(1)->labelColor(), AppColors::error());
    // Rows are looked up by entry index, so Delete is row 1 although a divider stands before it.
    QTest::mouseClick(menu->list()->row(1), Qt::LeftButton);
    ASSERT_TRUE(settled(outcome));
    EXPECT_EQ(outcome->value, QVariant(QStringLiteral("Delete")));
}

TEST(AppMenu, APressOutsideOrEscapeAnswersNothing) {
    ReducedMotionGuard still(true);
    for (bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "escape" : "outside");
        ModalWindow w;
        auto outcome = watch(showAppMenu(&w.window, QPointF(50, 50), {plain("a")}));
        ASSERT_NE(topMenu(w), nullptr);
        if (escape) w.key(Qt::Key_Escape);
        else QTest::mouseClick(topMenu(w), Qt::LeftButton, {}, QPoint(700, 500));
        ASSERT_TRUE(settled(outcome));
        // An outcome also starts with an invalid value, so this proves an answer only because
        // settled has seen done first.
        EXPECT_FALSE(outcome->value.isValid());
    }
}

TEST(AppMenu, APressOnItsHeaderOrPaddingLeavesItOpen) {
    ReducedMotionGuard still(true);
    ModalWindow w;
    auto outcome = watch(showAppMenu(&w.window, QPointF(50, 50), {AppMenuEntry::header(QStringLiteral("Sort")), plain("a")}));
    AppMenuRoute* menu = topMenu(w);
    ASSERT_NE(menu, nullptr);
    const QRect card = menu->card()->geometry();
    for (QPoint at : {card.topLeft() + QPoint(40, 12), card.bottomRight() - QPoint(3, 3)}) {
        // QTest delivers a click straight to the widget it is given, so the test looks up the
        // child that would really be under the point and maps the point into that child.
        QWidget* target = menu->childAt(at);
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(menu, at));
    }
    EXPECT_FALSE(menu->isClosing());
    EXPECT_FALSE(outcome->done);
    // The same menu does close on a press 20 px beyond its corner, so it stayed open above because
    // of where the presses landed.
    QTest::mouseClick(menu, Qt::LeftButton, {}, card.bottomRight() + QPoint(20, 20));
    ASSERT_TRUE(settled(outcome));
    EXPECT_FALSE(outcome->value.isValid());
}

TEST(AppMenu, ArrowKeysWalkTheRowsAndEnterOrSpaceChooses) {
    ReducedMotionGuard still(true);
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Space)}) {
        SCOPED_TRACE(key);
        ModalWindow w;
        auto outcome = watch(showAppMenu(&w.window, QPointF(50, 50),
                                         {AppMenuEntry::header(QStringLiteral("Sort")), plain("a"), plain("b"), plain("c")}));
        AppMenuRoute* menu = topMenu(w);
        // Entry 0 is a header and cannot take focus, so the first Down goes to entry 1.
        w.key(Qt::Key_Down);
        EXPECT_EQ(QApplication::focusWidget(), menu->list()->row(1));
        w.key(Qt::Key_Down);
        w.key(Qt::Key_Down);
        // From "a" the two Downs reach "b" and "c", and Up returns to "b", which is entry 2.
        w.key(Qt::Key_Up);
        EXPECT_EQ(QApplication::focusWidget(), menu->list()->row(2));
        w.key(key);
        ASSERT_TRUE(settled(outcome));
        EXPECT_EQ(outcome->value, QVariant(QStringLiteral("b")));
    }
}

TEST(AppMenu, TheSelectedValueIsCheckedAndHeadersNeverAre) {
    ReducedMotionGuard still(true);
    ModalWindow w;
    // The anchor lives on the stack but is a child of the window. Declared after w, it is
    // destroyed first and leaves its parent; the other way round the window would try to delete
    // it.
    QPushButton anchor(QStringLiteral("Quality"), &w.window);
    anchor.setGeometry(40, 100, 232, 32);
    // A child added to a window that is already visible stays hidden until it is shown itself.
    anchor.show();
    auto outcome = watch(showAppMenuUnder(&w.window, &anchor,
                                          {AppMenuEntry::header(QStringLiteral("Quality")), plain("Auto"), plain("High")},
                                          232, QStringLiteral("High")));
    AppMenuRoute* menu = topMenu(w);
    // The menu starts 4 px below the anchor: 100 + 32 + 4 = 136.
    EXPECT_EQ(menu->card()->geometry().topLeft(), QPoint(40, 136));
    EXPECT_FALSE(menu->list()->row(1)->isSelected());
    EXPECT_TRUE(menu->list()->row(2)->isSelected());
    EXPECT_EQ(menu->list()->row(2)->labelColor(), AppColors::accent());
    // The header still uses up index 0, which is why the two choices are rows 1 and 2.
    EXPECT_EQ(menu->list()->row(0), nullptr);   // the header is no row
    menu->close();
    ASSERT_TRUE(settled(outcome));
}

TEST(AppMenu, OpensUnderItsAnchorWhenTheNavigatorSitsBelowABar) {
    ReducedMotionGuard still(true);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QWidget;
    // The bar moves the navigator 32 px down, so a position in the window and one in the navigator
    // differ by that much, and mixing them up would misplace the menu.
    bar->setFixedHeight(32);
    layout->addWidget(bar);
    auto* home = new QWidget;
    auto* root = new Navigator(home);
    layout->addWidget(root);
    auto* anchor = new QPushButton(QStringLiteral("Quality"), home);
    anchor->setGeometry(40, 100, 232, 32);
    window.resize(800, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto outcome = watch(showAppMenuUnder(anchor, anchor, {plain("Auto"), plain("High")}, 232));
    auto* menu = qobject_cast<AppMenuRoute*>(ModalRoute::topOf(home));
    ASSERT_NE(menu, nullptr);
    // Both sides are compared in window coordinates, the one system that the anchor and the card
    // share here.
    const QPoint anchorBottom = anchor->mapTo(&window, QPoint(0, anchor->height()));
    EXPECT_EQ(menu->card()->mapTo(&window, QPoint(0, 0)), anchorBottom + QPoint(0, 4));
    menu->close();
    ASSERT_TRUE(settled(outcome));
}

TEST(AppMenu, ASubmenuClosesAfterItsGraceUnlessThePointerReachesIt) {
    ReducedMotionGuard still(true);
    TestClock clock;
    ModalWindow w(1000, 700);
    auto outcome = watch(showAppMenu(&w.window, QPointF(50, 50), {groups(), plain("Rename"), plain("Pin")}));
    AppMenuRoute* menu = topMenu(w);
    // Hovering the row opens its submenu at once, with no advance of the clock.
    menu->hoverRow(0);
    ASSERT_EQ(menu->openSubmenu(), 0);
    ASSERT_NE(menu->submenuCard(), nullptr);
    EXPECT_TRUE(menu->list()->row(0)->isSubmenuOpen());
    // The submenu overlaps the row's interactive area by 3 px of the card's margin.
    EXPECT_EQ(menu->submenuCard()->geometry().left(), menu->list()->row(0)->mapTo(menu, QPoint()).x() +
                                                          menu->list()->row(0)->width() + 2);

    menu->hoverRow(1);   // crossing a plain row
    menu->hoverRow(2);   // the grace does not restart
    // One millisecond short of the 250 ms grace, so the submenu must still be open.
    clock.advance(249ms);
    EXPECT_EQ(menu->openSubmenu(), 0);
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(menu->submenuCard(), &enter);   // reached the card
    // This brings the time to 259 ms, past the end of the grace, so the submenu is open only
    // because entering the card called off the closing.
    clock.advance(10ms);
    EXPECT_EQ(menu->openSubmenu(), 0);

    // Leaving for a plain row again starts a new, full grace; the 259 ms already spent do not
    // count.
    menu->hoverRow(1);
    clock.advance(250ms);
    EXPECT_FALSE(menu->openSubmenu().has_value());
    EXPECT_EQ(menu->submenuCard(), nullptr);
    EXPECT_FALSE(menu->list()->row(0)->isSubmenuOpen());
    menu->close();
    ASSERT_TRUE(settled(outcome));
}

TEST(AppMenu, ThePointerCrossingRowsOnItsWayToTheSubmenuKeepsItOpen) {
    ReducedMotionGuard still(true);
    TestClock clock;
    ModalWindow w(1000, 700);
    auto outcome = watch(showAppMenu(&w.window, QPointF(50, 50), {groups(), plain("Rename"), plain("Pin")}));
    AppMenuRoute* menu = topMenu(w);
    ASSERT_NE(menu, nullptr);
    const auto moveTo = [&](QWidget* target) {
        // The move goes to the window at the target's centre, so the menu has to work out the row
        // or card under the pointer by itself, unlike with a direct hoverRow call.
        QTest::mouseMove(&w.window, target->mapTo(&w.window, target->rect().center()));
    };
    moveTo(menu->list()->row(0));
    ASSERT_EQ(menu->openSubmenu(), 0);
    moveTo(menu->list()->row(1));
    EXPECT_TRUE(menu->isClosePending());
    clock.advance(249ms);
    // Asserted before the next step, which maps the card's position and would crash on null.
    ASSERT_NE(menu->submenuCard(), nullptr);
    moveTo(menu->submenuCard());
    EXPECT_FALSE(menu->isClosePending());
    clock.advance(10ms);
    EXPECT_EQ(menu->openSubmenu(), 0);

    moveTo(menu->list()->row(2));
    clock.advance(250ms);
    EXPECT_FALSE(menu->openSubmenu().has_value());
    menu->close();
    ASSERT_TRUE(settled(outcome));
}

TEST(AppMenu, AnswersNothingWhenTheWindowGoesWithItOpen) {
    ReducedMotionGuard still(true);
    // Held by pointer so that the window can be destroyed while the menu is still open.
    auto w = std::make_unique<ModalWindow>();
    auto outcome = watch(showAppMenu(&w->window, QPointF(50, 50), {plain("a")}));
    ASSERT_NE(topMenu(*w), nullptr);
    w.reset();
    // The waiting task must finish even though its window is gone; a task left suspended would
    // time out here.
    ASSERT_TRUE(settled(outcome));
    EXPECT_FALSE(outcome->value.isValid());
}

TEST(AppMenu, ADisabledSubmenuDoesNotOpen) {
    ReducedMotionGuard still(true);
    ModalWindow w;
    AppMenuEntry entry = groups();
    entry.enabled = false;
    auto outcome = watch(showAppMenu(&w.window, QPointF(50, 50), {entry, plain("a")}));
    AppMenuRoute* menu = topMenu(w);
    menu->hoverRow(0);
    // An enabled submenu opens as soon as its row is hovered, so checking without any wait is
    // enough.
    EXPECT_FALSE(menu->openSubmenu().has_value());
    menu->close();
    ASSERT_TRUE(settled(outcome));
}

// The list must not paint a square over the card: its rounded corners and bottom border
// stay the card's own, with a quick row or without.
TEST(AppMenu, TheListLeavesTheCardsRoundedCornersClear) {
    ReducedMotionGuard still(true);
    for (bool quick : {false, true}) {
        SCOPED_TRACE(quick ? "quick row" : "no quick row");
        ModalWindow w(1000, 700);
        AppMenuOptions options;
        if (quick) options.quick = {plain("Open"), plain("Restart")};
        auto outcome = watch(showAppMenu(&w.window, QPointF(50, 50),
                                         {AppMenuEntry::header(QStringLiteral("Work phone")), plain("Files"), groups(),
                                          risky("Reset & delete")},
                                         options));
        AppMenuRoute* menu = topMenu(w);
        ASSERT_NE(menu, nullptr);
        // Without the window background that grab() adds, so only what the card and its
        // children paint shows.
        QImage card(menu->card()->size(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels; clearing it first makes alpha 0 mean that nothing
        // was painted there.
        card.fill(Qt::transparent);
        menu->card()->render(&card, QPoint(), QRegion(), QWidget::DrawChildren);
        // The left corners: the right ones lie under the list's idle scroll bar, which the
        // test platform's style paints.
        for (QPoint corner : {QPoint(2, 2), QPoint(2, card.height() - 3)}) {
            SCOPED_TRACE(QStringLiteral("%1,%2").arg(corner.x()).arg(corner.y()).toStdString());
            // The points lie 2 px in from both edges, outside the curve of the corner, so a child
            // that filled its whole rectangle would show up here.
            EXPECT_EQ(card.pixelColor(corner).alpha(), 0);
        }
        // Inside the corners the card's own surface shows.
        EXPECT_EQ(card.pixelColor(card.width() / 2, card.height() - 3).alpha(), 255);
        menu->close();
        ASSERT_TRUE(settled(outcome));
    }
}
