// The sidebar's frame as the shell drives it: which row is chosen in each form, and the fold
// control.

#include "widgets/app_sidebar.h"

#include "widget_fixtures.h"

#include "support/run_task.h"
#include "widgets/press_scale.h"

#include <QAccessible>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The label of the chosen row, "" when none is.
QString chosen(const AppSidebar& sidebar) {
    for (auto* row : sidebar.findChildren<PressScale*>()) {
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(row);
        if (row->isVisible() && node->state().selected) return node->text(QAccessible::Name);
    }
    return {};
}

PressScale* named(const AppSidebar& sidebar, const QString& name) {
    for (auto* row : sidebar.findChildren<PressScale*>())
        if (row->isVisible() && QAccessible::queryAccessibleInterface(row)->text(QAccessible::Name) == name) return row;
    return nullptr;
}

}  // namespace

TEST(AppSidebar, TheRailChoosesBySwapAndTheFullFormByTab) {
    struct Case {
        bool rail;
        int tab;
        std::optional<int> swapped;
        const char* row;
    };
    const Case cases[] = {
        {true, 4, 6, "Proxies"}, {true, 4, std::nullopt, "Wallet"}, {false, 4, 6, "Wallet"},
        {true, 0, -1, "Notifications"}, {false, 5, std::nullopt, "Learn"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        AppSidebarInputs in;
        in.tab = c.tab;
        in.swapped = c.swapped;
        in.rail = c.rail;
        AppSidebar sidebar(in);
        sidebar.resize(sidebar.preferredWidth(), 600);
        sidebar.show();
        EXPECT_EQ(sidebar.width(), c.rail ? AppSidebar::railWidth : AppSidebar::fullWidth);
        EXPECT_EQ(chosen(sidebar), c.row);
    }
}

TEST(AppSidebar, RowsRunTheSectionAndTheFoldOnlyWhereOneIsGiven) {
    QList<int> sections;
    int folds = 0;
    AppSidebarInputs full;
    full.onSection = [&](int section) { sections << section; };
    AppSidebar sidebar(full);
    sidebar.resize(AppSidebar::fullWidth, 600);
    sidebar.show();
    EXPECT_EQ(named(sidebar, "Collapse sidebar"), nullptr);
    for (const char* label : {"Devices", "Store", "Wallet", "Proxies", "Learn"})
        QTest::mouseClick(named(sidebar, label), Qt::LeftButton);
    EXPECT_EQ(sections, (QList<int>{0, 1, 4, 6, 5}));
    EXPECT_EQ(QList<int>(AppSidebar::order.begin(), AppSidebar::order.end()), sections);

    AppSidebarInputs rail;
    rail.rail = true;
    sidebar.setInputs(rail);
    test::drainEvents();
    ASSERT_NE(named(sidebar, "Expand sidebar"), nullptr);
    QTest::mouseClick(named(sidebar, "Expand sidebar"), Qt::LeftButton);   // no fold: nothing happens
    rail.onFold = [&] { ++folds; };
    sidebar.setInputs(rail);
    test::drainEvents();
    QTest::mouseClick(named(sidebar, "Expand sidebar"), Qt::LeftButton);
    EXPECT_EQ(folds, 1);
}
