/*
 * Carries out what the user does with phone groups outside the editor: listing, creating,
 * renaming, dropping phones and the context menu. The plain functions only read AppState, while
 * the coroutines write through the preferences area and turn an ApiException into a toast. Each
 * coroutine takes its data by value and holds its widget in a QPointer, because both have to last
 * across a wait in which the widget may be destroyed. After a wait the widget is tested before
 * anything is shown on it. The ungrouped id is handled as a case of its own wherever a group id is
 * accepted.
 */
#include "phones/device_groups.h"

#include "api/api_exception.h"
#include "phones/device_group_editor.h"
#include "phones/groups_submenus.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "state/preferences_area.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "widgets/app_menu.h"
#include "widgets/group_naming.h"
#include "widgets/toast.h"

#include <QPointer>
#include <QSet>

namespace {

// Still part of the screen: alive and shown.
bool shown(const QPointer<QWidget>& view) { return view && view->isVisible(); }

// Names a single phone and counts several, as in "3 phones". dropDeviceOnGroup() passes only ids
// it has just found on the account, so a single id there gives the phone's name.
QString whatOf(const AppState& state, const QStringList& ids) {
    if (ids.size() == 1) {
        if (const RozorOdive* phone = state.phones().deviceOrNull(ids.first())) return phone->name;
    }
    return QStringLiteral("%1 phones").arg(ids.size());
}

}  // namespace

// Walks the account's list and tests each phone against a set of the group's ids. Ids in the group
// whose phones have left the account therefore drop out.
QList<RozorOdive> devicesInGroup(const AppState& state, const QString& groupId) {
    if (groupId == ungroupedGroupId) return state.preferences().ungroupedDevices();
    const auto group = state.preferences().deviceGroup(groupId);
    if (!group) return {};
    const QSet<QString> members(group->devices.cbegin(), group->devices.cend());
    QList<RozorOdive> out;
    for (const RozorOdive& phone : state.phones().devices())
        if (members.contains(phone.id)) out.append(phone);
    return out;
}

QString groupName(const AppState& state, const QString& groupId) {
    if (groupId == ungroupedGroupId) return QStringLiteral("Not in a group");
    if (const auto group = state.preferences().deviceGroup(groupId)) return group->name;
    return QStringLiteral("Group");
}

// Names are compared in lower case. With groups "new group" and "New Group 2", the base name and
// the number 2 are both taken, so the result is "New group 3". The loop has no upper bound but
// ends, since there are finitely many groups.
QString freeGroupName(const AppState& state) {
    QSet<QString> taken;
    for (const DeviceGroup& group : state.preferences().deviceGroups()) taken.insert(group.name.toLower());
    const QString base = QStringLiteral("New group");
    if (!taken.contains(base.toLower())) return base;
    for (int n = 2;; ++n) {
        const QString name = base + QLatin1Char(' ') + QString::number(n);
        if (!taken.contains(name.toLower())) return name;
    }
}

// Callers pass their QPointer after a wait, so a destroyed widget arrives here as null and the
// message is dropped. A raw pointer kept across a wait would not give that protection.
void toastGroupError(QWidget* context, const ApiException& error) {
    if (!shown(context)) return;
    ToastOptions options;
    options.accent = ColorRef(&AppColors::warning);
    options.icon = &AppIcons::exclaim;
    Toast::show(context, error.message(), options);
}

QCoro::Task<std::optional<DeviceGroup>> createGroupInline(QWidget* context, QStringList including,
                                                          std::optional<QString> named) {
    QPointer<QWidget> view(context);
    AppState& state = AppScope::read(context);
    // The free name is worked out before the write starts, and the same group value is returned at
    // the end, so the caller gets exactly the id that was saved.
    const DeviceGroup group{DeviceGroup::newId(), named ? *named : freeGroupName(state), including, std::nullopt};
    try {
        co_await state.preferences().saveDeviceGroup(group, true);
    } catch (const ApiException& error) {
        toastGroupError(view, error);
        co_return std::nullopt;
    }
    // A view gone meanwhile has no tree to name it in: the group keeps its given name.
    if (!named && shown(view)) GroupNaming::instance().set(group.id);
    co_return group;
}

// Reads the group at the call and changes a local copy, so its phones and colour go along with the
// new name and the listed group keeps the old one if the write is refused.
QCoro::Task<> renameGroup(QWidget* context, QString groupId, QString name) {
    QPointer<QWidget> view(context);
    AppState& state = AppScope::read(context);
    const QString trimmed = name.trimmed();
    std::optional<DeviceGroup> group = state.preferences().deviceGroup(groupId);
    if (trimmed.isEmpty() || !group || group->name == trimmed) co_return;
    group->name = trimmed;
    try {
        co_await state.preferences().saveDeviceGroup(*group);
    } catch (const ApiException& error) {
        toastGroupError(view, error);
    }
}

// Answers from the stored groups alone. For the ungrouped id, one dragged phone in any group is
// enough. For a group, one phone it lacks is enough: if it holds a and b, dragging a and c gives
// true, dragging a and b gives false. An id that names no group gives false.
bool canDropOnGroup(const AppState& state, const DeviceDrag& drag, const QString& groupId) {
    const QList<DeviceGroup> groups = state.preferences().deviceGroups();
    if (groupId == ungroupedGroupId) {
        for (const DeviceGroup& group : groups)
            for (const QString& id : drag.ids)
                if (group.devices.contains(id)) return true;
        return false;
    }
    for (const DeviceGroup& group : groups) {
        if (group.id != groupId) continue;
        for (const QString& id : drag.ids)
            if (!group.devices.contains(id)) return true;
        return false;
    }
    return false;
}

QCoro::Task<> dropDeviceOnGroup(QWidget* context, DeviceDrag drag, QString groupId) {
    QPointer<QWidget> view(context);
    AppState& state = AppScope::read(context);
    // Phones that left the account during the drag are dropped before the test below. An unknown
    // id is in no group, so left in it would make canDropOnGroup() report a change where there is
    // none.
    QStringList ids;
    for (const QString& id : drag.ids)
        if (state.phones().deviceOrNull(id)) ids.append(id);
    if (ids.isEmpty()) co_return;
    const DeviceDrag kept{ids, drag.sourceGroup};
    if (!canDropOnGroup(state, kept, groupId)) co_return;
    // Dropped back on the group it came from, a drag only adds (the phones chosen outside it).
    const std::optional<QString> source =
        drag.sourceGroup && *drag.sourceGroup != ungroupedGroupId && *drag.sourceGroup != groupId ? drag.sourceGroup
                                                                                                  : std::nullopt;
    // Worded before the move: a phone may leave the account meanwhile.
    const QString what = whatOf(state, ids);
    // Taken before the wait like the phones' wording, so the toast names the group as it was at
    // the drop.
    const QString target = groupName(state, groupId);
    try {
        co_await state.preferences().moveDevicesToGroup(ids, groupId, source);
    } catch (const ApiException& error) {
        toastGroupError(view, error);
        co_return;
    }
    // The move is already stored at this point; only the toast depends on the view still being
    // there.
    if (!shown(view)) co_return;
    QString message;
    // One phone gives "Work is in no group now", three give "3 phones are in no group now".
    // Otherwise "Moved" is used only when there was a source group to take the phones from, and
    // "Added" when they came from outside a group or were dropped back on their own.
    if (groupId == ungroupedGroupId)
        message = what + (ids.size() == 1 ? QStringLiteral(" is") : QStringLiteral(" are")) + QStringLiteral(" in no group now");
    else if (source)
        message = QStringLiteral("Moved %1 to %2").arg(what, target);
    else
        message = QStringLiteral("Added %1 to %2").arg(what, target);
    ToastOptions options;
    options.icon = &AppIcons::folder;
    Toast::show(view, message, options);
}

QCoro::Task<> showDeviceGroupMenu(QWidget* context, QPoint position, QString groupId, std::function<void()> onShow) {
    QPointer<QWidget> view(context);
    AppState& state = AppScope::read(context);
    // An id with no stored group, such as the ungrouped one, gets only "Show its phones";
    // renaming, choosing phones, colour and deletion all need a stored group.
    const bool stored = state.preferences().deviceGroup(groupId).has_value();
    QList<AppMenuEntry> entries;
    entries << AppMenuEntry::header(groupName(state, groupId));
    entries << AppMenuEntry::action(QStringLiteral("Show its phones"), QStringLiteral("show"), &AppIcons::grid);
    if (stored) {
        entries << AppMenuEntry::action(QStringLiteral("Rename"), QStringLiteral("rename"), &AppIcons::edit);
        // The submenu is built by the menu when it needs it, so the builder carries its own copy
        // of the id.
        entries << AppMenuEntry::withSubmenu(
            QStringLiteral("Choose phones"), [groupId](QWidget* parent) { return new PhonesSubmenu(groupId, parent); },
            &AppIcons::phone);
        entries << AppMenuEntry::withSubmenu(
            QStringLiteral("Colour"), [groupId](QWidget* parent) { return new GroupColorSubmenu(groupId, parent); },
            &AppIcons::folder);
        entries << AppMenuEntry::destructiveAction(QStringLiteral("Delete group"), QStringLiteral("delete"), &AppIcons::trash);
    }
    // The caller gives a global position, and the menu is placed in the coordinates of the
    // context's window.
    QPointF at(position);
    if (context && context->window()) at = QPointF(context->window()->mapFromGlobal(position));
    const QVariant chosen = co_await showAppMenu(context, at, entries);
    // Nothing runs when no action came back or when the context was destroyed or hidden while the
    // menu was open.
    if (!shown(view) || !chosen.isValid()) co_return;
    const QString choice = chosen.toString();
    if (choice == QLatin1String("show")) {
        if (onShow) onShow();
    } else if (choice == QLatin1String("rename")) {
        GroupNaming::instance().set(groupId);
    } else if (choice == QLatin1String("delete")) {
        // The group is looked up again, since it may have been renamed or removed while the menu
        // was open. The result is not needed: confirmDeleteGroup() asks, deletes and reports a
        // refusal itself.
        if (const auto group = state.preferences().deviceGroup(groupId)) co_await confirmDeleteGroup(view, *group);
    }
}
