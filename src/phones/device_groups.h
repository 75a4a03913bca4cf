#pragma once

#include "models/device_group.h"
#include "models/rozor_odive.h"
#include "widgets/device_drag.h"

#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class ApiException;
class AppState;
class QWidget;

// The id that stands for the phones in no group; never stored.
inline const QString ungroupedGroupId = QStringLiteral("_ungrouped");

// The group's phones in the order of the account's list (not the group's order); the phones in
// no group for ungroupedGroupId; none for an id that names no group.
QList<RozorOdive> devicesInGroup(const AppState& state, const QString& groupId);
// "Not in a group" for ungroupedGroupId, the group's name, else "Group".
QString groupName(const AppState& state, const QString& groupId);
// The first of "New group", "New group 2", "New group 3" … that no group is called, in any
// letter case.
QString freeGroupName(const AppState& state);

// Makes a group holding `including` at the head of the list, named `named` or else the first
// free "New group" name; without a name it then starts naming it in the sidebar. Gives the
// group, or none after a refusal (toasted while `context` is shown).
QCoro::Task<std::optional<DeviceGroup>> createGroupInline(QWidget* context, QStringList including = {},
                                                          std::optional<QString> named = std::nullopt);
// Stores the group as listed under the trimmed name; nothing for a blank or unchanged name or a
// group that is gone.
QCoro::Task<> renameGroup(QWidget* context, QString groupId, QString name);

// Whether dropping the drag on the group would change anything.
bool canDropOnGroup(const AppState& state, const DeviceDrag& drag, const QString& groupId);
// Adds, moves or ungroups the dragged phones and says so in a toast.
QCoro::Task<> dropDeviceOnGroup(QWidget* context, DeviceDrag drag, QString groupId);

// The group's context menu at the global `position`; `onShow` shows the group's phones.
QCoro::Task<> showDeviceGroupMenu(QWidget* context, QPoint position, QString groupId, std::function<void()> onShow);

// A refused group write: its message as a warning toast, while `context` is shown.
void toastGroupError(QWidget* context, const ApiException& error);
