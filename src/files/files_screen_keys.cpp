// The file manager's choice: clicks with Ctrl and Shift, double clicks by the clock, the arrow
// keys, and the key table of the list.

#include "files/files_screen.h"

#include "files/file_list.h"
#include "files/file_notice.h"
#include "util/clock.h"
#include "widgets/marquee_selection.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>

#include <algorithm>

namespace {

// On macOS Qt reports Command as ControlModifier and the Control key as MetaModifier, so accepting
// either lets both keys work there.
bool ctrlHeld(Qt::KeyboardModifiers modifiers) { return modifiers & (Qt::ControlModifier | Qt::MetaModifier); }

}  // namespace

// Walks shown_ rather than the set, so the items come in the order of the list and a selected path
// that is not shown is left out. The pointers lead into *entries_ and hold only until the entries
// are replaced.
std::vector<const FileItem*> FilesScreen::chosen() const {
    std::vector<const FileItem*> items;
    if (!entries_ || selection_.isEmpty()) return items;
    for (const int index : shown_) {
        const FileItem& item = (*entries_)[size_t(index)];
        if (selection_.contains(item.path)) items.push_back(&item);
    }
    return items;
}

// Copies the items, for actions that may outlast the present entries, such as a sheet left open
// while the list reloads.
std::vector<FileItem> FilesScreen::chosenItems() const {
    std::vector<FileItem> items;
    for (const FileItem* item : chosen()) items.push_back(*item);
    return items;
}

// The methods below change the choice through here, so the bars and the rows are refreshed
// together, after selection_ has its new value. An equal set returns early and redraws nothing.
void FilesScreen::setSelection(QSet<QString> selection) {
    if (selection == selection_) return;
    selection_ = std::move(selection);
    refreshBars();
    list_->refreshRows();
}

void FilesScreen::only(const FileItem& item) {
    anchor_ = item.path;
    setSelection({item.path});
}

void FilesScreen::toggle(const FileItem& item) {
    anchor_ = item.path;
    QSet<QString> next = selection_;
    // QSet::remove tells whether the path was there, so one call both tests and takes out; the
    // insert runs only for a path that was not chosen.
    if (!next.remove(item.path)) next.insert(item.path);
    setSelection(std::move(next));
}

// Replaces the choice with the rows from the anchor to the item, both included. The anchor stays,
// so a further Shift click spans from the same end: anchor on row 5 and a click on row 2 gives
// rows 2 to 5, then a click on row 7 gives rows 5 to 7.
void FilesScreen::range(const FileItem& item) {
    const QStringList paths = shownPaths();
    const qsizetype from = anchor_ ? paths.indexOf(*anchor_) : -1;
    const qsizetype to = paths.indexOf(item.path);
    // Without an anchor, or with one no longer shown, there is no span to take, and the item
    // becomes the sole choice and the new anchor.
    if (from < 0 || to < 0) {
        only(item);
        return;
    }
    QSet<QString> next;
    for (qsizetype i = std::min(from, to); i <= std::max(from, to); ++i) next.insert(paths[i]);
    setSelection(std::move(next));
}

// Adds to the present set instead of building a new one, so selected paths that are not shown stay
// in it.
void FilesScreen::selectAll() {
    QSet<QString> next = selection_;
    for (const QString& path : shownPaths()) next.insert(path);
    setSelection(std::move(next));
}

void FilesScreen::clearSelection() { setSelection({}); }

// Moves from the anchor by delta rows. With extend the choice only grows: the anchor moves along,
// unlike in range(), and stepping back over chosen rows does not drop them.
void FilesScreen::step(int delta, bool extend) {
    if (shown_.empty()) return;
    const QStringList paths = shownPaths();
    const qsizetype at = anchor_ ? paths.indexOf(*anchor_) : -1;
    // Without a usable anchor, down starts at the first row and up at the last. The clamp then
    // holds the ends: in a list of 10 rows, +1 from row 9 gives 10, which becomes 9 again.
    qsizetype target = at < 0 ? (delta < 0 ? paths.size() - 1 : 0) : at + delta;
    target = std::clamp<qsizetype>(target, 0, paths.size() - 1);
    const FileItem& item = (*entries_)[size_t(shown_[size_t(target)])];
    if (extend) {
        anchor_ = item.path;
        QSet<QString> next = selection_;
        next.insert(item.path);
        setSelection(std::move(next));
        return;
    }
    only(item);
}

void FilesScreen::click(int index, Qt::KeyboardModifiers modifiers) {
    if (index < 0 || size_t(index) >= shown_.size()) return;
    const FileItem& item = (*entries_)[size_t(shown_[size_t(index)])];
    list_->setFocus(Qt::MouseFocusReason);
    const qint64 now = Clock::current().nowMs();
    // Stores this click and takes out the one before in one go, so the comparison below sees the
    // earlier path and time.
    const auto previous = std::exchange(lastClick_, std::make_pair(item.path, now));
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool ctrl = ctrlHeld(modifiers);
    if (previous && previous->first == item.path && now - previous->second < doubleClickMs && !ctrl && !shift) {
        // Forgotten, so that a third quick click starts a new pair instead of opening the item a
        // second time.
        lastClick_.reset();
        const FileItem target = item;   // opening a folder replaces the entries
        activate(target);
        return;
    }
    // Shift goes before Ctrl when both are held. Shift without an anchor falls through to the
    // other two cases.
    if (shift && anchor_) range(item);
    else if (ctrl) toggle(item);
    else only(item);
}

void FilesScreen::activate(const FileItem& item) {
    if (item.dir) open(item.path);
    else download({item});
}

// Looks up what a key would do without doing it; an empty function means the key is not taken.
// eventFilter() relies on that, as it asks for the same key twice, first at the shortcut check and
// then at the press.
std::function<void()> FilesScreen::keyAction(const QKeyEvent& key) {
    const auto run = [this](auto step) -> std::function<void()> { return life_.guard([this, step] { step(this); }); };
    const Qt::KeyboardModifiers modifiers = key.modifiers();
    const bool ctrl = ctrlHeld(modifiers);
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool edits = !editsUnavailable_;
    // Counts chosen items that are shown, so a selected path missing from the list enables neither
    // Delete nor F2.
    const int n = int(chosen().size());
    switch (key.key()) {
    case Qt::Key_A:
        if (ctrl) return run([](FilesScreen* s) { s->selectAll(); });
        break;
    case Qt::Key_C:
        if (ctrl && edits) return run([](FilesScreen* s) { s->copy(s->chosenItems(), false); });
        break;
    case Qt::Key_X:
        if (ctrl && edits) return run([](FilesScreen* s) { s->copy(s->chosenItems(), true); });
        break;
    case Qt::Key_V:
        if (ctrl && edits) return run([](FilesScreen* s) { s->paste(); });
        break;
    case Qt::Key_N:
        if (ctrl && shift && edits) return run([](FilesScreen* s) { s->newFolder(); });
        break;
    case Qt::Key_Delete:
        if (edits && n > 0) return run([](FilesScreen* s) { s->remove(s->chosenItems()); });
        break;
    case Qt::Key_F2:
        if (edits && n == 1) return run([](FilesScreen* s) {
            const auto items = s->chosenItems();
            // Counted afresh when the action runs, because front() on an empty vector is
            // undefined.
            if (items.size() == 1) s->rename(items.front());
        });
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        if (n == 1) return run([](FilesScreen* s) {
            const auto items = s->chosenItems();
            if (items.size() == 1) s->activate(items.front());
        });
        // Only the main Enter downloads a choice of several; the keypad's does nothing then.
        const bool keypad = key.key() == Qt::Key_Enter || (modifiers & Qt::KeypadModifier);
        if (n >= 2 && !keypad) return run([](FilesScreen* s) { s->download(s->chosenItems()); });
        break;
    }
    case Qt::Key_Backspace:
        if (!atRoot()) return run([](FilesScreen* s) { s->up(); });
        break;
    case Qt::Key_F5:
        return run([](FilesScreen* s) { s->load(s->selection_); });
    case Qt::Key_Escape:
        // With nothing chosen Escape stays untaken, so the views around the list can use it.
        if (!selection_.isEmpty()) return run([](FilesScreen* s) { s->clearSelection(); });
        break;
    case Qt::Key_Down:
        return run([shift](FilesScreen* s) { s->step(+1, shift); });
    case Qt::Key_Up:
        return run([shift](FilesScreen* s) { s->step(-1, shift); });
    default:
        break;
    }
    return {};
}

bool FilesScreen::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    const bool holder = watched == list_ || watched == area_ || watched == marquee_ || watched == noticePage_ ||
                        watched == notice_ || watched == spinnerBox_;
    if (holder && (type == QEvent::ShortcutOverride || type == QEvent::KeyPress)) {
        auto* key = static_cast<QKeyEvent*>(event);
        const std::function<void()> action = keyAction(*key);
        if (!action) return false;   // passes on to the views around the list
        event->accept();
        // Accepting the ShortcutOverride makes Qt deliver the key as a plain press instead of
        // firing a shortcut on the same keys. The action waits for that press; run at both events,
        // one Down would move two rows.
        if (type == QEvent::KeyPress) action();
        return true;
    }
    // A press on the list's empty ground takes the focus back; the marquee handles the rest.
    if ((watched == list_->viewport() || watched == list_->canvas()) && type == QEvent::MouseButtonPress) {
        list_->setFocus(Qt::MouseFocusReason);
        auto* mouse = static_cast<QMouseEvent*>(event);
        // No row index means the folder's own menu. The right press ends here, while other buttons
        // go on to the base class below.
        if (mouse->button() == Qt::RightButton) {
            menu(mouse->globalPosition().toPoint(), std::nullopt);
            return true;
        }
    }
    // Over a notice or the spinner: a press takes the focus and lets go of the choice; the right
    // button opens the folder's menu.
    const bool bare = watched == notice_ || (noticePage_ && watched == noticePage_->viewport()) || watched == spinnerBox_;
    if (bare && type == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        area_->setFocus(Qt::MouseFocusReason);
        if (mouse->button() == Qt::RightButton) {
            menu(mouse->globalPosition().toPoint(), std::nullopt);
            return true;
        }
        if (mouse->button() == Qt::LeftButton) {
            if (!selection_.isEmpty()) clearSelection();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
