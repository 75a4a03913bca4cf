// The pane's choosing of phones (clicks, ranges, the band, the grid's keys), the menus of one
// or several phones, its application-wide keys, and what its toolbar shows and asks.
#include "phones/devices_screen.h"

#include "phones/chosen_frame.h"
#include "phones/device_group_editor.h"
#include "phones/device_groups.h"
#include "phones/devices_grid.h"
#include "phones/devices_pane_parts.h"
#include "phones/devices_toolbar.h"
#include "phones/filter_sort_sheet.h"
#include "phones/phone_menus.h"
#include "shell/app_shell.h"
#include "shell/device_scopes.h"
#include "shell/shell_tab.h"
#include "state/app_state.h"
#include "state/catalogue_area.h"
#include "state/phones_area.h"
#include "state/preferences_area.h"
#include "util/detach.h"
#include "widgets/app_menu.h"
#include "widgets/focus_handle.h"
#include "widgets/global_shortcuts.h"
#include "widgets/marquee_selection.h"
#include "widgets/shared_text.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QSet>

// ---- Choosing

void DevicesScreen::startChoosing() {
    // Keys reach the choice only while the grid has the focus, so it is requested before the mode
    // begins.
    gridFocus_->requestFocus();
    choice_.startChoosing();
    refreshChosenMarks();
}

// Leaves the focus where it is. The "Actions" menu for several phones also ends here, through its
// callback.
void DevicesScreen::stopChoosing() {
    choice_.stopChoosing();
    refreshChosenMarks();
}

void DevicesScreen::selectAll(const QStringList& visibleIds) {
    gridFocus_->requestFocus();
    choice_.replace(visibleIds);
    refreshChosenMarks();
}

// The choice decides what the click means: nothing, a changed selection, or opening the phone.
// This method adds the focus, the marks and the tap.
void DevicesScreen::clickTile(const QString& phoneId, Qt::KeyboardModifiers modifiers) {
    // These clicks work on the selection, so the grid takes the focus for the keys that may
    // follow. A plain click outside choosing mode leaves the focus alone.
    const bool toggles = choice_.choosing() || PhoneChoice::commandHeld(modifiers) || (modifiers & Qt::ShiftModifier);
    if (toggles) gridFocus_->requestFocus();
    // Read before click(), which may change the count.
    const bool hadChoice = choice_.count() > 0;
    // The ids of the last build are used, so a Shift range spans the tiles in the order the user
    // sees them.
    const PhoneChoice::Click result = choice_.click(phoneId, visibleIds_, modifiers);
    if (result == PhoneChoice::Click::unchanged) return;
    // Opening a phone with nothing chosen beforehand alters no mark, so the refresh is skipped. If
    // three were chosen, the marks are refreshed before the phone opens.
    if (result != PhoneChoice::Click::open || hadChoice) refreshChosenMarks();
    if (result == PhoneChoice::Click::open) deviceTap(this, phoneId);
}

void DevicesScreen::tileMenu(const QString& phoneId, const QPoint& globalPosition) {
    const bool hadChoice = choice_.count() > 0;
    if (choice_.secondaryClick(phoneId) == PhoneChoice::Menu::several) {
        // The menu may outlast the pane, so its callback goes through life_, which ends with the
        // pane.
        detach(showDevicesMenu(this, choice_.chosen(), globalPosition,
                               life_.guard([this] {
                                   choice_.clear();   // choosing mode stays
                                   refreshChosenMarks();
                               })),
               QStringLiteral("phones"));
        return;
    }
    // The right click may have changed an earlier selection; with none before it, the marks are
    // left as they are.
    if (hadChoice) refreshChosenMarks();
    detach(showDeviceMenu(this, phoneId, globalPosition), QStringLiteral("phones"));
}

void DevicesScreen::chosenMenu(QWidget* anchor) {
    // A hidden anchor gives no useful place for a menu, and first() below needs at least one
    // chosen phone.
    if (!anchor || !anchor->isVisible() || choice_.count() == 0) return;
    // Four pixels under the anchor: a button 30 high opens its menu 34 below its own top edge.
    const QPoint at = anchor->mapToGlobal(QPoint(0, anchor->height() + 4));
    if (choice_.count() == 1) {
        detach(showDeviceMenu(this, choice_.chosen().first(), at), QStringLiteral("phones"));
        return;
    }
    // Unlike the right-click menu, which keeps choosing mode, this one's callback ends it.
    detach(showDevicesMenu(this, choice_.chosen(), at,
                           life_.guard([this] { stopChoosing(); })),
           QStringLiteral("phones"));
}

bool DevicesScreen::onGridKey(QKeyCombination key) {
    // The ids are worked out before the choice says whether it wants the key, so each key press
    // here filters and sorts the list once. False lets the key travel on.
    if (!choice_.key(key, visibleIdsNow())) return false;
    refreshChosenMarks();
    return true;
}

// Computed at the moment of the key, as the list rules give it now.
QStringList DevicesScreen::visibleIdsNow() {
    QStringList ids;
    for (const RozorOdive& phone : visible(state())) ids << phone.id;
    return ids;
}

// Returning true swallows the event, which happens only for a grid key that was used. Every other
// event still reaches the watched object, even when something was done here.
bool DevicesScreen::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == marquee_ && type == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (onGridKey(key->keyCombination())) {
            event->accept();
            return true;
        }
        return false;
    }
    if (watched == marquee_ && type == QEvent::ShortcutOverride) {
        // Escape and Ctrl+A belong to the grid while it has the focus and something to do.
        const auto* key = static_cast<QKeyEvent*>(event);
        // Qt asks with ShortcutOverride before it matches shortcuts. Accepting it makes the key
        // arrive as an ordinary KeyPress, handled in the branch above. Outside selection mode
        // Escape is not claimed, so a shortcut may still have it.
        const bool escape = key->key() == Qt::Key_Escape && choice_.selectionMode();
        const bool all = key->key() == Qt::Key_A && PhoneChoice::commandHeld(key->modifiers());
        if (escape || all) event->accept();
        return false;
    }
    // A move or resize of either one can change which part of the grid shows, and with it whether
    // the add tile is in view.
    if (grid_ && (watched == grid_ || (scroll_ && watched == scroll_->viewport())) &&
        (type == QEvent::Move || type == QEvent::Resize)) {
        showShownRect();
        checkAddInView();
        return false;
    }
    // The modifiers of the click that is about to tap a tile.
    if (type == QEvent::MouseButtonRelease && qobject_cast<PressScale*>(watched)) {
        // The filter sees the release before the tile does, so a tap run by that release finds the
        // modifiers set. The queued reset runs once control is back in the event loop, so a later
        // tap from another source does not inherit them.
        clickModifiers_ = static_cast<QMouseEvent*>(event)->modifiers();
        QMetaObject::invokeMethod(this, [this] { clickModifiers_.reset(); }, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

// ---- Keys

ShortcutBindings DevicesScreen::shortcuts() {
    auto refresh = life_.guard([this] { detach(state().refresh(), QStringLiteral("phones")); });
    // The list depends on whether the pane is visible at the moment of the call: one built while
    // hidden lacks Ctrl+F.
    ShortcutBindings bindings{
        {GlobalShortcuts::control(Qt::Key_N), life_.guard([this] { newPhone(); })},
        {QKeyCombination(Qt::Key_F5), refresh},
        {GlobalShortcuts::control(Qt::Key_R), refresh},
    };
    // Ctrl+F is the phones' search only while they show; elsewhere it searches everything.
    if (isVisible())
        bindings.append({GlobalShortcuts::control(Qt::Key_F), life_.guard([this] { focusSearch(); })});
    return bindings;
}

// Ctrl+F: the toolbar's field, or the shell's when the narrow toolbar has none; its text selected.
void DevicesScreen::focusSearch() {
    bool focused = searchFocus_->requestFocus();
    if (!focused)
        if (DeviceSearchScope* scope = DeviceSearchScope::maybeOf(this); scope && scope->focus())
            focused = scope->focus()->requestFocus();
    if (!focused) return;
    // Asked only after the focus has moved, so this is the field that just received it.
    if (auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget())) edit->selectAll();
}

void DevicesScreen::newPhone() {
    // Without a shell there is no store to select, and nothing happens.
    if (AppShell* shell = AppShell::of(this)) shell->select(ShellTab::store);
}

// ---- The toolbar

DevicesToolbarState DevicesScreen::toolbarState(const AppState& app) const {
    DevicesToolbarState s;
    const int phones = int(app.phones().devices().size());
    // Counted from the groups as listed (each narrowed to the account's phones), without
    // copying the phones: this runs on every notification.
    const QList<DeviceGroup> groups = app.preferences().deviceGroups();
    // A set, so that a phone in two groups counts once. With 10 phones and groups {a, b, c} and
    // {c, d}, it holds 4 ids and leaves 6 ungrouped.
    QSet<QString> grouped;
    for (const DeviceGroup& g : groups)
        for (const QString& id : g.devices) grouped.insert(id);
    const auto countOf = [&](const QString& id) -> qsizetype {
        if (id == ungroupedGroupId) return phones - grouped.size();
        for (const DeviceGroup& g : groups)
            if (g.id == id) return g.devices.size();
        return 0;
    };
    const auto textOf = [&](const QString& id, const QString& name) {
        return name + QStringLiteral(" (") + QString::number(countOf(id)) + u')';
    };
    const std::optional<QString> group = groupId();
    // A chosen group keeps the choice on offer even when no groups are left.
    s.groupChoice = !groups.isEmpty() || group.has_value();
    s.groupLabel = QStringLiteral("All devices (%1)").arg(phones);
    for (const DeviceGroup& g : groups) {
        s.groupOptions << g.id;
        s.groupTexts.insert(g.id, textOf(g.id, g.name));
    }
    s.groupOptions << ungroupedGroupId;
    s.groupTexts.insert(ungroupedGroupId, textOf(ungroupedGroupId, groupName(app, ungroupedGroupId)));
    bool groupListed = false;
    if (group) {
        s.group = *group;
        for (const DeviceGroup& g : groups) groupListed = groupListed || g.id == *group;
        // A chosen group that is no longer listed still gets a text, with a count of 0, but it is
        // not added to the options and cannot be edited.
        if (!s.groupTexts.contains(*group)) s.groupTexts.insert(*group, textOf(*group, groupName(app, *group)));
    }
    s.query = query();
    s.status = statusFilter();
    s.statusOptions = DevicesToolbar::availableFilters(app.phones().devices(), s.status);
    s.regions = app.catalogue().regions();
    // The region is passed on only if the catalogue lists it; otherwise the toolbar's region stays
    // unset while the filter itself remains.
    if (const auto region = regionFilter())
        for (const Region& r : s.regions)
            if (r.code == *region) {
                s.region = r.code;
                break;
            }
    s.sort = sort();
    s.filtered = filtered();
    s.selectionMode = choice_.selectionMode();
    s.chosen = choice_.count();
    s.editGroup = groupListed;
    return s;
}

void DevicesScreen::pickFilters() {
    QPointer<DevicesScreen> self(this);
    FilterSortHooks hooks;
    // Reads the pane anew on each call, so choices made through the setters below show up. It must
    // return a value even when the pane is gone, hence the QPointer and the default choices.
    hooks.current = [self] {
        FilterSortChoices choices;
        if (!self) return choices;
        choices.status = self->statusFilter();
        choices.statusOptions = DevicesToolbar::availableFilters(self->state().phones().devices(), choices.status);
        choices.regions = self->state().catalogue().regions();
        choices.region = self->regionFilter();
        choices.sort = self->sort();
        return choices;
    };
    hooks.setStatus = life_.guard([this](std::optional<DeviceFilter> f) { setStatusFilter(f); });
    hooks.setRegion = life_.guard([this](std::optional<QString> r) { setRegionFilter(std::move(r)); });
    hooks.setSort = life_.guard([this](DeviceSort s) { setSort(s); });
    detach(showFilterSortSheet(this, std::move(hooks)), QStringLiteral("phones"));
}

void DevicesScreen::moreMenu(QWidget* anchor) {
    if (!anchor || !anchor->isVisible()) return;
    const std::optional<QString> group = groupId();
    const bool editGroup = group && state().preferences().deviceGroup(*group).has_value();
    // Started on life_ rather than detached, because the pick comes back to this pane.
    life_.start(showAppMenuUnder(this, anchor, DevicesToolbar::moreEntries(choice_.selectionMode(), editGroup),
                                 DevicesToolbar::moreMenuWidth),
                QStringLiteral("phones"), [this](const QVariant& chosen) { moreChosen(chosen); });
}

void DevicesScreen::moreChosen(const QVariant& chosen) {
    // An invalid value carries no pick, as when the menu closes without one.
    if (!chosen.isValid()) return;
    const QString value = chosen.toString();
    if (value == u"all") selectAll(visibleIds_);
    else if (value == u"select") startChoosing();
    else if (value == u"group") {
        // Looked up again, since the group may have changed or gone while the menu was open;
        // without a record no editor opens.
        const auto g = groupId() ? state().preferences().deviceGroup(*groupId()) : std::nullopt;
        if (g) detach(showDeviceGroupEditor(this, *g), QStringLiteral("phones"));
    } else if (value == u"refresh") detach(state().refresh(), QStringLiteral("phones"));
    else if (value == u"new") newPhone();
}
