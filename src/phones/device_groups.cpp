#include "phones/device_groups.h"

#include "state/app_state.h"
#include "state/phones_area.h"
#include "state/preferences_area.h"

#include <QSet>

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

QCoro::Task<std::optional<DeviceGroup>> createGroupInline(QWidget*, QStringList, std::optional<QString>) {
    co_return std::nullopt;
}
