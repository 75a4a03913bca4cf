/*
 * Runs the filter and sort sheet in a modal window against a plain struct that plays the pane: the
 * sheet reads the pane's choices through one hook and writes them back through three setters. Each
 * setter notes its call before it stores the value, so a test can check both the resulting state
 * and the order of the calls. Rows are found by accessible name and clicked with the mouse. After
 * a change made straight on the struct, the tests call refresh() before they expect it on screen.
 * Both tests close the sheet themselves and wait for its outcome to settle.
 */
#include "phones/filter_sort_sheet.h"

#include "../widgets/modal_fixtures.h"

#include "support/accessible.h"
#include "widgets/app_text_button.h"
#include "widgets/modal_route.h"
#include "widgets/press_scale.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The pane's view as the sheet changes it.
struct PaneChoices {
    FilterSortChoices choices;
    // One entry per setter call, oldest first, such as "status:Running" or "region:none". Writes
    // made straight to choices leave no entry.
    QStringList calls;

    // The lambdas hold this object's address, so it must stay in place and outlive the sheet that
    // was given the hooks.
    FilterSortHooks hooks() {
        FilterSortHooks h;
        h.current = [this] { return choices; };
        h.setStatus = [this](std::optional<DeviceFilter> f) {
            calls << QStringLiteral("status:") + (f ? f->label() : QStringLiteral("none"));
            choices.status = f;
        };
        h.setRegion = [this](std::optional<QString> r) {
            calls << QStringLiteral("region:") + r.value_or(QStringLiteral("none"));
            choices.region = r;
        };
        h.setSort = [this](DeviceSort s) {
            calls << QStringLiteral("sort:") + s.valueName();
            choices.sort = s;
        };
        return h;
    }
};

PaneChoices paneWithRegions() {
    PaneChoices pane;
    pane.choices.statusOptions = {DeviceFilter::running, DeviceFilter::stopped};
    Region us;
    us.code = QStringLiteral("US");
    us.name = QStringLiteral("USA");
    Region eu;
    eu.code = QStringLiteral("EU");
    eu.name = QStringLiteral("Europe");
    pane.choices.regions = {us, eu};
    return pane;
}

// Null when nothing carries the name or when the widget found is no PressScale; the second test
// relies on this to show that a row is absent.
PressScale* rowNamed(ModalWindow& w, const QString& name) { return qobject_cast<PressScale*>(test::findNamed(w.window, name)); }

void press(PressScale* row) {
    // A failed ASSERT leaves only this helper, so the calling test still goes on.
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton);
    QCoreApplication::processEvents();
}

}  // namespace

TEST(FilterSortSheet, ChoosingARowChangesThePaneAtOnceAndChoosingItAgainClearsIt) {
    ReducedMotionGuard still(true);
    ModalWindow w(1000, 800);
    PaneChoices pane = paneWithRegions();
    auto outcome = watch(showFilterSortSheet(&w.window, pane.hooks()));
    auto* sheet = w.window.findChild<FilterSortSheet*>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(sheet->clearButton()->isVisible());
    EXPECT_FALSE(rowNamed(w, QStringLiteral("Running"))->accessibleNode().selected.value_or(false));

    press(rowNamed(w, QStringLiteral("Running")));
    EXPECT_EQ(pane.choices.status, std::optional(DeviceFilter(DeviceFilter::running)));
    EXPECT_TRUE(rowNamed(w, QStringLiteral("Running"))->accessibleNode().selected.value_or(false));
    EXPECT_TRUE(sheet->clearButton()->isVisible());
    press(rowNamed(w, QStringLiteral("Running")));
    EXPECT_EQ(pane.choices.status, std::nullopt);

    press(rowNamed(w, QStringLiteral("Europe EU")));
    EXPECT_EQ(pane.choices.region, std::optional(QStringLiteral("EU")));
    press(rowNamed(w, QStringLiteral("Stopped")));
    // "Clear" clears both filters and keeps the sort.
    pane.choices.sort = DeviceSort::expiring;
    // The sort was set without a hook, so the sheet has to be told to read the choices again.
    sheet->refresh();
    QTest::mouseClick(sheet->clearButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(pane.choices.status, std::nullopt);
    EXPECT_EQ(pane.choices.region, std::nullopt);
    EXPECT_EQ(pane.choices.sort, DeviceSort(DeviceSort::expiring));
    EXPECT_FALSE(sheet->clearButton()->isVisible());
    EXPECT_TRUE(rowNamed(w, QStringLiteral("Expiring soon"))->accessibleNode().selected.value_or(false));

    press(rowNamed(w, QStringLiteral("Name")));
    // The sort set by hand left no entry. The first "status:none" comes from pressing Running
    // twice, the second and "region:none" from the one click on Clear.
    EXPECT_EQ(pane.calls, (QStringList{"status:Running", "status:none", "region:EU", "status:Stopped", "status:none",
                                       "region:none", "sort:name"}));
    // The sheet stays open through every choice; only the user closes it.
    EXPECT_FALSE(outcome->done);
    ModalRoute::topOf(&w.window)->close();
    ASSERT_TRUE(settled(outcome));
}

TEST(FilterSortSheet, OptionsThatChangeBehindItAreShownAfresh) {
    ReducedMotionGuard still(true);
    ModalWindow w(1000, 800);
    PaneChoices pane = paneWithRegions();
    auto outcome = watch(showFilterSortSheet(&w.window, pane.hooks()));
    auto* sheet = w.window.findChild<FilterSortSheet*>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(rowNamed(w, QStringLiteral("Expired")), nullptr);
    pane.choices.statusOptions << DeviceFilter::expired;
    sheet->refresh();
    QCoreApplication::processEvents();
    EXPECT_NE(rowNamed(w, QStringLiteral("Expired")), nullptr);
    ModalRoute::topOf(&w.window)->close();
    ASSERT_TRUE(settled(outcome));
}
