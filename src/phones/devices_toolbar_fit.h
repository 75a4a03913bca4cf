#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The phones toolbar's three layouts, widest first:
//   full: group choice, search field and the Status, Region and Sort dropdowns; the wide buttons
//   folded: group choice, search field and "Filter & sort"; the wide buttons
//   narrow: "Filter & sort" alone; the narrow buttons with "More"
enum class ToolbarFit { full, folded, narrow };

// The width a toolbar button needs for a label with `extra` room (ToolbarButton::measure in
// the pane; injected so that the choice can be reasoned about without fonts).
using ToolbarMeasure = std::function<qreal(const QString& label, qreal extra)>;

// The labels the toolbar would show, in the layout they are measured for.
struct ToolbarFitLabels {
    std::optional<QString> group;   // none: the group choice is absent and not counted
    QString status;
    QString region;
    QString sort;
    QStringList actions;            // the wide set of buttons (toolbarActions)
};

struct ToolbarFitRules {
    static constexpr qreal searchWidth = 190;
    static constexpr qreal padding = 40;        // both ends of the bar
    static constexpr qreal itemGap = 8;         // counted once per item
    static constexpr qreal dropdownExtra = 18;
    static constexpr qreal buttonExtra = 20;
    static constexpr qreal moreWidth = 30;      // the icon-only "More" button

    // The layout for a toolbar `width` wide.
    static ToolbarFit choose(qreal width, const ToolbarFitLabels& labels, const ToolbarMeasure& measure);
    // Whether the narrow layout's "Filter & sort" button has room for its label beside "More"
    // and "New phone".
    static bool narrowFilterLabelFits(qreal width, const ToolbarMeasure& measure);
    // The labels of the wide set of buttons, in order.
    static QStringList wideActions(bool selectionMode, int chosen, bool editGroup);
    // "Cancel" while nothing is chosen, else "<n> chosen".
    static QString stopLabel(int chosen);
};
