/*
 * Builds a sheet of filter and sort rows and keeps its check marks in step with the pane behind
 * it. The pane owns the choices: a tap goes through choose() to a hook, and a queued refresh()
 * then reads the result back through hooks_.current. refresh() only recolours marks while the
 * options are the same, and hands over to build() when they differ. Hooks may be left empty: a
 * missing setter does nothing, and a missing reader gives default choices.
 */
#include "phones/filter_sort_sheet.h"

#include "phones/devices_toolbar.h"
#include "theme/app_colors.h"
#include "theme/app_icon.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/density.h"
#include "widgets/app_sheet.h"
#include "widgets/app_sheet_route.h"
#include "widgets/app_text_button.h"
#include "widgets/press_scale.h"
#include "widgets/section_label.h"
#include "widgets/settings_group.h"
#include "widgets/settings_row.h"
#include "widgets/styled_text.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

constexpr int sheetGap = 4;
constexpr qreal markSize = 16;
constexpr int headingCloseRoom = 36;

}  // namespace

FilterSortSheet::FilterSortSheet(FilterSortHooks hooks, QWidget* parent) : QWidget(parent), hooks_(std::move(hooks)) {
    setAccessibleName(QStringLiteral("Filter & sort"));
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(sheetGap);

    auto* heading = new QWidget(column);
    auto* headingRow = new QHBoxLayout(heading);
    headingRow->setContentsMargins(0, 0, headingCloseRoom, 0);   // the sheet's close button sits there
    headingRow->addWidget(new StyledText(QStringLiteral("Filter & sort"), [] { return AppText::titleXs(); }), 1);
    // Both filters are dropped inside one choose(), so the sheet refreshes once for the pair.
    clear_ = new AppTextButton(QStringLiteral("Clear"), [this] {
        choose([this] {
            if (hooks_.setStatus) hooks_.setStatus(std::nullopt);
            if (hooks_.setRegion) hooks_.setRegion(std::nullopt);
        });
    });
    headingRow->addWidget(clear_);
    layout->addWidget(heading);

    // Only this part is emptied and refilled by build(); the heading and its button last as long
    // as the sheet.
    body_ = new QWidget(column);
    new QVBoxLayout(body_);
    body_->layout()->setContentsMargins(0, 0, 0, 0);
    body_->layout()->setSpacing(0);
    layout->addWidget(body_);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new AppSheet(column, AppSheet::listPadding(), this));
    // Must come after clear_ and body_ are made, since build() fills the one and its closing
    // refresh() shows or hides the other.
    build();
}

// A fingerprint of the options alone, such as "s:" plus a filter's label or "r:" plus code|name.
// The current status, region and sort are left out, so choosing among the same options never makes
// new rows.
QStringList FilterSortSheet::shapeOf(const FilterSortChoices& choices) {
    QStringList shape;
    for (DeviceFilter filter : choices.statusOptions) shape << QStringLiteral("s:") + filter.label();
    for (const Region& region : choices.regions) shape << QStringLiteral("r:") + region.code + u'|' + region.name;
    return shape;
}

// Every change runs after the row that asked has finished its press: a new set of options
// makes new rows, and the old ones go.
void FilterSortSheet::choose(const std::function<void()>& change) {
    // The change itself runs at once; only the refresh waits for the event loop, because it may
    // replace the row whose tap is still being handled. Choices made before it runs share that one
    // refresh. Having the sheet as its context, the queued call is dropped if the sheet is
    // destroyed first.
    change();
    if (refreshQueued_) return;
    refreshQueued_ = true;
    QMetaObject::invokeMethod(this, [this] {
        refreshQueued_ = false;
        refresh();
    }, Qt::QueuedConnection);
}

void FilterSortSheet::build() {
    shown_ = hooks_.current ? hooks_.current() : FilterSortChoices{};
    shape_ = shapeOf(shown_);
    QLayout* layout = body_->layout();
    // takeAt() hands over the layout item but not its widget, so each is disposed of separately.
    // The widgets go by deleteLater(), as events for them may still be under way.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    statusRows_.clear();
    regionRows_.clear();
    sortRows_.clear();

    auto row = [this](const QString& label, const QString& value, std::function<void()> onTap) {
        Row made;
        made.mark = new AppIcon(AppIcons::check, markSize, &AppColors::accent);
        SettingsRow::Options options;
        options.label = label;
        options.value = value;
        options.trailing = made.mark;
        options.onTap = [this, onTap = std::move(onTap)] { choose(onTap); };
        made.row = new SettingsRow(options);
        // A row's face reports its text's height; in a sheet, which is as tall as its content
        // asks, the row keeps its full height.
        made.row->setMinimumHeight(Density::row);
        return made;
    };
    auto section = [layout, this](const QString& title, const QList<Row>& rows) {
        // A section without options shows no title either.
        if (rows.isEmpty()) return;
        layout->addWidget(new SectionLabel(title, nullptr, std::nullopt, body_));
        QList<QWidget*> widgets;
        for (const Row& r : rows) widgets << r.row.data();
        layout->addWidget(new SettingsGroup(widgets, body_));
    };

    for (DeviceFilter filter : shown_.statusOptions)
        statusRows_ << row(filter.label(), {}, [this, filter] {
            // The pane is asked at the tap, not at build time, because rows outlive many choices.
            // With the row's filter already set the tap sends none; otherwise it sends the filter.
            const FilterSortChoices now = hooks_.current ? hooks_.current() : FilterSortChoices{};
            if (hooks_.setStatus) hooks_.setStatus(now.status == filter ? std::nullopt : std::optional(filter));
        });
    for (const Region& region : shown_.regions) {
        const QString code = region.code;
        regionRows_ << row(region.name, code, [this, code] {
            const FilterSortChoices now = hooks_.current ? hooks_.current() : FilterSortChoices{};
            if (hooks_.setRegion) hooks_.setRegion(now.region == code ? std::nullopt : std::optional(code));
        });
    }
    for (DeviceSort::Value sort : DeviceSort::all)
        sortRows_ << row(DeviceSort(sort).label(), {}, [this, sort] {
            if (hooks_.setSort) hooks_.setSort(sort);
        });
    section(QStringLiteral("Status"), statusRows_);
    section(QStringLiteral("Region"), regionRows_);
    section(QStringLiteral("Sort"), sortRows_);
    // Sets the marks on the new rows. The shape was taken just above, so this goes back into
    // build() only if the pane's options changed in between.
    refresh();
}

void FilterSortSheet::refresh() {
    const FilterSortChoices now = hooks_.current ? hooks_.current() : FilterSortChoices{};
    // Past this check the options match the rows one for one and in order, which is what lets the
    // loops below pair them by index.
    if (shapeOf(now) != shape_) {
        build();
        return;
    }
    shown_ = now;
    clear_->setVisible(now.filtered());
    auto mark = [](const Row& r, bool on) {
        if (!r.mark) return;
        // An unchecked mark is painted transparent rather than hidden, so it stays in the row's
        // layout.
        r.mark->setColor(on ? ColorRef(&AppColors::accent) : ColorRef(QColor(Qt::transparent)));
        if (r.row && r.row->press()) r.row->press()->setSelected(on);
    };
    for (qsizetype i = 0; i < statusRows_.size(); ++i)
        mark(statusRows_[i], now.status && *now.status == now.statusOptions.value(i));
    for (qsizetype i = 0; i < regionRows_.size(); ++i)
        mark(regionRows_[i], now.region && *now.region == now.regions.value(i).code);
    // Sort rows were made from the same fixed list, so their index needs no check against the
    // shape.
    for (qsizetype i = 0; i < sortRows_.size(); ++i) mark(sortRows_[i], DeviceSort::all[size_t(i)] == now.sort);
}

QCoro::Task<> showFilterSortSheet(QWidget* context, FilterSortHooks hooks) {
    // The hooks are moved into the callback and copied into the sheet, so whatever they capture
    // must stay valid for as long as the sheet is open.
    co_await showAppSheet(context, [hooks = std::move(hooks)](QWidget* scope) { return new FilterSortSheet(hooks, scope); });
}
