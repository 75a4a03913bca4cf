// The phones toolbar in each of its layouts (wide with the dropdowns, folded into "Filter &
// sort", narrow, narrow while choosing), the dropdowns in their small and large looks, and the
// "Filter & sort" sheet open over a page.
#include "gallery_screen.h"

#include "phones/devices_toolbar.h"
#include "phones/filter_sort_sheet.h"
#include "theme/app_colors.h"
#include "theme/app_text.h"
#include "util/detach.h"
#include "widgets/app_dropdown.h"
#include "widgets/app_sheet_route.h"
#include "widgets/focus_handle.h"
#include "widgets/shared_text.h"
#include "widgets/styled_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace {

constexpr int phonesSheetMargin = 32;
constexpr int phonesSheetGap = 20;
constexpr int phonesCaptionGap = 8;
constexpr int foldedWidth = 820;
constexpr int narrowWidth = 520;
constexpr int narrowIconWidth = 300;

class PhonesSheet : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), AppColors::pageOf(this)); }
};

QWidget* captioned(const QString& text, QWidget* shown) {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(phonesCaptionGap);
    column->addWidget(new StyledText(text, [] { return AppText::caption().withColor(&AppColors::textSecondary); }));
    column->addWidget(shown);
    return box;
}

QList<Region> galleryRegions() {
    Region us;
    us.code = QStringLiteral("US");
    us.name = QStringLiteral("USA");
    Region eu;
    eu.code = QStringLiteral("EU");
    eu.name = QStringLiteral("Europe");
    return {us, eu};
}

DevicesToolbarState toolbarState(bool choosing, int chosen, bool filtered) {
    DevicesToolbarState state;
    state.groupChoice = true;
    state.groupLabel = QStringLiteral("All devices (12)");
    state.groupOptions = {QStringLiteral("g1"), QStringLiteral("_ungrouped")};
    state.groupTexts = {{QStringLiteral("g1"), QStringLiteral("Work (4)")}, {QStringLiteral("_ungrouped"), QStringLiteral("Not in a group (8)")}};
    state.statusOptions = {DeviceFilter::running, DeviceFilter::stopped, DeviceFilter::expired};
    state.regions = galleryRegions();
    if (filtered) {
        state.status = DeviceFilter::running;
        state.filtered = true;
    }
    state.selectionMode = choosing;
    state.chosen = chosen;
    return state;
}

// A toolbar `width` wide (none: as wide as the sheet) owning its search text and focus.
QWidget* toolbarOf(const DevicesToolbarState& state, std::optional<int> width) {
    auto* holder = new QWidget;
    auto* search = new SharedText(holder);
    auto* focus = new FocusHandle(QStringLiteral("device search"), holder);
    auto* bar = new DevicesToolbar({}, search, focus, {}, holder);
    bar->setState(state);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(bar);
    if (width) holder->setFixedWidth(*width);
    holder->setFixedHeight(bar->sizeHint().height());
    return holder;
}

AppDropdown* dropdown(const QString& label, const QVariant& value, qreal height) {
    AppDropdown::Options options;
    options.label = label;
    options.value = value;
    options.labelOf = [](const QVariant& v) { return v.toString(); };
    options.noneLabel = QStringLiteral("Any");
    options.height = height;
    return new AppDropdown(options);
}

QWidget* dropdownRow() {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(dropdown(QStringLiteral("Status"), {}, 28));
    layout->addWidget(dropdown(QStringLiteral("Status"), QStringLiteral("Running"), 28));
    layout->addWidget(dropdown(QStringLiteral("Topic"), {}, 44));
    layout->addWidget(dropdown(QStringLiteral("Topic"), QStringLiteral("Billing"), 44));
    layout->addStretch(1);
    return row;
}

QWidget* phonesToolbarSheet() {
    auto* sheet = new PhonesSheet;
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(phonesSheetMargin, phonesSheetMargin, phonesSheetMargin, phonesSheetMargin);
    column->setSpacing(phonesSheetGap);
    column->addWidget(captioned(QStringLiteral("Full: the dropdowns"), toolbarOf(toolbarState(false, 0, true), std::nullopt)));
    column->addWidget(captioned(QStringLiteral("Folded: Filter & sort"), toolbarOf(toolbarState(false, 0, true), foldedWidth)));
    column->addWidget(captioned(QStringLiteral("Choosing, two chosen"), toolbarOf(toolbarState(true, 2, false), std::nullopt)));
    column->addWidget(captioned(QStringLiteral("Narrow"), toolbarOf(toolbarState(false, 0, false), narrowWidth)));
    column->addWidget(captioned(QStringLiteral("Narrow, the filter's label dropped"), toolbarOf(toolbarState(false, 0, false), narrowIconWidth)));
    column->addWidget(captioned(QStringLiteral("Narrow while choosing"), toolbarOf(toolbarState(true, 1, false), narrowWidth)));
    column->addWidget(captioned(QStringLiteral("Dropdowns: small and large, none and chosen"), dropdownRow()));
    column->addStretch(1);
    return sheet;
}

// The sheet's own choices, changed by its rows as a pane's would be.
struct SheetChoices {
    FilterSortChoices choices;
};

FilterSortHooks sheetHooks() {
    auto held = std::make_shared<SheetChoices>();
    held->choices.statusOptions = {DeviceFilter::running, DeviceFilter::stopped, DeviceFilter::expired};
    held->choices.status = DeviceFilter::running;
    held->choices.regions = galleryRegions();
    held->choices.sort = DeviceSort::expiring;
    FilterSortHooks hooks;
    hooks.current = [held] { return held->choices; };
    hooks.setStatus = [held](std::optional<DeviceFilter> f) { held->choices.status = f; };
    hooks.setRegion = [held](std::optional<QString> r) { held->choices.region = r; };
    hooks.setSort = [held](DeviceSort s) { held->choices.sort = s; };
    return hooks;
}

const bool phonesToolbarScreensAdded = gallery::add({
    {.name = QStringLiteral("phones-toolbar"),
     .frame = GalleryScreen::Frame::window,
     .signedIn = false,
     .build = [](GalleryContext&) { return phonesToolbarSheet(); },
     .shown = {},
     .ready = [](const QWidget* screen) { return screen->isVisible(); }},
    {.name = QStringLiteral("phones-filter-sort"),
     .frame = GalleryScreen::Frame::window,
     .signedIn = false,
     .build = [](GalleryContext&) { return phonesToolbarSheet(); },
     .shown = [](QWidget* screen, GalleryContext&) {
         detach(showFilterSortSheet(screen, sheetHooks()), QStringLiteral("gallery"));
     },
     .ready = [](const QWidget* screen) {
         const auto* route = screen->window()->findChild<AppSheetRoute*>();
         return route && route->isVisible();
     }},
});

}  // namespace
