#include "state/preferences_area.h"

#include "state/app_state.h"
#include "state/phones_area.h"

#include <QSet>

namespace {

// The pseudo group of the phones in no group; never stored.
const QString ungroupedId = QStringLiteral("_ungrouped");

void appendMissing(QStringList& into, const QStringList& ids) {
    for (const QString& id : ids)
        if (!into.contains(id)) into.append(id);
}

bool storesGroup(const Preferences& p, const QString& id) {
    const QList<DeviceGroup> groups = p.deviceGroups();
    return std::any_of(groups.cbegin(), groups.cend(), [&id](const DeviceGroup& g) { return g.id == id; });
}

}  // namespace

// ---- Views

QList<DeviceGroup> PreferencesArea::deviceGroups() const {
    QList<DeviceGroup> groups = preferences_.deviceGroups();
    // Asked on every change of a phone: with no groups there is nothing to narrow.
    if (groups.isEmpty()) return groups;
    QSet<QString> listed;
    for (const RozorOdive& phone : state_.phones().devices()) listed.insert(phone.id);
    for (DeviceGroup& group : groups)
        group.devices.removeIf([&listed](const QString& id) { return !listed.contains(id); });
    return groups;
}

std::optional<DeviceGroup> PreferencesArea::deviceGroup(const QString& id) const {
    for (DeviceGroup& group : deviceGroups())
        if (group.id == id) return std::move(group);
    return std::nullopt;
}

QList<RozorOdive> PreferencesArea::ungroupedDevices() const {
    QSet<QString> grouped;
    for (const DeviceGroup& group : deviceGroups())
        for (const QString& id : group.devices) grouped.insert(id);
    QList<RozorOdive> out;
    for (const RozorOdive& phone : state_.phones().devices())
        if (!grouped.contains(phone.id)) out.append(phone);
    return out;
}

// ---- Writes
//
// Each change works on the stored lists, which may name phones the account no longer lists:
// only a group handed in from the narrowed view drops them.

QCoro::Task<> PreferencesArea::saveDeviceGroup(const DeviceGroup& group, bool first) {
    const PreferencesChange change = [group, first](Preferences& p) {
        QList<DeviceGroup> groups = p.deviceGroups();
        const auto at = std::find_if(groups.begin(), groups.end(), [&](const DeviceGroup& g) { return g.id == group.id; });
        if (at != groups.end())
            *at = group;
        else if (first)
            groups.prepend(group);
        else
            groups.append(group);
        p.setDeviceGroups(groups);
    };
    return updatePreferences(change);
}

QCoro::Task<> PreferencesArea::deleteDeviceGroup(const QString& id) {
    const PreferencesChange change = [id](Preferences& p) {
        QList<DeviceGroup> groups = p.deviceGroups();
        groups.removeIf([&id](const DeviceGroup& g) { return g.id == id; });
        p.setDeviceGroups(groups);
    };
    return updatePreferences(change);
}

QCoro::Task<> PreferencesArea::setDeviceGroupColor(const QString& id, const std::optional<QString>& color) {
    std::optional<DeviceGroup> group = deviceGroup(id);
    if (!group) co_return;
    group->color = color;
    co_await saveDeviceGroup(*group);
}

QCoro::Task<> PreferencesArea::moveDevicesToGroup(const QStringList& ids, const QString& target,
                                                  const std::optional<QString>& source) {
    // Phones dropped back on the group they came from stay in it: a choice dragged from a
    // group can hold phones from outside it, which join.
    const std::optional<QString> from = source && *source != target ? source : std::nullopt;
    // Out of the source into a group that is gone would leave the phones nowhere.
    if (target != ungroupedId && !storesGroup(preferences_, target)) co_return;
    const PreferencesChange change = [ids, target, from](Preferences& p) {
        if (target != ungroupedId && !storesGroup(p, target)) return;
        QList<DeviceGroup> groups = p.deviceGroups();
        for (DeviceGroup& group : groups) {
            if (target == ungroupedId || (from && group.id == *from))
                group.devices.removeIf([&ids](const QString& id) { return ids.contains(id); });
            else if (group.id == target)
                appendMissing(group.devices, ids);
        }
        p.setDeviceGroups(groups);
    };
    co_await updatePreferences(change);
}

QCoro::Task<> PreferencesArea::setGroupMembers(const QString& groupId, const QStringList& ids, bool add) {
    if (!storesGroup(preferences_, groupId)) co_return;
    const PreferencesChange change = [groupId, ids, add](Preferences& p) {
        QList<DeviceGroup> groups = p.deviceGroups();
        for (DeviceGroup& group : groups) {
            if (group.id != groupId) continue;
            if (add)
                appendMissing(group.devices, ids);
            else
                group.devices.removeIf([&ids](const QString& id) { return ids.contains(id); });
        }
        p.setDeviceGroups(groups);
    };
    co_await updatePreferences(change);
}
