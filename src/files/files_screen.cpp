/*
 * Lets a person browse and change the folders of one phone. load() fetches a listing into
 * entries_, reshow() derives shown_ from it as filtered and sorted indices, and refresh() brings
 * the bars, crumbs and list up to date, so a change of entries, filter or sort needs reshow()
 * before refresh(). Changes to files go through run(), which allows one at a time and reloads the
 * folder however it ended. The app's state is reached through the widget's scope, so work that
 * needs it waits for the first show.
 */
#include "files/files_screen.h"

#include "api/api_exception.h"
#include "files/file_bars.h"
#include "files/file_busy_line.h"
#include "files/file_notice.h"
#include "files/file_list.h"
#include "files/transfers_panel.h"
#include "phones/leave_gone_phone.h"
#include "records/api_file_entry.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/files_area.h"
#include "state/phones_area.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "widgets/app_checkbox.h"
#include "widgets/app_icon_button.h"
#include "widgets/app_text_button.h"
#include "widgets/marquee_selection.h"
#include "widgets/modal_route.h"
#include "widgets/shared_text.h"
#include "widgets/side_panel.h"
#include "widgets/styled_text.h"
#include "widgets/toast.h"
#include "widgets/toolbar_button.h"
#include "widgets/toolbar_search.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString screenArea = QStringLiteral("files");

// A folder's entries, or the service's refusal to list them.
struct Listing {
    QList<ApiFileEntry> entries;
    std::optional<ApiException> refusal;
};

// Turns a refusal into a value, so load() can handle both outcomes in one callback. The arguments
// come by value, as the coroutine still needs them after its caller has returned.
QCoro::Task<Listing> listFolder(AppState& state, QString deviceId, QString path, std::shared_ptr<Cancellation> listing) {
    try {
        co_return Listing{co_await state.files().listDeviceFiles(deviceId, path, std::move(listing)), std::nullopt};
    } catch (const ApiException& error) {
        co_return Listing{{}, error};
    }
}

}  // namespace

FilesScreen::FilesScreen(QString deviceId, std::optional<QString> browsePath, QWidget* parent)
    : QWidget(parent), deviceId_(std::move(deviceId)), path_(folderFor(browsePath)) {
    setAccessibleName(QStringLiteral("Files"));
    build();
    // The order inside matters: rebuild() finds out whether the phone is still here, and load() is
    // started only if it is.
    AppScope::onFirstShow(this, [this] {
        started_ = true;
        if (SidePanel::of(this)) {
            leave_->setLabel(QStringLiteral("Close"));
            leave_->setIcon(AppIcons::close);
        }
        AppScope::of(this, StatePart::session | StatePart::files | StatePart::phones, [this] { rebuild(); });
        rebuild();
        transfers_->start();
        if (!phoneGone_) load();
        area_->setFocus(Qt::OtherFocusReason);
        // The panel holding the screen takes the focus as it opens, and back from each menu or
        // sheet that closes over it: the folder's keys go on working only if it passes it on.
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            if (now && isVisible() && qobject_cast<ModalRoute*>(now) && now->isAncestorOf(this))
                area_->setFocus(Qt::OtherFocusReason);
        });
        // focusChanged reports later changes only, so a route that already holds the focus at this
        // point is handled here.
        if (auto* route = qobject_cast<ModalRoute*>(QApplication::focusWidget()); route && route->isAncestorOf(this))
            area_->setFocus(Qt::OtherFocusReason);
    });
}

FilesScreen::~FilesScreen() = default;

// ---- Rules of the folder

QString FilesScreen::folderFor(const std::optional<QString>& browsePath) {
    // A test on the text only: the phone resolves its own paths, so nothing here is cleaned.
    if (!browsePath) return root;
    const QString& path = *browsePath;
    // The added slash keeps out siblings that merely start alike: if root were "/a", "/a/b" would
    // pass, while "/ab" would fall back to the root.
    if (path == root || path.startsWith(root + u'/')) return path;
    return root;
}

QList<std::pair<QString, QString>> FilesScreen::crumbsOf(const QString& path) {
    QList<std::pair<QString, QString>> crumbs{{QStringLiteral("Internal storage"), root}};
    // The path must begin with root, whose length is cut off unchecked. For root + "/DCIM/Camera"
    // the crumbs are the storage itself, DCIM at root + "/DCIM", and Camera at the full path.
    // Doubled or trailing slashes add no crumb.
    const QStringList segments = path.mid(root.size()).split(u'/', Qt::SkipEmptyParts);
    QString at = root;
    for (const QString& segment : segments) {
        at += u'/' + segment;
        crumbs.append({segment, at});
    }
    return crumbs;
}

QString FilesScreen::loadErrorText(const ApiException& error) {
    if (error.isDeviceNotRunning()) return notRunningText;
    if (error.isFileNotFound() || error.isInvalidPath()) return goneText;
    if (error.isFolderTooLarge()) return tooLargeText;
    return error.message();
}

QString FilesScreen::countText(int n) { return n == 1 ? QStringLiteral("1 item") : QString::number(n) + QStringLiteral(" items"); }

AppState& FilesScreen::state() const { return AppScope::read(this); }

bool FilesScreen::clipboardHere() const {
    const auto& clipboard = state().files().fileClipboard();
    return clipboard && clipboard->deviceId == deviceId_;
}

// ---- Life

void FilesScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const bool narrow = width() < narrowBelow;
    // Only crossing narrowBelow changes the layout, so dragging the window's edge does not refresh
    // everything at each step.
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
    // rebuild() runs on changes that often have nothing to do with the cut marks, so the rows are
    // repainted only when the set differs. The list holds a pointer to cutHere_, which is why
    // assigning it in place is enough for refreshRows() to see the new marks.
    const bool marksChanged = cut != cutHere_;
    cutHere_ = std::move(cut);
    refreshBars();
    if (marksChanged) list_->refreshRows();
}

// ---- Loading

void FilesScreen::load(std::optional<QSet<QString>> select) {
    // Numbers each load so that a late answer can be told from the current one: if load 4 starts
    // before load 3 has answered, the answer to 3 is dropped in the callback.
    const quint64 generation = ++generation_;
    const std::shared_ptr<Cancellation> listing = life_.supersede(listing_);
    error_.reset();
    // Without a set to choose, the old entries go at once and the spinner shows. With one, the old
    // listing stays in view until the answer comes, so a reload after a change doesn't flicker.
    if (!select) {
        entries_.reset();
        shown_.clear();
    }
    // A choice made while the listing is on its way is the person's and stays.
    const QSet<QString> asked = selection_;
    refresh();
    life_.start(listFolder(state(), deviceId_, path_, listing), screenArea,
                [this, generation, asked, select = std::move(select)](Listing answer) {
                    if (generation != generation_) return;
                    answered_ = generation;
                    if (answer.refusal) {
                        error_ = loadErrorText(*answer.refusal);
                        refresh();
                        return;
                    }
                    std::vector<FileItem> items;
                    items.reserve(size_t(answer.entries.size()));
                    for (ApiFileEntry& entry : answer.entries) items.emplace_back(std::move(entry));
                    QSet<QString> present;
                    for (const FileItem& item : items) present.insert(item.path);
                    entries_ = std::move(items);
                    if (select && selection_ == asked) selection_ = *select;
                    // Paths that the new listing lacks, such as a file just deleted, drop out of
                    // the choice.
                    selection_.intersect(present);
                    // shown_ still holds indices into the listing just replaced, and the rows may
                    // point at its items. Both must be renewed here, before control returns to the
                    // event loop and a row can be painted.
                    reshow();
                    refresh();
                });
}

// ---- What is shown

void FilesScreen::reshow() {
    shown_.clear();
    if (!entries_) return;
    const std::vector<FileItem>& items = *entries_;
    // The filter " IMG " becomes "img" and so finds an entry whose lowerName is "img_1.jpg". A
    // filter of spaces alone hides nothing.
    const QString needle = filter_.trimmed().toLower();
    shown_.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i)
        if (needle.isEmpty() || items[i].lowerName.contains(needle)) shown_.push_back(int(i));
    const FileSort sort = sort_;
    const bool ascending = ascending_;
    std::sort(shown_.begin(), shown_.end(), [&items, sort, ascending](int a, int b) {
        const FileItem& x = items[size_t(a)];
        const FileItem& y = items[size_t(b)];
        // Decided before the direction is looked at, so folders stay on top in both: by size
        // descending, a folder still comes before a file of 900 bytes.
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
        // Descending tests for order > 0 and does not negate the ascending answer: equal entries
        // must compare false both ways, or std::sort's ordering rule is broken. The order among
        // equal entries is not fixed.
        return ascending ? order < 0 : order > 0;
    });
}

QStringList FilesScreen::shownPaths() const {
    QStringList paths;
    if (!entries_) return paths;
    // Walks shown_ and not the entries, so the paths come filtered and in the order on screen.
    for (const int index : shown_) paths << (*entries_)[size_t(index)].path;
    return paths;
}

QStringList FilesScreen::chosenPaths() const {
    QStringList paths;
    for (const FileItem* item : chosen()) paths << item->path;
    return paths;
}

void FilesScreen::open(const QString& path) {
    // The choice, anchor, filter and last click belong to the folder being left. They are cleared
    // before load(), which remembers the choice as it stands then and compares it when the answer
    // arrives.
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
    // Cutting at the last slash turns root + "/DCIM/Camera" into root + "/DCIM". At the root the
    // test above has already returned, so this never climbs out of the storage.
    open(path_.left(path_.lastIndexOf(u'/')));
}

void FilesScreen::sortBy(FileSort column) {
    // Choosing the active column again flips its direction. A new column starts ascending for
    // names and descending for size and time, with the greatest value first.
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
    // The same text ends here, so a field that reports back the text set on it below can't start
    // another round.
    if (text == filter_) return;
    filter_ = text;
    if (filterText_->text() != text) filterText_->setText(text);
    search_->setText(text);
    reshow();
    refresh();
}

// ---- One change at a time

void FilesScreen::run(Operation operation, std::optional<QSet<QString>> select) {
    // Busy from the moment it is asked, so a second request in the same turn is dropped too.
    if (action_.busy()) return;
    // Both outcomes reload the folder, so the rows show what a new listing says and not what the
    // operation was expected to do.
    action_.start(operation,
                  [this, select](const Applied& apply) {
                      if (apply) apply();
                      refresh();
                      load(select);
                  },
                  [this, operation, select](const ActionFailure& failure) {
                      if (failure.refusal)
                          failed(*failure.refusal, life_.guard([this, operation, select] { run(operation, select); }));
                      refresh();
                      load(select);
                  });
    refresh();
}

void FilesScreen::failed(const ApiException& error, std::function<void()> retry) {
    if (error.isFileOpUnavailable()) {
        // Once set, refreshBars() hides new folder, copy, cut, rename, delete and paste, while
        // browsing and downloading stay available.
        editsUnavailable_ = true;
        refresh();
        warn(unavailableText);
        return;
    }
    ToastOptions options = ToastOptions::warning();
    // Only a network error offers another try; for other refusals the toast carries just the
    // message and the callback goes unused.
    if (error.isNetwork()) {
        options.actionLabel = QStringLiteral("Try again");
        options.onAction = std::move(retry);
    }
    Toast::show(this, error.message(), std::move(options));
}

void FilesScreen::warn(const QString& text) { Toast::show(this, text, ToastOptions::warning()); }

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
        // clipboardHere() has already made sure that the clipboard holds something. A single path
        // is named by its last part, as in "photo.jpg cut"; three copied paths read "3 items
        // copied".
        const auto& clipboard = state().files().fileClipboard();
        const QString what = clipboard->paths.size() == 1 ? clipboard->paths.first().section(u'/', -1)
                                                          : countText(int(clipboard->paths.size()));
        pasteText_->setText(what + (clipboard->cut ? QStringLiteral(" cut") : QStringLiteral(" copied")));
        pasteAction_->setLabel(clipboard->cut ? QStringLiteral("Move here") : QStringLiteral("Paste here"));
    }

    const bool any = entries_ && !entries_->empty();
    // A failed refresh keeps the listing, and its heads, behind the notice.
    heads_->setVisible(!narrow_ && any);
    // With 10 entries shown, 3 chosen give a partial box and 10 a full one. The n > 0 test keeps
    // an empty list, where 0 equals 0, from looking fully chosen.
    allBox_->setValue(n > 0 && n == int(shown_.size()));
    allBox_->setPartial(n > 0 && n < int(shown_.size()));
    nameHead_->setActive(sort_ == FileSort::name, ascending_);
    sizeHead_->setActive(sort_ == FileSort::size, ascending_);
    modifiedHead_->setActive(sort_ == FileSort::modified, ascending_);
    search_->setVisible(!narrow_);
    busyLine_->setVisible(action_.busy());
}

void FilesScreen::refreshList() {
    // Rows point into the listing: without one shown they let go of it.
    if (error_ || !entries_ || shown_.empty()) list_->setShown({});
    // The order of the tests decides what is seen: an error wins over entries kept from before,
    // missing entries mean the answer is still awaited, and only then does an empty shown_ mean
    // that nothing matched or the folder is empty.
    if (error_) {
        notice_->set(*error_, QStringLiteral("Try again"), life_.guard([this] { load(); }));
        showPage(noticePage_);
        return;
    }
    if (!entries_) {
        showPage(spinnerBox_);
        return;
    }
    if (!shown_.empty()) {
        FileList::Shown shown;
        // The list gets pointers to this screen's members, not copies, so whoever changes the
        // entries or their order must come back through refreshList() before the rows are used
        // again.
        shown.items = &*entries_;
        shown.order = &shown_;
        shown.selection = &selection_;
        shown.cut = &cutHere_;
        shown.wide = !narrow_;
        list_->setShown(shown);
        showPage(marquee_);
        return;
    }
    if (!filter_.isEmpty()) {
        // Given no label, set() also hides a button left by an earlier notice.
        notice_->set(QStringLiteral("Nothing here is called \"") + filter_ + QStringLiteral("\"."));
    } else {
        notice_->set(QStringLiteral("Nothing in this folder yet."), QStringLiteral("Upload files here"),
                     life_.guard([this] { uploadFiles(); }));
    }
    showPage(noticePage_);
}

void FilesScreen::showPage(QWidget* page) {
    const QWidget* focused = QApplication::focusWidget();
    // Noted before the page changes, because hiding a focused widget makes Qt move the focus on,
    // and the answer would be lost.
    const bool held = focused && (focused == area_ || area_->isAncestorOf(focused));
    if (listStack_->currentWidget() != page) listStack_->setCurrentWidget(page);
    // The list takes the area's keys only while it is the page in view; for a notice or the
    // spinner the area keeps them itself.
    area_->setFocusProxy(page == marquee_ ? list_ : nullptr);
    // Asking again sends the focus through the new proxy. It is done only if the area held it, so
    // a reload doesn't pull the caret out of the search field.
    if (held) area_->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<> openFiles(QWidget* context, QString deviceId) {
    co_await showSidePanel(
        context, [deviceId](QWidget* parent) { return new FilesScreen(deviceId, std::nullopt, parent); },
        QStringLiteral("Close files"));
}
