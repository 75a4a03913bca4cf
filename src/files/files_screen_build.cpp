// The file manager's views: the toolbar, the folder, selection, path and paste bars, the column
// heads and the list area, made once and updated in place.

#include "files/files_screen.h"

#include "files/transfers_panel.h"

#include "files/file_bars.h"
#include "files/file_busy_line.h"
#include "files/file_list.h"
#include "files/file_notice.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/files_area.h"
#include "theme/app_colors.h"
#include "theme/app_icon.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "widgets/app_checkbox.h"
#include "widgets/app_icon_button.h"
#include "widgets/app_text_button.h"
#include "widgets/hairline.h"
#include "widgets/marquee_selection.h"
#include "widgets/pane_toolbar.h"
#include "widgets/shared_text.h"
#include "widgets/side_panel.h"
#include "widgets/spinner.h"
#include "widgets/styled_text.h"
#include "widgets/toolbar_button.h"
#include "widgets/toolbar_search.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

// Builds the file manager's widgets once and wires them back to the screen's methods. build()
// stacks the toolbar over a column of bars, heads, list area and transfers, fills the member
// pointers on the way and ends with refresh(), which relies on those pointers being set. Taps and
// typing come back through callbacks wrapped by life_.guard, which read the choice or folder when
// they run, not when they are made. After that the widgets are kept; here only the crumbs are made
// again, by refreshCrumbs(), when the folder changes.
const QString viewsArea = QStringLiteral("files");
// Shared by sideways(), FilledBar and the path bar, so changing it resizes those bars together.
constexpr int barHeight = 44;
constexpr int barPadding = 12;
constexpr int barGap = 6;
// The clear button of the selection bar uses this size and upIcon too, not just Up.
constexpr int upBox = 30;
constexpr int upIcon = 16;
constexpr int crumbChevron = 12;
constexpr int spinnerSize = 22;
constexpr int headHeight = 30;

// A row of views that scrolls sideways when it does not fit, without a bar of its own.
QScrollArea* sideways(QWidget* row) {
    // The scroll area takes ownership of `row` in setWidget(), so callers keep only the returned
    // area.
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the row grow to the viewport's width, so its stretches work while it fits; it scrolls
    // only once its minimum width is larger than that.
    scroll->setWidgetResizable(true);
    scroll->setWidget(row);
    scroll->viewport()->setAutoFillBackground(false);
    // Must come after setWidget(), which turns the row's own background fill on. With the
    // viewport's fill off as well, the colour of the bar behind shows through.
    row->setAutoFillBackground(false);
    scroll->setFixedHeight(barHeight);
    return scroll;
}

// Constructing the layout with `bar` installs it there, so call this once per widget. The side
// padding is part of it: a group nested inside such a bar needs a plain layout, or it would be
// padded twice.
QHBoxLayout* barLayout(QWidget* bar) {
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(barPadding, 0, barPadding, 0);
    layout->setSpacing(barGap);
    return layout;
}

// A bar painted on a fill of its own.
class FilledBar : public QWidget {
public:
    // Takes a function rather than a colour, so the colour is asked for at each paint and a
    // repaint picks up a changed theme.
    explicit FilledBar(QColor (*fill)()) : fill_(fill) { setFixedHeight(barHeight); }

protected:
    void paintEvent(QPaintEvent*) override {
        // A null fill is allowed and paints nothing: the paste bar uses the class only for its
        // height.
        if (!fill_) return;
        QPainter p(this);
        p.fillRect(rect(), fill_());
    }

private:
    QColor (*fill_)();
};

StyledText* text(const QString& shown, std::function<AppTextStyle()> style) {
    return new StyledText(shown, std::move(style));
}

// Works on its own copy of the style, so the text style passed in is not changed for others.
AppTextStyle tinted(AppTextStyle style, QColor color) {
    style.color = color;
    return style;
}

}  // namespace

// ---- Building

void FilesScreen::build() {
    // Turns a step that takes the screen into a guarded callback without arguments, so the buttons
    // below need no capture of their own.
    const auto later = [this](auto step) { return life_.guard([this, step] { step(this); }); };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Where to go is decided at the tap, once the screen has its place: inside a side panel it
    // closes the panel, elsewhere it runs the function that SidePanel::back() returns.
    leave_ = new ToolbarButton({.icon = &AppIcons::chevronLeft, .label = QStringLiteral("Back"), .onTap = life_.guard([this] {
                                    if (SidePanel::of(this)) SidePanel::close(this);
                                    else SidePanel::back(this)();
                                })});
    title_ = text(QStringLiteral("Files"), [] { return AppText::labelLg(); });
    phoneName_ = text(QString(), [] { return tinted(AppText::labelLg(), AppColors::textMuted()); });
    toolbar_ = new PaneToolbar({leave_, title_, phoneName_}, {});
    layout->addWidget(toolbar_);

    body_ = new QWidget;
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    layout->addWidget(body_, 1);

    // Folder bar.
    {
        auto* row = new QWidget;
        auto* bar = barLayout(row);
        auto* upload = new FileBarAction(AppIcons::upload, QStringLiteral("Upload"), later([](FilesScreen* s) { s->uploadFiles(); }),
                                         FileBarAction::Tone::filled);
        auto* folder = new FileBarAction(AppIcons::folder, QStringLiteral("Upload folder"),
                                         later([](FilesScreen* s) { s->uploadFolder(); }));
        newFolderAction_ = new FileBarAction(AppIcons::plus, QStringLiteral("New folder"),
                                             later([](FilesScreen* s) { s->newFolder(); }));
        // Passing the choice, even an empty one, gives load() a value, so the listing stays up
        // while it is read again and chosen entries that are still there stay chosen. Calling
        // load() without an argument would not ask for that.
        auto* refreshAction = new FileBarAction(AppIcons::refresh, QStringLiteral("Refresh"),
                                                later([](FilesScreen* s) { s->load(s->selection_); }));
        folderActions_ = {upload, folder, newFolderAction_, refreshAction};
        for (FileBarAction* action : folderActions_) bar->addWidget(action);
        bar->addStretch(1);
        folderBar_ = sideways(row);
        column->addWidget(folderBar_);
    }

    // Selection bar: scrolls sideways when it does not fit, kept scrolled to its end so the
    // actions stay in view.
    {
        // The fill belongs to the outer bar and the scroll area sits inside it, so the colour
        // covers the full width and stays put while the actions scroll.
        auto* bar = new FilledBar(&AppColors::accentSoft);
        auto* frame = new QHBoxLayout(bar);
        frame->setContentsMargins(0, 0, 0, 0);
        auto* line = new QWidget;
        auto* row = barLayout(line);
        auto* clear = new AppIconButton(AppIcons::close, later([](FilesScreen* s) { s->clearSelection(); }),
                                        QStringLiteral("Clear choice"), upBox, upIcon);
        clear->setBackground(QColor(Qt::transparent));
        clear->setBorderColor(std::nullopt);
        chosenCount_ = text(QString(), [] { return tinted(AppText::labelStrong(), AppColors::accent()); });
        auto* all = new AppTextButton(QStringLiteral("All"), later([](FilesScreen* s) { s->selectAll(); }));
        allButton_ = all;
        row->addWidget(clear);
        row->addWidget(chosenCount_);
        row->addWidget(all);
        row->addStretch(1);
        // The actions get a layout without margins because the surrounding row already has the
        // bar's padding.
        auto* actions = new QWidget;
        auto* actionRow = new QHBoxLayout(actions);
        actionRow->setContentsMargins(0, 0, 0, 0);
        actionRow->setSpacing(barGap);
        downloadAction_ = new FileBarAction(AppIcons::download, QStringLiteral("Download"),
                                            later([](FilesScreen* s) { s->download(s->chosenItems()); }));
        // Copy and Cut share one method; the last argument tells them apart, true meaning cut.
        copyAction_ = new FileBarAction(AppIcons::copy, QStringLiteral("Copy"),
                                        later([](FilesScreen* s) { s->copy(s->chosenItems(), false); }));
        cutAction_ = new FileBarAction(AppIcons::cut, QStringLiteral("Cut"),
                                       later([](FilesScreen* s) { s->copy(s->chosenItems(), true); }));
        renameAction_ = new FileBarAction(AppIcons::edit, QStringLiteral("Rename"), later([](FilesScreen* s) {
                                              // Renaming takes exactly one entry, so with none or
                                              // several chosen the tap does nothing. The local
                                              // copy keeps the item passed by reference alive for
                                              // the length of the call.
                                              const auto items = s->chosenItems();
                                              if (items.size() == 1) s->rename(items.front());
                                          }));
        deleteAction_ = new FileBarAction(AppIcons::trash, QStringLiteral("Delete"),
                                          later([](FilesScreen* s) { s->remove(s->chosenItems()); }),
                                          FileBarAction::Tone::danger);
        for (FileBarAction* action : {downloadAction_, copyAction_, cutAction_, renameAction_, deleteAction_})
            actionRow->addWidget(action);
        row->addWidget(actions);
        QScrollArea* scroll = sideways(line);
        // The range changes whenever the content or the bar changes width. With 600 pixels of
        // content in a 400 pixel view the maximum is 200, so pixels 200 to 600 show; when
        // everything fits the maximum is 0 and nothing moves.
        connect(scroll->horizontalScrollBar(), &QScrollBar::rangeChanged, scroll,
                [scroll](int, int max) { scroll->horizontalScrollBar()->setValue(max); });
        frame->addWidget(scroll);
        selectionBar_ = bar;
        column->addWidget(selectionBar_);
    }

    column->addWidget(buildPathBar());
    column->addWidget(new Hairline);

    // Paste bar.
    {
        auto* bar = new FilledBar(nullptr);
        auto* row = barLayout(bar);
        row->addWidget(new AppIcon(AppIcons::clipboard, upIcon, &AppColors::accent));
        pasteText_ = text(QString(), [] { return AppText::label(); });
        // The text takes the spare width, which keeps Cancel and Paste at the right edge.
        row->addWidget(pasteText_, 1);
        auto* cancel = new AppTextButton(QStringLiteral("Cancel"), later([](FilesScreen* s) {
                                             // Empties the file clipboard held by the app's state,
                                             // not something of this screen alone, so what was
                                             // copied or cut can no longer be pasted elsewhere
                                             // either.
                                             s->state().files().setFileClipboard(std::nullopt);
                                         }));
        cancel->setColor(&AppColors::textSecondary);
        row->addWidget(cancel);
        pasteAction_ = new FileBarAction(AppIcons::clipboard, QStringLiteral("Paste here"),
                                         later([](FilesScreen* s) { s->paste(); }), FileBarAction::Tone::filled);
        row->addWidget(pasteAction_);
        pasteBar_ = bar;
        column->addWidget(pasteBar_);
    }

    heads_ = buildHeads();
    column->addWidget(heads_);

    // The list area. It holds the keyboard focus itself, handing it to the list while rows
    // show, so the keys and the menus keep working over a notice or the spinner.
    auto* area = new QWidget;
    area_ = area;
    area->setFocusPolicy(Qt::StrongFocus);
    area->setAccessibleName(QStringLiteral("This folder"));
    auto* areaColumn = new QVBoxLayout(area);
    areaColumn->setContentsMargins(0, 0, 0, 0);
    areaColumn->setSpacing(0);
    // Sits above the stack rather than in one of its pages, so it can show over rows, notice or
    // spinner alike. Hidden, it takes no height.
    busyLine_ = new FileBusyLine;
    busyLine_->hide();
    areaColumn->addWidget(busyLine_);
    auto* stackHolder = new QWidget;
    listStack_ = new QStackedLayout(stackHolder);
    areaColumn->addWidget(stackHolder, 1);

    FileRow::Handlers handlers;
    // The indices these handlers receive are positions in the shown order, not in entries_.
    handlers.click = life_.guard([this](int index, Qt::KeyboardModifiers modifiers) { click(index, modifiers); });
    handlers.toggle = life_.guard([this](int index) {
        // The sign is tested before the cast, since a negative index would turn into a huge
        // size_t. An index past the shown rows is dropped.
        if (index < 0 || size_t(index) >= shown_.size()) return;
        list_->setFocus(Qt::MouseFocusReason);
        // Two steps lead to the entry: with shown_ holding 2, 0, 1, row 0 is entries_[2]. entries_
        // is read without a test, so shown_ has to be empty whenever entries_ has no value.
        toggle((*entries_)[size_t(shown_[size_t(index)])]);
    });
    // The row passes the index first and the point second; menu() takes them the other way round.
    // Its index is optional, and a row always supplies one.
    handlers.menu = life_.guard([this](int index, const QPoint& at) { menu(at, index); });
    list_ = new FileList(std::move(handlers));
    list_->setAccessibleName(QStringLiteral("Files in this folder"));
    // Qt hands an event to the widget it hits, and a filter on the list does not see those of its
    // children, so the viewport and the canvas need the filter as well.
    list_->installEventFilter(this);
    list_->viewport()->installEventFilter(this);
    list_->canvas()->installEventFilter(this);
    // The marquee is the list's, so it asks only while the screen lives.
    marquee_ = new MarqueeSelection(
        list_, [this] { return list_->rowsByPath(); }, [this] { return selection_; },
        life_.guard([this](const QSet<QString>& chosen) { setSelection(chosen); }));
    // A click beside the rows moves the focus to the list in any case, but clears the choice only
    // when there is one.
    marquee_->setOnEmptyClick(life_.guard([this] {
        list_->setFocus(Qt::MouseFocusReason);
        if (!selection_.isEmpty()) clearSelection();
    }));
    // The list is shown through the marquee that wraps it, so the marquee is the stack's page, not
    // list_.
    listStack_->addWidget(marquee_);

    // The notice fills the area and scrolls when the area is too low for it.
    notice_ = new FileNotice;
    noticePage_ = new QScrollArea;
    noticePage_->setFrameShape(QFrame::NoFrame);
    noticePage_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    noticePage_->setWidgetResizable(true);
    // Keeps the scroll area from taking the keyboard focus, which belongs to the list area.
    noticePage_->setFocusPolicy(Qt::NoFocus);
    noticePage_->setWidget(notice_);
    noticePage_->viewport()->setAutoFillBackground(false);
    // As in sideways(), this has to follow setWidget(), which would switch the fill on again.
    notice_->setAutoFillBackground(false);
    listStack_->addWidget(noticePage_);
    spinnerBox_ = new QWidget;
    auto* spinnerLayout = new QVBoxLayout(spinnerBox_);
    spinnerLayout->addWidget(new Spinner(spinnerSize), 0, Qt::AlignCenter);
    listStack_->addWidget(spinnerBox_);
    // Done once all the pages exist. The list and its inner widgets are absent here because they
    // got the filter above.
    for (QObject* page : std::initializer_list<QObject*>{area_, marquee_, noticePage_, noticePage_->viewport(), notice_, spinnerBox_})
        page->installEventFilter(this);
    // Focus given to the area lands on the list. Together with the screen's own proxy below,
    // setFocus() on the screen passes through the area to the list.
    area_->setFocusProxy(list_);
    column->addWidget(area, 1);

    transfers_ = new TransfersPanel(deviceId_);
    // Added without a stretch, so it takes just the height it needs and the list area gives way.
    column->addWidget(transfers_);

    setFocusProxy(area_);
    // Comes last because it updates widgets made throughout this method.
    refresh();
}

// Makes the row with Up, the crumbs and the filter field. The bar has no parent yet; build() gives
// it one by adding it to the column.
QWidget* FilesScreen::buildPathBar() {
    auto* bar = new QWidget;
    bar->setFixedHeight(barHeight);
    auto* row = barLayout(bar);
    upButton_ = new AppIconButton(AppIcons::chevronUp, life_.guard([this] { up(); }), QStringLiteral("Up one folder"),
                                  upBox, upIcon);
    row->addWidget(upButton_);
    crumbRow_ = new QWidget;
    crumbLayout_ = new QHBoxLayout(crumbRow_);
    crumbLayout_->setContentsMargins(0, 0, 0, 0);
    crumbLayout_->setSpacing(2);
    crumbScroll_ = sideways(crumbRow_);
    // Starts, and stays, scrolled to its end: the folder shown is the crumb that matters.
    connect(crumbScroll_->horizontalScrollBar(), &QScrollBar::rangeChanged, crumbScroll_,
            [scroll = crumbScroll_](int, int max) { scroll->horizontalScrollBar()->setValue(max); });
    // The crumbs take whatever width Up and the filter field leave, and scroll within it.
    row->addWidget(crumbScroll_, 1);
    ToolbarSearch::Options options;
    // The text is an object of its own, owned by the screen and handed to the field, so the screen
    // can reach the filter's text without going through the field.
    filterText_ = new SharedText(this);
    options.controller = filterText_;
    options.hint = QStringLiteral("Filter this folder");
    options.width = filterWidth;
    options.onChanged = life_.guard([this](const QString& typed) { setFilter(typed); });
    // Clearing goes through setFilter() with an empty text, the same path as typing.
    options.onClear = life_.guard([this] { setFilter(QString()); });
    search_ = new ToolbarSearch(options);
    search_->setAccessibleName(QStringLiteral("Filter this folder"));
    search_->takeFindKey();
    row->addWidget(search_);
    return bar;
}

// Makes the column heads from the measures of FileRow, so that a change to the row's columns moves
// the heads along with them.
QWidget* FilesScreen::buildHeads() {
    auto* heads = new QWidget;
    auto* outer = new QVBoxLayout(heads);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* line = new QWidget;
    line->setFixedHeight(headHeight);
    auto* row = new QHBoxLayout(line);
    // No spacing of the layout's own: the offsets below are exact and any gap added between items
    // would shift the heads off their columns.
    row->setSpacing(0);
    // The box passes its new state, so ticking chooses everything and unticking clears the choice.
    allBox_ = new AppCheckbox(false, life_.guard([this](bool on) {
        if (on) selectAll();
        else clearSelection();
    }), FileRow::checkboxSize, QStringLiteral("Choose everything here"));
    // Lined up with the rows: the box over their boxes, "Name" over their names.
    const int box = allBox_->sizeHint().width();
    // The checkbox widget can be wider than the mark it draws, so it starts half the difference
    // further left. If it were 24 wide with a mark of 16 and a side padding of 12, it would start
    // at 12 - 4 = 8 and the mark at 12.
    const int left = FileRow::sidePadding - (box - FileRow::checkboxSize) / 2;
    row->setContentsMargins(left, 0, FileRow::sidePadding, 0);
    row->addWidget(allBox_);
    // Fills the rest up to the names: left, box and this gap add up to FileRow::nameLeft().
    row->addSpacing(FileRow::nameLeft() - left - box);
    nameHead_ = new FileSortHead(QStringLiteral("Name"), Qt::AlignLeft, life_.guard([this] { sortBy(FileSort::name); }));
    sizeHead_ = new FileSortHead(QStringLiteral("Size"), Qt::AlignRight, life_.guard([this] { sortBy(FileSort::size); }));
    modifiedHead_ = new FileSortHead(QStringLiteral("Modified"), Qt::AlignRight, life_.guard([this] { sortBy(FileSort::modified); }));
    sizeHead_->setFixedWidth(FileRow::sizeColumn);
    modifiedHead_->setFixedWidth(FileRow::modifiedColumn);
    // The cell stretches and pushes Size and Modified to the right, while the alignment keeps the
    // head itself at its own width on the left.
    row->addWidget(nameHead_, 1, Qt::AlignLeft);
    row->addWidget(sizeHead_);
    row->addWidget(modifiedHead_);
    outer->addWidget(line);
    outer->addWidget(new Hairline);
    return heads;
}

// Brings Up in line with the folder on every call, but remakes the crumbs only when path_ differs
// from the folder they were made for.
void FilesScreen::refreshCrumbs() {
    upButton_->setEnabled(!atRoot());
    upButton_->setIconColor(atRoot() ? &AppColors::textMuted : &AppColors::textPrimary);
    upButton_->setDimmed(atRoot());
    // Refreshes within one folder stop here and keep the crumb widgets as they are.
    if (crumbsFor_ == path_) return;
    crumbsFor_ = path_;
    // takeAt() hands over the layout item but does not delete its widget, so both are deleted. The
    // trailing stretch has no widget, and deleting null does nothing. The loop ends when the
    // layout is empty.
    while (QLayoutItem* item = crumbLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // For "/sdcard/Download/Maps" this gives "Internal storage", "Download" and "Maps": two
    // chevrons, two buttons, and the last as plain text. At the root there is a single text and no
    // chevron.
    const auto crumbs = crumbsOf(path_);
    for (qsizetype i = 0; i < crumbs.size(); ++i) {
        const auto& [label, path] = crumbs[i];
        if (i > 0) crumbLayout_->addWidget(new AppIcon(AppIcons::chevronRight, crumbChevron, &AppColors::textMuted));
        const bool last = i == crumbs.size() - 1;
        // The last crumb is the folder already shown, so it is bold text with nothing to tap.
        if (last) {
            crumbLayout_->addWidget(text(label, [] {
                AppTextStyle style = tinted(AppText::label(), AppColors::textPrimary());
                style.weight = 600;
                return style;
            }));
        } else {
            // The path is copied into the callback, because `path` refers into the local crumbs
            // list, which is gone by the time of a tap.
            auto* crumb = new AppTextButton(label, life_.guard([this, path = path] { open(path); }));
            crumb->setColor(&AppColors::textSecondary);
            crumbLayout_->addWidget(crumb);
        }
    }
    // Takes the spare width so that short paths stay at the left. It is removed with the crumbs on
    // the next rebuild, so stretches do not pile up.
    crumbLayout_->addStretch(1);
}
