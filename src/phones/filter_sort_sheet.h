#pragma once

#include "models/device_filter.h"
#include "models/region.h"
#include "state/device_list_view.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppIcon;
class AppTextButton;
class SettingsRow;

// What the "Filter & sort" sheet offers and marks, read from the pane after every choice.
struct FilterSortChoices {
    QList<DeviceFilter> statusOptions;
    std::optional<DeviceFilter> status;
    QList<Region> regions;
    std::optional<QString> region;
    DeviceSort sort = DeviceSort::recent;

    bool filtered() const { return status.has_value() || region.has_value(); }
};

// How the sheet reaches the pane behind it: each choice changes the pane's view at once.
struct FilterSortHooks {
    std::function<FilterSortChoices()> current;
    std::function<void(std::optional<DeviceFilter>)> setStatus;
    std::function<void(std::optional<QString>)> setRegion;
    std::function<void(DeviceSort)> setSort;
};

// The phones pane's filters and sort in one sheet, for toolbars too narrow for the dropdowns:
// a "Clear" while a filter applies, then a section each for status, region and sort with the
// current choice checked. Choosing a checked status or region clears it. The sheet stays open
// while choices are made; only the user closes it.
class FilterSortSheet : public QWidget {
    Q_OBJECT
public:
    FilterSortSheet(FilterSortHooks hooks, QWidget* parent = nullptr);

    // Reads the pane's choices again: marks move in place; rows are made anew only when the
    // options themselves changed.
    void refresh();

    AppTextButton* clearButton() const { return clear_; }

private:
    struct Row {
        QPointer<SettingsRow> row;
        QPointer<AppIcon> mark;
    };
    void build();
    void choose(const std::function<void()>& change);
    static QStringList shapeOf(const FilterSortChoices& choices);

    FilterSortHooks hooks_;
    FilterSortChoices shown_;
    QStringList shape_;
    QWidget* body_ = nullptr;
    AppTextButton* clear_ = nullptr;
    QList<Row> statusRows_;
    QList<Row> regionRows_;
    QList<Row> sortRows_;
    bool refreshQueued_ = false;
};

// Opens the sheet over the window of `context`; completes when the user closes it.
QCoro::Task<> showFilterSortSheet(QWidget* context, FilterSortHooks hooks);
