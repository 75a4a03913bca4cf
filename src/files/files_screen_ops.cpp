// The file manager's changes on the phone: the two menus, copy and cut into the file clipboard,
// paste, rename, new folder and delete, and the report of a batch that failed in part.

#include "files/files_screen.h"

#include "api/api_exception.h"
#include "files/file_list.h"
#include "files/file_name_sheet.h"
#include "records/api_file_op_result.h"
#include "state/app_state.h"
#include "state/files_area.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "widgets/app_menu.h"
#include "widgets/confirmation_sheet.h"

#include <QPointer>

namespace {

// Label under which the tasks of the menus and sheets below are started on life_.
const QString opsArea = QStringLiteral("files");

}  // namespace

// ---- Rules of names and reports

int FilesScreen::renameSelection(const QString& name, bool folder) {
    // Gives how many leading characters the rename sheet selects, so that typing replaces the stem
    // and keeps the ending. "photo.tar.gz" gives 9, which covers "photo.tar"; ".profile" gives 0;
    // a folder called "v1.2" gives 4, its whole name.
    const qsizetype dot = name.lastIndexOf(u'.');
    if (folder || dot < 0) return int(name.size());
    return int(dot);
}

// Trims first, so " a.txt " passes as "a.txt" and a text of blanks counts as empty. A name is
// later joined to its folder with a slash, where ".", ".." or a slash inside it would point to
// another place.
std::optional<QString> FilesScreen::acceptedName(const QString& text) {
    const QString name = text.trimmed();
    if (name.isEmpty() || name == u"." || name == u".." || name.contains(u'/')) return std::nullopt;
    return name;
}

// No value means that nothing failed, which the callers use as their test for full success. Of
// several failures the first one's name and message stand for the rest: two failures that begin
// with "/docs/a.txt" read "2 items were not moved. a.txt: " and then the message.
std::optional<QString> FilesScreen::failureReport(const ApiFileOpResult& result, const QString& verb) {
    const QList<ApiFileOpResult::Failure> failed = result.failed();
    if (failed.isEmpty()) return std::nullopt;
    const ApiFileOpResult::Failure& first = failed.first();
    const QString name = first.path.section(u'/', -1);
    if (failed.size() == 1) return QStringLiteral("%1 was not %2: %3").arg(name, verb, first.message);
    // The arg() with several strings fills the places in one pass, so a "%1" inside a file name is
    // not taken for a place. It accepts strings only, hence the count turned into one.
    return QStringLiteral("%1 items were not %2. %3: %4").arg(QString::number(failed.size()), verb, name, first.message);
}

QString FilesScreen::hint(QChar letter) { return QStringLiteral("Ctrl") + u'+' + letter; }

void FilesScreen::report(const ApiFileOpResult& result, const QString& verb) {
    if (const auto text = failureReport(result, verb)) warn(*text);
}

// ---- Menus

void FilesScreen::menu(const QPoint& globalPosition, std::optional<int> index) {
    // The index is a row of shown_, not of *entries_; without one the menu is about the open
    // folder. What is picked comes back as the entry's value and goes to act().
    const bool edits = !editsUnavailable_;
    std::vector<FileItem> targets;
    QList<AppMenuEntry> entries;
    if (index) {
        if (*index < 0 || size_t(*index) >= shown_.size()) return;
        const FileItem& item = (*entries_)[size_t(shown_[size_t(*index)])];
        // A row outside the choice becomes the choice, while a row inside it leaves the choice
        // whole, so the menu acts on all of it. This has to come before the targets are collected.
        if (!selection_.contains(item.path)) only(item);
        // Copies, since the entries may be replaced while the menu is open.
        targets = chosenItems();
        if (targets.size() == 1 && targets.front().dir)
            entries << AppMenuEntry::action(QStringLiteral("Open"), QStringLiteral("open"), &AppIcons::folder);
        entries << AppMenuEntry::action(QStringLiteral("Download"), QStringLiteral("download"), &AppIcons::download,
                                        QStringLiteral("Enter"));
        if (edits) {
            entries << AppMenuEntry::action(QStringLiteral("Copy"), QStringLiteral("copy"), &AppIcons::copy, hint(u'C'));
            entries << AppMenuEntry::action(QStringLiteral("Cut"), QStringLiteral("cut"), &AppIcons::cut, hint(u'X'));
            if (targets.size() == 1)
                entries << AppMenuEntry::action(QStringLiteral("Rename"), QStringLiteral("rename"), &AppIcons::edit,
                                                QStringLiteral("F2"));
            AppMenuEntry remove = AppMenuEntry::destructiveAction(QStringLiteral("Delete"), QStringLiteral("delete"), &AppIcons::trash);
            remove.shortcut = QStringLiteral("Del");
            entries << remove;
        }
    } else {
        if (edits && clipboardHere()) {
            // The optional is dereferenced on the strength of clipboardHere(), so that check has
            // to stay in front.
            const int n = int(state().files().fileClipboard()->paths.size());
            entries << AppMenuEntry::action(QStringLiteral("Paste ") + countText(n), QStringLiteral("paste"),
                                            &AppIcons::clipboard, hint(u'V'));
        }
        entries << AppMenuEntry::action(QStringLiteral("Upload files"), QStringLiteral("upload"), &AppIcons::upload);
        entries << AppMenuEntry::action(QStringLiteral("Upload a folder"), QStringLiteral("uploadFolder"), &AppIcons::folder);
        if (edits) entries << AppMenuEntry::action(QStringLiteral("New folder"), QStringLiteral("mkdir"), &AppIcons::plus);
        entries << AppMenuEntry::action(QStringLiteral("Refresh"), QStringLiteral("refresh"), &AppIcons::refresh);
    }
    const QPointF at = window()->mapFromGlobal(QPointF(globalPosition));
    // The menu's entries are held by the task that shows it, not by this frame.
    auto ask = [](QWidget* over, QPointF at, QList<AppMenuEntry> entries) -> QCoro::Task<QVariant> {
        // The lambda has no captures on purpose: a coroutine copies its parameters into its own
        // frame, but captures stay in the lambda object, which is gone once menu() returns.
        co_return co_await showAppMenu(over, at, entries);
    };
    // The targets travel with the continuation, so the pick applies to the items the menu was
    // opened for, even if the choice has changed since. An invalid value is no pick and does
    // nothing.
    life_.start(ask(this, at, std::move(entries)), opsArea, [this, targets = std::move(targets)](const QVariant& value) {
        if (value.isValid()) act(value.toString(), targets);
    });
}

// The words must match the values given to the entries in menu(); an unknown one does nothing.
// Open and rename check for a single target again before they take front().
void FilesScreen::act(const QString& value, const std::vector<FileItem>& targets) {
    if (value == u"open" && targets.size() == 1) open(targets.front().path);
    else if (value == u"download") download(targets);
    else if (value == u"copy") copy(targets, false);
    else if (value == u"cut") copy(targets, true);
    else if (value == u"rename" && targets.size() == 1) rename(targets.front());
    else if (value == u"delete") remove(targets);
    else if (value == u"paste") paste();
    else if (value == u"upload") uploadFiles();
    else if (value == u"uploadFolder") uploadFolder();
    else if (value == u"mkdir") newFolder();
    else if (value == u"refresh") load(selection_);
}

// ---- Copy, cut and paste

void FilesScreen::copy(const std::vector<FileItem>& entries, bool cut) {
    // Ctrl+C with nothing chosen ends here and leaves the earlier clipboard as it was.
    if (entries.empty()) return;
    // The phone's id goes along because the paths mean something on that phone alone; paste()
    // compares it.
    FileClipboard clipboard{deviceId_, {}, cut};
    for (const FileItem& item : entries) clipboard.paths << item.path;
    state().files().setFileClipboard(std::move(clipboard));
    clearSelection();
    say(countText(int(entries.size())) + (cut ? QStringLiteral(" cut") : QStringLiteral(" copied")) +
            QStringLiteral(". Open a folder and paste."),
        &AppIcons::clipboard, &AppColors::accent);
}

void FilesScreen::paste() {
    // A copy of the clipboard, so the operation below works with what was there at the time of the
    // paste.
    const std::optional<FileClipboard> clipboard = state().files().fileClipboard();
    if (!clipboard || clipboard->deviceId != deviceId_) return;
    for (const QString& path : clipboard->paths) {
        // The added slash keeps neighbours apart: with "/a/b" on the clipboard, pasting into
        // "/a/b" or "/a/b/c" is refused, while "/a/bc" is allowed. One such path stops the whole
        // paste before anything is sent.
        if (path_ == path || path_.startsWith(path + u'/')) {
            warn(QStringLiteral("A folder cannot go inside itself"));
            return;
        }
    }
    AppState* state = &this->state();
    // The operation can still be waiting when the state goes, so it asks this pointer before the
    // request and again after it.
    const QPointer<AppState> alive(state);
    const QString deviceId = deviceId_;
    // Fixed here, so moving to another folder while the paste runs does not change where the items
    // go.
    const QString folder = path_;
    // An operation does its work on the phone and returns a closure with what is left to do on the
    // screen; an empty Applied leaves nothing. Its captures live in the Operation object, not in
    // the coroutine, so that object has to outlive the task it starts.
    Operation operation = [this, alive, deviceId, folder, clipboard = *clipboard]() -> QCoro::Task<Applied> {
        if (!alive) co_return Applied();
        const ApiFileOpResult result =
            co_await alive->files().pasteDeviceFiles(deviceId, clipboard.paths, folder, clipboard.cut);
        // A cut is done with once answered, failures and all, whether or not the screen stayed.
        // Only this cut leaves the clipboard: a copy or cut made while it ran is kept.
        if (clipboard.cut && alive && alive->files().fileClipboard() == clipboard) alive->files().setFileClipboard(std::nullopt);
        co_return [this, result, clipboard] {
            const QString verb = clipboard.cut ? QStringLiteral("moved") : QStringLiteral("copied");
            // Any failure replaces the success text. The count below may therefore use every path
            // on the clipboard, since none of them failed.
            if (failureReport(result, verb)) {
                report(result, verb);
                return;
            }
            say(countText(int(clipboard.paths.size())) + (clipboard.cut ? QStringLiteral(" moved") : QStringLiteral(" pasted")));
        };
    };
    run(std::move(operation), std::nullopt);
}

// ---- Rename, new folder, delete

QCoro::Task<std::optional<QString>> FilesScreen::askName(QWidget* over, QString action, QString initial, QString label,
                                                         QString title, std::optional<int> selectUpTo) {
    // Without a length the whole initial text is selected: for "New folder" that is 10. The
    // strings are taken by value, so the coroutine holds them while the sheet is open.
    const int upTo = selectUpTo.value_or(int(initial.size()));
    co_return co_await showFileNameSheet(over, action, initial, label, title, upTo);
}

void FilesScreen::rename(const FileItem& item) {
    life_.start(askName(this, QStringLiteral("Rename"), item.name, QStringLiteral("New name"), QStringLiteral("Rename"),
                        renameSelection(item.name, item.dir)),
                opsArea, [this, item](const std::optional<QString>& name) {
                    // A dismissed sheet and an unchanged name both end here, before any request is
                    // made.
                    if (!name || *name == item.name) return;
                    const QString deviceId = deviceId_;
                    const QString newName = *name;
                    const QPointer<AppState> alive(&state());
                    Operation operation = [this, alive, deviceId, path = item.path, newName]() -> QCoro::Task<Applied> {
                        if (!alive) co_return Applied();
                        co_await alive->files().renameDeviceFile(deviceId, path, newName);
                        co_return [this, newName] { say(QStringLiteral("Renamed to ") + newName); };
                    };
                    // The set names the item by the path it has after the rename, since its old
                    // path no longer stands for it.
                    run(std::move(operation), QSet<QString>{path_ + u'/' + newName});
                });
}

void FilesScreen::newFolder() {
    life_.start(askName(this, QStringLiteral("Make folder"), QStringLiteral("New folder"), QStringLiteral("Folder name"),
                        QStringLiteral("New folder"), std::nullopt),
                opsArea, [this](const std::optional<QString>& name) {
                    if (!name) return;
                    const QString path = path_ + u'/' + *name;
                    const QString deviceId = deviceId_;
                    const QPointer<AppState> alive(&state());
                    // This operation has no text of its own to show, so it captures no screen and
                    // returns an empty Applied.
                    Operation operation = [alive, deviceId, path]() -> QCoro::Task<Applied> {
                        if (alive) co_await alive->files().makeDeviceFolder(deviceId, path);
                        co_return Applied();
                    };
                    run(std::move(operation), QSet<QString>{path});
                });
}

// Asks first and deletes only on a yes. The entries come by value and move into the continuation,
// so what goes is what the sheet asked about, even if the list or the choice changed in the
// meantime.
void FilesScreen::remove(std::vector<FileItem> entries) {
    if (entries.empty()) return;
    // One folder among the entries is enough for the warning about contents.
    const bool folders = std::any_of(entries.begin(), entries.end(), [](const FileItem& item) { return item.dir; });
    // A single entry is named in the title, several are counted.
    const QString what = entries.size() == 1 ? entries.front().name : countText(int(entries.size()));
    ConfirmationOptions options;
    options.destructive = true;
    options.icon = &AppIcons::trash;
    // The sheet's texts are held by the task that shows it, not by this frame.
    auto ask = [](QWidget* over, QString confirm, QString message, QString title, ConfirmationOptions options) -> QCoro::Task<bool> {
        co_return co_await showConfirmationSheet(over, confirm, message, title, options);
    };
    life_.start(ask(this, QStringLiteral("Delete"),
                    folders ? QStringLiteral("Folders go with everything in them. This cannot be undone.")
                            : QStringLiteral("They go from the phone for good. This cannot be undone."),
                    QStringLiteral("Delete %1?").arg(what), options),
                opsArea, [this, entries = std::move(entries)](bool confirmed) {
                    if (!confirmed) return;
                    QStringList paths;
                    for (const FileItem& item : entries) paths << item.path;
                    const QString deviceId = deviceId_;
                    const int n = int(entries.size());
                    const QPointer<AppState> alive(&state());
                    Operation operation = [this, alive, deviceId, paths, n]() -> QCoro::Task<Applied> {
                        if (!alive) co_return Applied();
                        const ApiFileOpResult result = co_await alive->files().deleteDeviceFiles(deviceId, paths);
                        co_return [this, result, n] {
                            // As in paste(), the text with the full count is reached only when
                            // nothing failed.
                            if (failureReport(result, QStringLiteral("deleted"))) {
                                report(result, QStringLiteral("deleted"));
                                return;
                            }
                            say(countText(n) + QStringLiteral(" deleted"));
                        };
                    };
                    run(std::move(operation), std::nullopt);
                });
}
