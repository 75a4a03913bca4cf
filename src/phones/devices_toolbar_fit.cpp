/*
 * Adds up the widths of the labels a layout would show, plus fixed gaps and padding, and compares
 * the total with the toolbar's width. Text is measured only through the caller's function, so each
 * result follows from the arguments alone. The wide buttons count towards both limits, so
 * selection mode or an extra button can change the layout at an unchanged width.
 */
#include "phones/devices_toolbar_fit.h"

#include <QList>

namespace {

const QString filterSortLabel = QStringLiteral("Filter & sort");

// The widths side by side, each with the gap that follows it.
qreal sum(const QList<qreal>& widths) {
    qreal total = 0;
    for (qreal w : widths) total += w + ToolbarFitRules::itemGap;
    return total;
}

}  // namespace

ToolbarFit ToolbarFitRules::choose(qreal width, const ToolbarFitLabels& labels, const ToolbarMeasure& measure) {
    QList<qreal> lead;
    if (labels.group) lead << measure(*labels.group, dropdownExtra);
    lead << searchWidth;
    QList<qreal> actions;
    for (const QString& label : labels.actions) actions << measure(label, buttonExtra);
    const qreal actionsWidth = sum(actions);

    const QList<qreal> dropdowns{measure(labels.status, dropdownExtra), measure(labels.region, dropdownExtra),
                                 measure(labels.sort, dropdownExtra)};
    // If every label measures 60, with a group and three actions, full needs 68 + 198 + 204 + 40 +
    // 204 = 714 and folded 578, so a width of 600 gives folded.
    if (width >= sum(lead + dropdowns) + padding + actionsWidth) return ToolbarFit::full;
    if (width < sum(lead + QList<qreal>{measure(filterSortLabel, buttonExtra)}) + padding + actionsWidth)
        return ToolbarFit::narrow;
    return ToolbarFit::folded;
}

bool ToolbarFitRules::narrowFilterLabelFits(qreal width, const ToolbarMeasure& measure) {
    // Two gaps separate three buttons; unlike in sum(), none follows the last.
    return width >= measure(filterSortLabel, buttonExtra) + padding + itemGap + moreWidth + itemGap +
                        measure(QStringLiteral("New phone"), buttonExtra);
}

QStringList ToolbarFitRules::wideActions(bool selectionMode, int chosen, bool editGroup) {
    QStringList labels;
    if (selectionMode) {
        if (chosen > 0) labels << QStringLiteral("Actions");
        labels << QStringLiteral("Select all") << stopLabel(chosen);
    } else {
        labels << QStringLiteral("Select");
    }
    if (editGroup) labels << QStringLiteral("Edit group");
    labels << QStringLiteral("Refresh") << QStringLiteral("New phone");
    return labels;
}

QString ToolbarFitRules::stopLabel(int chosen) {
    return chosen > 0 ? QString::number(chosen) + QStringLiteral(" chosen") : QStringLiteral("Cancel");
}
