#include "files/files_screen.h"

#include "api/api_exception.h"
#include "files/file_bars.h"
#include "files/file_busy_line.h"
#include "files/file_notice.h"
#include "files/file_list.h"
#include "phones/leave_gone_phone.h"
#include "records/api_file_entry.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/files_area.h"
#include "state/phones_area.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "util/detach.h"
#include "widgets/app_checkbox.h"
#include "theme/app_icon.h"
#include "widgets/app_icon_button.h"
#include "widgets/app_text_button.h"
#include "widgets/hairline.h"
#include "widgets/marquee_selection.h"
#include "widgets/pane_toolbar.h"
#include "widgets/shared_text.h"
#include "widgets/side_panel.h"
#include "widgets/spinner.h"
#include "widgets/styled_text.h"
#include "widgets/toast.h"
#include "widgets/toolbar_button.h"
#include "widgets/toolbar_search.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString screenArea = QStringLiteral("files");
constexpr int barHeight = 44;
constexpr int barPadding = 12;
constexpr int barGap = 6;
constexpr int upBox = 30;
constexpr int upIcon = 16;
constexpr int crumbChevron = 12;
constexpr int spinnerSize = 22;
constexpr int headHeight = 30;

// A row of views that scrolls sideways when it does not fit, without a bar of its own.
QScrollArea* sideways(QWidget* row) {
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setWidget(row);
    scroll->viewport()->setAutoFillBackground(false);
    row->setAutoFillBackground(false);
    scroll->setFixedHeight(barHeight);
    return scroll;
}

QHBoxLayout* barLayout(QWidget* bar) {
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(barPadding, 0, barPadding, 0);
    layout->setSpacing(barGap);
    return layout;
}

// A bar painted on a fill of its own.
class FilledBar : public QWidget {
public:
    explicit FilledBar(QColor (*fill)()) : fill_(fill) { setFixedHeight(barHeight); }

protected:
    void paintEvent(QPaintEvent*) override {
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

AppTextStyle tinted(AppTextStyle style, QColor color) {
    style.color = color;
    return style;
}

}  // namespace

FilesScreen::FilesScreen(QString deviceId, std::optional<QString> browsePath, QWidget* parent)
    : QWidget(parent), deviceId_(std::move(deviceId)), path_(folderFor(browsePath)) {
    setAccessibleName(QStringLiteral("Files"));
    build();
}

FilesScreen::~FilesScreen() = default;

// ---- Rules of the folder

QString FilesScreen::folderFor(const std::optional<QString>& browsePath) {
    // A test on the text only: the phone resolves its own paths, so nothing here is cleaned.
    if (!browsePath) return root;
    const QString& path = *browsePath;
    if (path == root || path.startsWith(root + u'/')) return path;
    return root;
}

QList<std::pair<QString, QString>> FilesScreen::crumbsOf(const QString& path) {
    QList<std::pair<QString, QString>> crumbs{{QStringLiteral("Internal storage"), root}};
    const QStringList segments = path.mid(root.size()).split(u'/', Qt::SkipEmptyParts);
    QString at = root;
    for (const QString& segment : segments) {
        at += u'/' + segment;
        crumbs.append({segment, at});
    }
    return crumbs;
}

QString FilesScreen::loadErrorText(const ApiException& error) {
    const QString& code = error.code();
    if (code == u"device_not_running") return notRunningText;
    if (code == u"file_not_found" || code == u"invalid_path" || code == u"bad_path" || code == u"invalid_name")
        return goneText;
    if (code == u"directory_too_large" || code == u"listing_too_large") return tooLargeText;
    return error.message();
}

QString FilesScreen::countText(int n) { return n == 1 ? QStringLiteral("1 item") : QString::number(n) + QStringLiteral(" items"); }

AppState& FilesScreen::state() const { return AppScope::read(this); }

bool FilesScreen::clipboardHere() const {
    const auto& clipboard = state().files().fileClipboard();
    return clipboard && clipboard->deviceId == deviceId_;
}

// ---- Building

void FilesScreen::build() {
    QPointer<FilesScreen> self(this);
    const auto later = [self](auto step) {
        return [self, step] {
            if (self) step(self.data());
        };
    };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    leave_ = new ToolbarButton({.icon = &AppIcons::chevronLeft, .label = QStringLiteral("Back"), .onTap = [self] {
                                    if (!self) return;
                                    if (SidePanel::of(self)) SidePanel::close(self);
                                    else SidePanel::back(self)();
                                }});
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
                                             later([](FilesScreen* s) { detach(s->newFolder(), screenArea); }));
        auto* refreshAction = new FileBarAction(AppIcons::refresh, QStringLiteral("Refresh"),
                                                later([](FilesScreen* s) { s->load(s->selection_); }));
        folderActions_ = {upload, folder, newFolderAction_, refreshAction};
        for (FileBarAction* action : folderActions_) bar->addWidget(action);
        bar->addStretch(1);
        folderBar_ = sideways(row);
        column->addWidget(folderBar_);
    }

    // Selection bar.
    {
        auto* bar = new FilledBar(&AppColors::accentSoft);
        auto* row = barLayout(bar);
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
        auto* actions = new QWidget;
        auto* actionRow = new QHBoxLayout(actions);
        actionRow->setContentsMargins(0, 0, 0, 0);
        actionRow->setSpacing(barGap);
        downloadAction_ = new FileBarAction(AppIcons::download, QStringLiteral("Download"),
                                            later([](FilesScreen* s) { s->download(s->chosenItems()); }));
        copyAction_ = new FileBarAction(AppIcons::copy, QStringLiteral("Copy"),
                                        later([](FilesScreen* s) { s->copy(s->chosenItems(), false); }));
        cutAction_ = new FileBarAction(AppIcons::cut, QStringLiteral("Cut"),
                                       later([](FilesScreen* s) { s->copy(s->chosenItems(), true); }));
        renameAction_ = new FileBarAction(AppIcons::edit, QStringLiteral("Rename"), later([](FilesScreen* s) {
                                              const auto items = s->chosenItems();
                                              if (items.size() == 1) detach(s->rename(items.front()), screenArea);
                                          }));
        deleteAction_ = new FileBarAction(AppIcons::trash, QStringLiteral("Delete"),
                                          later([](FilesScreen* s) { detach(s->remove(s->chosenItems()), screenArea); }),
                                          FileBarAction::Tone::danger);
        for (FileBarAction* action : {downloadAction_, copyAction_, cutAction_, renameAction_, deleteAction_})
            actionRow->addWidget(action);
        // The actions keep their place at the end; the count and "All" give way first.
        row->addWidget(actions);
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
        row->addWidget(pasteText_, 1);
        auto* cancel = new AppTextButton(QStringLiteral("Cancel"), later([](FilesScreen* s) {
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

    // The list area.
    auto* area = new QWidget;
    auto* areaColumn = new QVBoxLayout(area);
    areaColumn->setContentsMargins(0, 0, 0, 0);
    areaColumn->setSpacing(0);
    busyLine_ = new FileBusyLine;
    busyLine_->hide();
    areaColumn->addWidget(busyLine_);
    auto* stackHolder = new QWidget;
    listStack_ = new QStackedLayout(stackHolder);
    areaColumn->addWidget(stackHolder, 1);

    FileRow::Handlers handlers;
    handlers.click = [self](int index, Qt::KeyboardModifiers modifiers) {
        if (self) self->click(index, modifiers);
    };
    handlers.toggle = [self](int index) {
        if (!self || index < 0 || size_t(index) >= self->shown_.size()) return;
        self->list_->setFocus(Qt::MouseFocusReason);
        self->toggle((*self->entries_)[size_t(self->shown_[size_t(index)])]);
    };
    handlers.menu = [self](int index, const QPoint& at) {
        if (self) self->menu(at, index);
    };
    list_ = new FileList(std::move(handlers));
    list_->setAccessibleName(QStringLiteral("Files in this folder"));
    list_->installEventFilter(this);
    list_->viewport()->installEventFilter(this);
    list_->canvas()->installEventFilter(this);
    marquee_ = new MarqueeSelection(
        list_, [self] { return self ? self->list_->rowsByPath() : QHash<QString, QWidget*>(); },
        [self] { return self ? self->selection_ : QSet<QString>(); },
        [self](const QSet<QString>& chosen) {
            if (self) self->setSelection(chosen);
        });
    marquee_->setOnEmptyClick([self] {
        if (!self) return;
        self->list_->setFocus(Qt::MouseFocusReason);
        if (!self->selection_.isEmpty()) self->clearSelection();
    });
    listStack_->addWidget(marquee_);

    notice_ = new FileNotice;
    listStack_->addWidget(notice_);
    spinnerBox_ = new QWidget;
    auto* spinnerLayout = new QVBoxLayout(spinnerBox_);
    spinnerLayout->addWidget(new Spinner(spinnerSize), 0, Qt::AlignCenter);
    listStack_->addWidget(spinnerBox_);
    column->addWidget(area, 1);

    // The phone's transfers panel: empty until the transfer screens fill it.
    transfers_ = new QWidget;
    transfers_->setFixedHeight(0);
    column->addWidget(transfers_);

    setFocusProxy(list_);
    refresh();
}

QWidget* FilesScreen::buildPathBar() {
    QPointer<FilesScreen> self(this);
    auto* bar = new QWidget;
    bar->setFixedHeight(barHeight);
    auto* row = barLayout(bar);
    upButton_ = new AppIconButton(AppIcons::chevronUp, [self] {
        if (self) self->up();
    }, QStringLiteral("Up one folder"), upBox, upIcon);
    row->addWidget(upButton_);
    crumbRow_ = new QWidget;
    crumbLayout_ = new QHBoxLayout(crumbRow_);
    crumbLayout_->setContentsMargins(0, 0, 0, 0);
    crumbLayout_->setSpacing(2);
    crumbScroll_ = sideways(crumbRow_);
    // Starts, and stays, scrolled to its end: the folder shown is the crumb that matters.
    connect(crumbScroll_->horizontalScrollBar(), &QScrollBar::rangeChanged, crumbScroll_,
            [scroll = crumbScroll_](int, int max) { scroll->horizontalScrollBar()->setValue(max); });
    row->addWidget(crumbScroll_, 1);
    ToolbarSearch::Options options;
    filterText_ = new SharedText(this);
    options.controller = filterText_;
    options.hint = QStringLiteral("Filter this folder");
    options.width = filterWidth;
    options.onChanged = [self](const QString& typed) {
        if (self) self->setFilter(typed);
    };
    options.onClear = [self] {
        if (self) self->setFilter(QString());
    };
    search_ = new ToolbarSearch(options);
    search_->setAccessibleName(QStringLiteral("Filter this folder"));
    row->addWidget(search_);
    return bar;
}

QWidget* FilesScreen::buildHeads() {
    QPointer<FilesScreen> self(this);
    auto* heads = new QWidget;
    auto* outer = new QVBoxLayout(heads);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* line = new QWidget;
    line->setFixedHeight(headHeight);
    auto* row = new QHBoxLayout(line);
    row->setSpacing(0);
    allBox_ = new AppCheckbox(false, [self](bool on) {
        if (!self) return;
        if (on) self->selectAll();
        else self->clearSelection();
    }, FileRow::checkboxSize, QStringLiteral("Choose everything here"));
    // Lined up with the rows: the box over their boxes, "Name" over their names.
    const int box = allBox_->sizeHint().width();
    const int left = FileRow::sidePadding - (box - FileRow::checkboxSize) / 2;
    row->setContentsMargins(left, 0, FileRow::sidePadding, 0);
    row->addWidget(allBox_);
    row->addSpacing(FileRow::nameLeft() - left - box);
    nameHead_ = new FileSortHead(QStringLiteral("Name"), Qt::AlignLeft, [self] {
        if (self) self->sortBy(FileSort::name);
    });
    sizeHead_ = new FileSortHead(QStringLiteral("Size"), Qt::AlignRight, [self] {
        if (self) self->sortBy(FileSort::size);
    });
    modifiedHead_ = new FileSortHead(QStringLiteral("Modified"), Qt::AlignRight, [self] {
        if (self) self->sortBy(FileSort::modified);
    });
    sizeHead_->setFixedWidth(FileRow::sizeColumn);
    modifiedHead_->setFixedWidth(FileRow::modifiedColumn);
    row->addWidget(nameHead_, 1, Qt::AlignLeft);
    row->addWidget(sizeHead_);
    row->addWidget(modifiedHead_);
    outer->addWidget(line);
    outer->addWidget(new Hairline);
    return heads;
}

// ---- Life

// Made before it is placed under the state's scope: it starts following, and loading, once shown.
void FilesScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (started_) return;
    started_ = true;
    if (SidePanel::of(this)) {
        leave_->setLabel(QStringLiteral("Close"));
        leave_->setIcon(AppIcons::close);
    }
    AppScope::of(this, [this] { rebuild(); });
    rebuild();
    if (!phoneGone_) load();
    list_->setFocus(Qt::OtherFocusReason);
}

void FilesScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const bool narrow = width() < narrowBelow;
    if (narrow == narrow_) return;
    narrow_ = narrow;
    refresh();
}

void FilesScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::pageOf(this));
}

// The state changed: the phone's name, whether it is still here, and the clipboard.
void FilesScreen::rebuild() {
    AppState& state = this->state();
    const RozorOdive* phone = state.phones().deviceOrNull(deviceId_);
    phoneGone_ = phone == nullptr;
    body_->setVisible(!phoneGone_);
    phoneName_->setText(phone ? QStringLiteral(" · ") + phone->name : QString());
    if (phoneGone_) {
        leaveGonePhone(this, state, deviceId_);
        return;
    }
    QSet<QString> cut;
    const auto& clipboard = state.files().fileClipboard();
    if (clipboard && clipboard->cut && clipboard->deviceId == deviceId_)
        cut = QSet<QString>(clipboard->paths.cbegin(), clipboard->paths.cend());
    const bool marksChanged = cut != cutHere_;
    cutHere_ = std::move(cut);
    refreshBars();
    if (marksChanged) list_->refreshRows();
}

// ---- Loading

void FilesScreen::load(std::optional<QSet<QString>> select) { detach(loadFolder(std::move(select)), screenArea); }

QCoro::Task<> FilesScreen::loadFolder(std::optional<QSet<QString>> select) {
    const quint64 generation = ++generation_;
    error_.reset();
    if (!select) {
        entries_.reset();
        shown_.clear();
    }
    refresh();
    const QPointer<FilesScreen> self(this);
    QList<ApiFileEntry> answer;
    try {
        answer = co_await state().files().listDeviceFiles(deviceId_, path_);
    } catch (const ApiException& error) {
        if (!self || generation != self->generation_) co_return;
        error_ = loadErrorText(error);
        refresh();
        co_return;
    }
    if (!self || generation != self->generation_) co_return;
    std::vector<FileItem> items;
    items.reserve(size_t(answer.size()));
    for (ApiFileEntry& entry : answer) items.emplace_back(std::move(entry));
    QSet<QString> present;
    for (const FileItem& item : items) present.insert(item.path);
    entries_ = std::move(items);
    if (select) selection_ = *select;
    selection_.intersect(present);
    reshow();
    refresh();
}

// ---- What is shown

void FilesScreen::reshow() {
    shown_.clear();
    if (!entries_) return;
    const std::vector<FileItem>& items = *entries_;
    const QString needle = filter_.trimmed().toLower();
    shown_.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i)
        if (needle.isEmpty() || items[i].lowerName.contains(needle)) shown_.push_back(int(i));
    const FileSort sort = sort_;
    const bool ascending = ascending_;
    std::sort(shown_.begin(), shown_.end(), [&items, sort, ascending](int a, int b) {
        const FileItem& x = items[size_t(a)];
        const FileItem& y = items[size_t(b)];
        if (x.dir != y.dir) return x.dir;
        int order = 0;
        switch (sort) {
        case FileSort::name:
            order = QString::compare(x.lowerName, y.lowerName, Qt::CaseSensitive);
            break;
        case FileSort::size:
            order = x.size < y.size ? -1 : (x.size > y.size ? 1 : 0);
            break;
        case FileSort::modified:
            order = x.modKey < y.modKey ? -1 : (x.modKey > y.modKey ? 1 : 0);
            break;
        }
        return ascending ? order < 0 : order > 0;
    });
}

QStringList FilesScreen::shownPaths() const {
    QStringList paths;
    if (!entries_) return paths;
    for (const int index : shown_) paths << (*entries_)[size_t(index)].path;
    return paths;
}

QStringList FilesScreen::chosenPaths() const {
    QStringList paths;
    for (const FileItem* item : chosen()) paths << item->path;
    return paths;
}

void FilesScreen::open(const QString& path) {
    path_ = folderFor(path);
    selection_.clear();
    anchor_.reset();
    filter_.clear();
    filterText_->clear();
    search_->setText(QString());
    lastClick_.reset();
    list_->verticalScrollBar()->setValue(0);
    load();
}

void FilesScreen::up() {
    if (atRoot()) return;
    open(path_.left(path_.lastIndexOf(u'/')));
}

void FilesScreen::sortBy(FileSort column) {
    if (column == sort_) {
        ascending_ = !ascending_;
    } else {
        sort_ = column;
        ascending_ = column == FileSort::name;
    }
    reshow();
    refresh();
}

void FilesScreen::setFilter(const QString& text) {
    if (text == filter_) return;
    filter_ = text;
    if (filterText_->text() != text) filterText_->setText(text);
    search_->setText(text);
    reshow();
    refresh();
}

// ---- One change at a time

void FilesScreen::run(Operation operation, std::optional<QSet<QString>> select) {
    if (busy_) return;
    // Busy from the moment it is asked, so a second request in the same turn is dropped too.
    busy_ = true;
    refresh();
    detach(runNow(std::move(operation), std::move(select)), screenArea);
}

QCoro::Task<> FilesScreen::runNow(Operation operation, std::optional<QSet<QString>> select) {
    const QPointer<FilesScreen> self(this);
    std::exception_ptr other;
    try {
        co_await operation();
    } catch (const ApiException& error) {
        if (self) {
            self->failed(error, [self, operation, select] {
                if (self) self->run(operation, select);
            });
        }
    } catch (...) {
        other = std::current_exception();
    }
    if (self) {
        self->busy_ = false;
        self->refresh();
        self->load(select);
    }
    if (other) std::rethrow_exception(other);
}

void FilesScreen::failed(const ApiException& error, std::function<void()> retry) {
    if (error.isFileOpUnavailable()) {
        editsUnavailable_ = true;
        refresh();
        warn(unavailableText);
        return;
    }
    ToastOptions options;
    options.accent = ColorRef(&AppColors::warning);
    options.icon = &AppIcons::exclaim;
    if (error.isNetwork()) {
        options.actionLabel = QStringLiteral("Try again");
        options.onAction = std::move(retry);
    }
    Toast::show(this, error.message(), std::move(options));
}

void FilesScreen::warn(const QString& text) {
    ToastOptions options;
    options.accent = ColorRef(&AppColors::warning);
    options.icon = &AppIcons::exclaim;
    Toast::show(this, text, std::move(options));
}

void FilesScreen::say(const QString& text, const IconSpec* icon, std::optional<QColor (*)()> accent) {
    ToastOptions options;
    options.icon = icon ? icon : &AppIcons::check;
    options.accent = ColorRef(accent ? *accent : &AppColors::online);
    Toast::show(this, text, std::move(options));
}

// ---- Showing the state

void FilesScreen::refresh() {
    refreshBars();
    refreshCrumbs();
    refreshList();
}

void FilesScreen::refreshBars() {
    const std::vector<const FileItem*> chosenNow = chosen();
    const int n = int(chosenNow.size());
    const bool edits = !editsUnavailable_;
    folderBar_->setVisible(n == 0);
    newFolderAction_->setVisible(edits);
    selectionBar_->setVisible(n > 0);
    chosenCount_->setText(QString::number(n) + QStringLiteral(" chosen"));
    allButton_->setVisible(n < int(shown_.size()));
    copyAction_->setVisible(edits);
    cutAction_->setVisible(edits);
    renameAction_->setVisible(edits && n == 1);
    deleteAction_->setVisible(edits);
    for (FileBarAction* action : {downloadAction_, copyAction_, cutAction_, renameAction_, deleteAction_})
        action->setCompact(narrow_);

    // The state is reached once the screen is under its scope, from its first showing.
    const bool pasting = started_ && n == 0 && edits && clipboardHere();
    pasteBar_->setVisible(pasting);
    if (pasting) {
        const auto& clipboard = state().files().fileClipboard();
        const QString what = clipboard->paths.size() == 1 ? clipboard->paths.first().section(u'/', -1)
                                                          : countText(int(clipboard->paths.size()));
        pasteText_->setText(what + (clipboard->cut ? QStringLiteral(" cut") : QStringLiteral(" copied")));
        pasteAction_->setLabel(clipboard->cut ? QStringLiteral("Move here") : QStringLiteral("Paste here"));
    }

    const bool any = entries_ && !entries_->empty();
    heads_->setVisible(!narrow_ && any && !error_);
    allBox_->setValue(n > 0 && n == int(shown_.size()));
    allBox_->setPartial(n > 0 && n < int(shown_.size()));
    nameHead_->setActive(sort_ == FileSort::name, ascending_);
    sizeHead_->setActive(sort_ == FileSort::size, ascending_);
    modifiedHead_->setActive(sort_ == FileSort::modified, ascending_);
    search_->setVisible(!narrow_);
    busyLine_->setVisible(busy_);
}

void FilesScreen::refreshCrumbs() {
    upButton_->setEnabled(!atRoot());
    upButton_->setIconColor(atRoot() ? &AppColors::textMuted : &AppColors::textPrimary);
    upButton_->setDimmed(atRoot());
    if (crumbsFor_ == path_) return;
    crumbsFor_ = path_;
    while (QLayoutItem* item = crumbLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto crumbs = crumbsOf(path_);
    QPointer<FilesScreen> self(this);
    for (qsizetype i = 0; i < crumbs.size(); ++i) {
        const auto& [label, path] = crumbs[i];
        if (i > 0) crumbLayout_->addWidget(new AppIcon(AppIcons::chevronRight, crumbChevron, &AppColors::textMuted));
        const bool last = i == crumbs.size() - 1;
        if (last) {
            crumbLayout_->addWidget(text(label, [] {
                AppTextStyle style = tinted(AppText::label(), AppColors::textPrimary());
                style.weight = 600;
                return style;
            }));
        } else {
            auto* crumb = new AppTextButton(label, [self, path = path] {
                if (self) self->open(path);
            });
            crumb->setColor(&AppColors::textSecondary);
            crumbLayout_->addWidget(crumb);
        }
    }
    crumbLayout_->addStretch(1);
}

void FilesScreen::refreshList() {
    QPointer<FilesScreen> self(this);
    if (error_) {
        notice_->set(*error_, QStringLiteral("Try again"), [self] {
            if (self) self->load();
        });
        listStack_->setCurrentWidget(notice_);
        return;
    }
    if (!entries_) {
        listStack_->setCurrentWidget(spinnerBox_);
        return;
    }
    if (!shown_.empty()) {
        FileList::Shown shown;
        shown.items = &*entries_;
        shown.order = &shown_;
        shown.selection = &selection_;
        shown.cut = &cutHere_;
        shown.wide = !narrow_;
        list_->setShown(shown);
        listStack_->setCurrentWidget(marquee_);
        return;
    }
    list_->setShown({});
    if (!filter_.isEmpty()) {
        notice_->set(QStringLiteral("Nothing here is called \"") + filter_ + QStringLiteral("\"."));
    } else {
        notice_->set(QStringLiteral("Nothing in this folder yet."), QStringLiteral("Upload files here"), [self] {
            if (self) self->uploadFiles();
        });
    }
    listStack_->setCurrentWidget(notice_);
}

// ---- Transfers: the transfer screens fill these

void FilesScreen::download(const std::vector<FileItem>&) {}

void FilesScreen::uploadFiles() {}

void FilesScreen::uploadFolder() {}

QCoro::Task<> openFiles(QWidget* context, QString deviceId) {
    co_await showSidePanel(
        context, [deviceId](QWidget* parent) { return new FilesScreen(deviceId, std::nullopt, parent); },
        QStringLiteral("Close files"));
}
