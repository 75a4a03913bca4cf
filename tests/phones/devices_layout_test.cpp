/*
 * Checks the arithmetic behind the phones pane without any widgets: how many columns and how wide
 * a tile a given width allows, which phone sits in which cell, and which form of the toolbar fits.
 * The toolbar tests pass in a text measure of ten pixels a character, so the sums do not depend on
 * fonts and each limit can be tested to the pixel.
 */
#include "phones/devices_grid_metrics.h"
#include "phones/devices_toolbar_fit.h"

#include <gtest/gtest.h>

TEST(DevicesGridMetrics, ColumnsFollowThePaneWidth) {
    struct Case { qreal width; int columns; };
    // The pairs sit on both sides of each limit: 599 still gives 3 columns and 600 gives 4. Below
    // the first limit the count stays at 3, and beyond the last at 6.
    const Case cases[] = {{250, 3}, {599, 3}, {600, 4}, {1039, 4}, {1040, 5}, {1399, 5}, {1400, 6}, {2400, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(DevicesGridMetrics::columnsFor(c.width), c.columns);
    }
}

TEST(DevicesGridMetrics, TilesShareTheRoomWithinTheirLimits) {
    struct Case { qreal width; int columns; qreal tile; };
    // The gaps are one fewer than the columns, so 4 columns lose 36 and 3 lose 24. 231 is cut to
    // the largest tile, 62 is raised to the smallest, and 156 lies between them and is kept.
    const Case cases[] = {
        {1000, 4, DevicesGridMetrics::maxTile},   // (1000 - 40 - 36) / 4 = 231
        {250, 3, DevicesGridMetrics::minTile},    // (250 - 40 - 24) / 3 = 62
        {700, 4, 156},                            // (700 - 40 - 36) / 4
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_DOUBLE_EQ(DevicesGridMetrics::tileWidthFor(c.width, c.columns), c.tile);
    }
}

TEST(DevicesGridMetrics, TheAddTileTakesTheFirstCell) {
    // 5 phones in 4 columns with the add tile: the add tile and 3 phones, then 2 phones and 2 empty cells.
    const int cells = DevicesGridMetrics::cellCount(5, true);
    EXPECT_EQ(cells, 6);
    EXPECT_EQ(DevicesGridMetrics::rowCount(cells, 4), 2);
    // -1 stands for both the add tile in cell 0 and the empty cells past the last phone, so
    // phoneAt() alone does not tell them apart.
    const int expected[] = {-1, 0, 1, 2, 3, 4, -1, -1};
    for (int cell = 0; cell < 8; ++cell) EXPECT_EQ(DevicesGridMetrics::phoneAt(cell, 5, true), expected[cell]) << cell;
    // Without it the phones start at the first cell.
    EXPECT_EQ(DevicesGridMetrics::rowCount(DevicesGridMetrics::cellCount(4, false), 4), 1);
    EXPECT_EQ(DevicesGridMetrics::phoneAt(0, 4, false), 0);
    EXPECT_EQ(DevicesGridMetrics::rowCount(0, 4), 0);
}

namespace {

// Ten pixels a character plus the extra room: the choice can be worked out by hand.
qreal tenPerCharacter(const QString& label, qreal extra) { return 10.0 * label.size() + extra; }

// Adds a gap after each item, the last one included, so sums of separate groups can simply be
// added: sumOf({80, 90, 110}) is 280 plus three gaps.
qreal sumOf(std::initializer_list<qreal> widths) {
    qreal total = 0;
    for (qreal w : widths) total += w + ToolbarFitRules::itemGap;
    return total;
}

ToolbarFitLabels plainLabels(std::optional<QString> group = std::nullopt) {
    return {group, QStringLiteral("Status"), QStringLiteral("Region"), QStringLiteral("Recently used"),
            ToolbarFitRules::wideActions(false, 0, false)};
}

// The `full` sum for plainLabels(group), worked out by hand: the dropdowns "Status", "Region"
// and "Recently used" at extra 18; the buttons "Select", "Refresh" and "New phone" at extra 20.
qreal fullSum(bool group) {
    // "Select" has 6 characters, so 60 + 20 = 80; "Refresh" gives 90 and "New phone" 110.
    const qreal actions = sumOf({80, 90, 110});
    // 168 is the 15 characters of "All devices (5)" plus 18, so the sum holds only for a group
    // label of that length.
    if (group) return sumOf({168, ToolbarFitRules::searchWidth, 78, 78, 148}) + ToolbarFitRules::padding + actions;
    return sumOf({ToolbarFitRules::searchWidth, 78, 78, 148}) + ToolbarFitRules::padding + actions;
}

}  // namespace

TEST(ToolbarFit, ExactlyTheFullSumShowsTheDropdownsAndOnePixelLessFolds) {
    for (bool group : {false, true}) {
        SCOPED_TRACE(group ? "with the group choice" : "without groups");
        const ToolbarFitLabels labels = plainLabels(group ? std::optional(QStringLiteral("All devices (5)")) : std::nullopt);
        const qreal full = fullSum(group);
        // The limit is inclusive: a toolbar exactly as wide as the sum still shows the full form.
        EXPECT_EQ(ToolbarFitRules::choose(full, labels, tenPerCharacter), ToolbarFit::full);
        EXPECT_EQ(ToolbarFitRules::choose(full - 1, labels, tenPerCharacter), ToolbarFit::folded);
    }
}

TEST(ToolbarFit, NarrowBelowTheFoldedSum) {
    const ToolbarFitLabels labels = plainLabels();
    // search, "Filter & sort" (13 characters at extra 20), padding, the three buttons
    const qreal folded = sumOf({ToolbarFitRules::searchWidth, 150}) + ToolbarFitRules::padding + sumOf({80, 90, 110});
    EXPECT_EQ(ToolbarFitRules::choose(folded, labels, tenPerCharacter), ToolbarFit::folded);
    EXPECT_EQ(ToolbarFitRules::choose(folded - 1, labels, tenPerCharacter), ToolbarFit::narrow);
    // The narrow form has no lower limit, so even a width of 0 gets an answer.
    EXPECT_EQ(ToolbarFitRules::choose(0, labels, tenPerCharacter), ToolbarFit::narrow);
}

TEST(ToolbarFit, LongerLabelsNeedMoreRoom) {
    ToolbarFitLabels labels = plainLabels();
    const qreal full = fullSum(false);
    labels.status = QStringLiteral("Maintenance");   // five characters more than "Status"
    EXPECT_EQ(ToolbarFitRules::choose(full, labels, tenPerCharacter), ToolbarFit::folded);
    // Five more characters at ten pixels add 50, so this is exactly the new full sum.
    EXPECT_EQ(ToolbarFitRules::choose(full + 50, labels, tenPerCharacter), ToolbarFit::full);
}

TEST(ToolbarFit, TheNarrowFilterLabelNeedsRoomBesideMoreAndNewPhone) {
    // 150 + 40 + 8 + 30 + 8 + 110
    EXPECT_TRUE(ToolbarFitRules::narrowFilterLabelFits(346, tenPerCharacter));
    EXPECT_FALSE(ToolbarFitRules::narrowFilterLabelFits(345, tenPerCharacter));
}

TEST(ToolbarFit, TheWideButtonsFollowSelectionAndTheGroup) {
    struct Case { const char* name; bool selecting; int chosen; bool editGroup; QStringList labels; };
    // The order of the labels is checked too. Once phones are chosen, the count takes the place of
    // "Cancel" and "Actions" comes first; "Edit group" stands just before "Refresh".
    const Case cases[] = {
        {"plain", false, 0, false, {"Select", "Refresh", "New phone"}},
        {"a group chosen", false, 0, true, {"Select", "Edit group", "Refresh", "New phone"}},
        {"choosing, nothing chosen", true, 0, false, {"Select all", "Cancel", "Refresh", "New phone"}},
        {"two chosen", true, 2, true, {"Actions", "Select all", "2 chosen", "Edit group", "Refresh", "New phone"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ToolbarFitRules::wideActions(c.selecting, c.chosen, c.editGroup), c.labels);
    }
}
