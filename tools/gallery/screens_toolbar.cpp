// The pane toolbar's pieces on one sheet: a full bar, a narrow one whose leading views scroll,
// icon-only buttons with a disabled primary, a bar pinned above a scrolled list, and the lists'
// search field empty and with text.
#include "gallery_screen.h"

#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "widgets/pane_toolbar.h"
#include "widgets/search_field.h"
#include "widgets/shared_text.h"
#include "widgets/sliver_pinned_toolbar.h"
#include "widgets/styled_text.h"
#include "widgets/toolbar_button.h"
#include "widgets/toolbar_search.h"

#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// Builds one sheet that stacks captioned samples of the toolbar widgets and search fields, and
// registers it as a single gallery screen. Small helpers make the buttons and bars, and
// toolbarSheet puts them in a column and owns the SharedText objects the search fields point to.
// Two samples carry object names, by which `shown` finds them again to scroll them once the sheet
// is up. The screen is ready when the pinned list has reached its scroll position.
constexpr int toolbarSheetMargin = 32;
constexpr int toolbarSheetGap = 22;
constexpr int toolbarCaptionGap = 8;
constexpr int narrowBarWidth = 380;
constexpr int pinnedHeight = 190;
constexpr int pinnedRows = 12;
// Both the position set in `shown` and the one `ready` compares with. It must stay within the
// list's scroll range: a scroll bar clamps larger values, and the screen would then never be
// ready. Fewer rows or a greater pinnedHeight shrink that range.
constexpr int pinnedScroll = 70;
constexpr int searchFieldWidth = 420;

class ToolbarSheet : public QWidget {
protected:
    // The temporary painter lasts until the end of the statement, which also ends the painting.
    // The page colour is asked for at each paint, so a repaint picks up a changed one.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), AppColors::pageOf(this)); }
};

// The options keep the icon's address, not a copy, so pass an icon that outlives the button, as
// the AppIcons ones here do. The label is handed over even when showLabel is false.
ToolbarButton* toolbarButton(const IconSpec& icon, const QString& label, bool showLabel = true) {
    ToolbarButton::Options options;
    options.icon = &icon;
    options.label = label;
    options.onTap = [] {};
    options.showLabel = showLabel;
    return new ToolbarButton(options);
}

ToolbarButton* primaryButton(const IconSpec& icon, const QString& label, bool enabled = true) {
    ToolbarButton* button = toolbarButton(icon, label);
    button->setPrimary(true);
    button->setEnabled(enabled);
    return button;
}

// With no alignment `shown` fills the cell the column gives it; Qt::AlignLeft keeps a fixed-width
// sample, such as the 380 wide bar, at the left edge.
QWidget* toolbarCaptioned(const QString& text, QWidget* shown, Qt::Alignment align = {}) {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(toolbarCaptionGap);
    column->addWidget(new StyledText(text, [] { return AppText::caption().withColor(&AppColors::textSecondary); }));
    column->addWidget(shown, 0, align);
    return box;
}

QWidget* fullBar(SharedText* search) {
    ToolbarSearch::Options options;
    // The bar holds this pointer, and onClear captures it as well, so `search` has to outlive the
    // bar. The text is read once here, which is why the caller sets it before calling.
    options.controller = search;
    options.text = search->text();
    options.hint = QStringLiteral("Search phones");
    options.width = 190;
    options.onClear = [search] { search->clear(); };
    auto* filters = toolbarButton(AppIcons::filter, QStringLiteral("Filters"));
    filters->setSelected(true);
    return new PaneToolbar({toolbarButton(AppIcons::chevronLeft, QStringLiteral("Back"), false), new ToolbarSearch(options),
                            filters, toolbarButton(AppIcons::sliders, QStringLiteral("Sort"))},
                           {toolbarButton(AppIcons::refresh, QStringLiteral("Refresh")),
                            primaryButton(AppIcons::plus, QStringLiteral("New phone"))});
}

QWidget* narrowBar() {
    auto* bar = new PaneToolbar({toolbarButton(AppIcons::power, QStringLiteral("Start all")),
                                 toolbarButton(AppIcons::restart, QStringLiteral("Restart all")),
                                 toolbarButton(AppIcons::upload, QStringLiteral("Upload files")),
                                 toolbarButton(AppIcons::install, QStringLiteral("Install app"))},
                                {primaryButton(AppIcons::plus, QStringLiteral("New phone"))});
    // The fixed width leaves too little room for four labelled buttons beside the primary one,
    // which is what makes the leading views scroll.
    bar->setFixedWidth(narrowBarWidth);
    return bar;
}

QWidget* iconBar() {
    return new PaneToolbar({toolbarButton(AppIcons::grid, QStringLiteral("Grid"), false),
                            toolbarButton(AppIcons::lines, QStringLiteral("List"), false),
                            toolbarButton(AppIcons::filter, QStringLiteral("Filters"), false)},
                           {toolbarButton(AppIcons::moreVertical, QStringLiteral("More"), false),
                            primaryButton(AppIcons::plus, QStringLiteral("New phone"), false)});
}

QWidget* pinnedList() {
    auto* list = new QScrollArea;
    list->setFrameShape(QFrame::NoFrame);
    // Lets the rows widget follow the viewport's width; otherwise it would keep the size of its
    // own hint.
    list->setWidgetResizable(true);
    auto* rows = new QWidget;
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(16, 10, 16, 10);
    for (int i = 1; i <= pinnedRows; ++i)
        column->addWidget(new StyledText(QStringLiteral("Phone %1").arg(i), [] { return AppText::body(); }));
    // The rows already have their layout and contents at this point, as QScrollArea expects. The
    // call also hands ownership of them to the list.
    list->setWidget(rows);
    auto* pinned = new SliverPinnedToolbar(
        new PaneToolbar({toolbarButton(AppIcons::folder, QStringLiteral("Files"))},
                        {toolbarButton(AppIcons::refresh, QStringLiteral("Refresh"))}),
        list);
    // Kept low so that the twelve rows overflow and there is something to scroll under the bar.
    pinned->setFixedHeight(pinnedHeight);
    return pinned;
}

QWidget* searchFields(SharedText* empty, SharedText* filled) {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(toolbarCaptionGap);
    // Each field gets its own SharedText, so the empty and the filled one do not affect each
    // other.
    for (SharedText* text : {empty, filled}) {
        SearchField::Options options;
        options.controller = text;
        options.hint = QStringLiteral("Search conversations");
        auto* field = new SearchField(options);
        field->setFixedWidth(searchFieldWidth);
        column->addWidget(field);
    }
    return box;
}

QWidget* toolbarSheet() {
    auto* sheet = new ToolbarSheet;
    // These are children of the sheet, so they live as long as the fields that point to them.
    auto* phoneSearch = new SharedText(sheet);
    phoneSearch->setText(QStringLiteral("work"));
    auto* noQuery = new SharedText(sheet);
    auto* query = new SharedText(sheet);
    query->setText(QStringLiteral("billing"));

    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(toolbarSheetMargin, toolbarSheetMargin, toolbarSheetMargin, toolbarSheetMargin);
    column->setSpacing(toolbarSheetGap);
    column->addWidget(toolbarCaptioned(QStringLiteral("Pane toolbar"), fullBar(phoneSearch)));
    auto* narrow = narrowBar();
    // `shown` looks the bar up by this exact name; if the two differ, the bar is silently left
    // unscrolled.
    narrow->setObjectName(QStringLiteral("narrow-bar"));
    column->addWidget(
        toolbarCaptioned(QStringLiteral("Narrow: the leading views scroll sideways"), narrow, Qt::AlignLeft));
    column->addWidget(toolbarCaptioned(QStringLiteral("Icons only, a disabled primary"), iconBar()));
    auto* pinned = pinnedList();
    // Used by both `shown` and `ready`. If the names stop matching, `ready` finds nothing and
    // stays false.
    pinned->setObjectName(QStringLiteral("pinned"));
    column->addWidget(toolbarCaptioned(QStringLiteral("Pinned above a scrolled list"), pinned));
    column->addWidget(toolbarCaptioned(QStringLiteral("Search field"), searchFields(noQuery, query), Qt::AlignLeft));
    // Takes up the spare height, so the samples keep to the top instead of spreading out.
    column->addStretch(1);
    return sheet;
}

const bool toolbarScreensAdded = gallery::add({
    {.name = QStringLiteral("pane-toolbar"),
     .frame = GalleryScreen::Frame::window,
     .signedIn = false,
     .build = [](GalleryContext&) { return toolbarSheet(); },
     .shown = [](QWidget* screen, GalleryContext&) {
         // Part-way along, so the picture shows views cut at both ends.
         if (auto* narrow = screen->findChild<PaneToolbar*>(QStringLiteral("narrow-bar")))
             narrow->leadingArea()->horizontalScrollBar()->setValue(60);
         // Scrolling is done here and not while building, because a scroll bar has no range until
         // its contents are laid out, and setValue would be clamped to 0.
         if (auto* pinned = screen->findChild<SliverPinnedToolbar*>(QStringLiteral("pinned")))
             pinned->area()->verticalScrollBar()->setValue(pinnedScroll);
     },
     .ready = [](const QWidget* screen) {
         const auto* pinned = screen->findChild<SliverPinnedToolbar*>(QStringLiteral("pinned"));
         // Comparing the actual value shows that the scroll took effect: a list clamped at 40,
         // say, is not ready.
         return pinned && pinned->isVisible() && pinned->area()->verticalScrollBar()->value() == pinnedScroll;
     }},
});

}  // namespace
