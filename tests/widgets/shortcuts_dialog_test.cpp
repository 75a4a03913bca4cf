// The keyboard shortcuts list: its fixed tables, and how the dialog sits and splits its groups
// at each window width.

#include "widgets/shortcuts_dialog.h"

#include "modal_fixtures.h"

#include "widgets/global_shortcuts.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

namespace {

QStringList titles(const QList<ShortcutGroup>& groups) {
    QStringList out;
    for (const auto& group : groups) out << group.title;
    return out;
}

// The dialog open over a window of `width` × 800.
struct OpenDialog {
    explicit OpenDialog(int width, bool phone = false) : window(width, 800) {
        outcome = watch(showShortcutsDialog(window.page, phone));
        test::drainEvents();
        route = window.window.findChild<ShortcutsDialogRoute*>();
    }
    // Where a group's block lies in the card.
    QRect block(const QString& title) const {
        for (QWidget* widget : route->card()->findChildren<QWidget*>())
            if (widget->accessibleName() == title && widget->isVisible())
                return QRect(widget->mapTo(route->card(), QPoint()), widget->size());
        return {};
    }
    ReducedMotionGuard still{true};   // the cards show at once, laid out
    ModalWindow window;
    std::shared_ptr<Outcome<bool>> outcome;
    QPointer<ShortcutsDialogRoute> route;
};

}  // namespace

TEST(ShortcutGroups, TheMainListNamesTheShellsKeys) {
    const auto groups = shortcutGroups(false);
    EXPECT_EQ(titles(groups), (QStringList{"Go to", "Phones", "Text", "Help"}));
    const ShortcutRow& first = groups[0].rows[0];
    EXPECT_EQ(first.keys, (QStringList{"Ctrl", QStringLiteral("1 \u2013 5")}));
    EXPECT_EQ(first.description, "Devices, Store, Wallet, Proxies, Learn");
    // The reserved key is whatever the registry calls it.
    EXPECT_EQ(groups[1].rows[0].keys, (QStringList{GlobalShortcuts::reservedLabel(), "N"}));
    EXPECT_EQ(groups[1].rows[4].description, "Close what is open");
    // The searches are listed with their keys under Help: Ctrl+F is a page's own search or, where
    // the page has none, everything, so it is no longer the phones' key.
    for (const ShortcutRow& row : groups[1].rows) EXPECT_NE(row.keys, (QStringList{"Ctrl", "F"}));
    ASSERT_EQ(groups[3].rows.size(), 4);
    EXPECT_EQ(groups[3].rows[0].keys, (QStringList{"Ctrl", "K"}));
    EXPECT_EQ(groups[3].rows[1].keys, (QStringList{"Ctrl", "F"}));
    EXPECT_EQ(groups[3].rows[1].description, "Search this page; elsewhere, everything");
    // A fresh table on each call.
    EXPECT_NE(&shortcutGroups(false)[0], &groups[0]);
}

TEST(ShortcutGroups, ThePhoneListHasPhoneAndWindowGroups) {
    const auto groups = shortcutGroups(true);
    EXPECT_EQ(titles(groups), (QStringList{"Phone", "Window"}));
    EXPECT_EQ(groups[0].rows.size(), 12);
    EXPECT_EQ(groups[1].rows.size(), 4);
    EXPECT_EQ(groups[1].rows[2].keys, QStringList{"Esc"});
}

TEST(ShortcutsDialog, SplitsIntoTwoColumnsOnceItsContentIs720Wide) {
    struct Case {
        int window;
        int columns;
        int cardWidth;
    };
    const Case cases[] = {
        {767, 1, 767},   // no margin: content 719
        {768, 2, 768},
        {947, 2, 900},   // no margin below 948, or it would be 899
        {948, 2, 900},   // from here 24 free on each side
        {1360, 2, 900},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window);
        OpenDialog dialog(c.window);
        ASSERT_TRUE(dialog.route);
        EXPECT_EQ(dialog.route->columns(), c.columns);
        EXPECT_EQ(dialog.route->card()->width(), c.cardWidth);
        EXPECT_EQ(dialog.route->card()->x(), qRound((c.window - c.cardWidth) / 2.0));
        const QRect goTo = dialog.block("Go to"), phones = dialog.block("Phones"), text = dialog.block("Text"),
                    help = dialog.block("Help");
        if (c.columns == 2) {
            EXPECT_EQ(text.left(), goTo.left() + goTo.width() + 32);
            EXPECT_EQ(text.top(), goTo.top());
            EXPECT_GT(phones.top(), goTo.top());
            EXPECT_EQ(help.left(), text.left());
        } else {
            EXPECT_EQ(text.left(), goTo.left());
            EXPECT_GT(text.top(), phones.top());
        }
    }
}

TEST(ShortcutsDialog, ThePhoneListIsOneColumnAtMost560Wide) {
    for (const int width : {607, 608, 1360}) {
        SCOPED_TRACE(width);
        OpenDialog dialog(width, true);
        ASSERT_TRUE(dialog.route);
        EXPECT_EQ(dialog.route->columns(), 1);
        EXPECT_EQ(dialog.route->card()->width(), 560);
        EXPECT_EQ(dialog.route->card()->x(), qRound((width - 560) / 2.0));
    }
}

TEST(ShortcutsDialog, CapsStandSideBySideWithAPlusBetweenThem) {
    OpenDialog dialog(1360);
    ASSERT_TRUE(dialog.route);
    // The row of F5: one cap, no "+" beside it.
    QWidget* f5 = nullptr;
    QWidget* range = nullptr;
    for (QWidget* widget : dialog.route->card()->findChildren<QWidget*>()) {
        if (widget->accessibleName() == "F5") f5 = widget;
        if (widget->accessibleName() == QStringLiteral("1 \u2013 5")) range = widget;
    }
    ASSERT_NE(f5, nullptr);
    ASSERT_NE(range, nullptr);
    // Within the cap's own group: a row of the other column may stand at the same height.
    const auto plusNear = [&](QWidget* cap) {
        QWidget* group = cap->parentWidget();
        const QRect row(0, cap->y(), group->width(), cap->height());
        for (auto* label : group->findChildren<QLabel*>())
            if (label->text() == "+" && row.contains(label->geometry().center())) return true;
        return false;
    };
    EXPECT_FALSE(plusNear(f5));
    EXPECT_TRUE(plusNear(range));
}

TEST(ShortcutsDialog, EscapeTheCloseButtonAndTheBarrierCloseIt) {
    {
        OpenDialog dialog(1000);
        ASSERT_TRUE(dialog.route);
        EXPECT_EQ(barrierOf(dialog.route)->text(QAccessible::Name), "Close keyboard shortcuts");
        dialog.window.key(Qt::Key_Escape);
        EXPECT_TRUE(settled(dialog.outcome));
    }
    {
        OpenDialog dialog(1000);
        QWidget* close = nullptr;
        for (QWidget* widget : dialog.route->card()->findChildren<QWidget*>())
            if (QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name) == "Close keyboard shortcuts")
                close = widget;
        ASSERT_NE(close, nullptr);
        QTest::mouseClick(close, Qt::LeftButton);
        EXPECT_TRUE(settled(dialog.outcome));
    }
    {
        OpenDialog dialog(1000);
        QTest::mouseClick(dialog.route, Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_TRUE(settled(dialog.outcome));
    }
}

TEST(ShortcutsDialog, WhereTheWindowHasRoomEveryRowShowsWithoutScrolling) {
    // A row that only just fits its column on one line wraps once a scroll bar takes its width.
    for (const int width : {948, 1100, 1360, 1600}) {
        SCOPED_TRACE(width);
        OpenDialog dialog(width);
        ASSERT_TRUE(dialog.route);
        auto* scroll = dialog.route->card()->findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr);
        EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);
        EXPECT_LT(dialog.route->card()->height(), int(0.86 * 800));
        for (const char* title : {"Go to", "Phones", "Text", "Help"}) {
            const QRect block = dialog.block(QString::fromLatin1(title));
            EXPECT_LE(block.bottom(), scroll->geometry().bottom()) << title;
        }
    }
}

TEST(ShortcutsDialog, StaysWithin86PercentOfTheWindowAndScrolls) {
    ModalWindow window(1000, 400);
    auto outcome = watch(showShortcutsDialog(window.page));
    test::drainEvents();
    auto* route = window.window.findChild<ShortcutsDialogRoute*>();
    ASSERT_NE(route, nullptr);
    EXPECT_LE(route->card()->height(), int(0.86 * 400) + 1);
    window.key(Qt::Key_Escape);
    EXPECT_TRUE(settled(outcome));
}
