#pragma once

#include "models/device_group.h"
#include "models/rozor_odive.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <optional>

class AppState;
class QWidget;

// The id that stands for the phones in no group; never stored.
inline const QString ungroupedGroupId = QStringLiteral("_ungrouped");

// The group's phones in the order of the account's list (not the group's order); the phones in
// no group for ungroupedGroupId; none for an id that names no group.
QList<RozorOdive> devicesInGroup(const AppState& state, const QString& groupId);
// "Not in a group" for ungroupedGroupId, the group's name, else "Group".
QString groupName(const AppState& state, const QString& groupId);

// Makes a group holding `including`, named `named` or else the first free "New group" name,
// and without a name starts naming it in the sidebar; gives the group, or none after a
// failure. Makes nothing until phone groups are built.
QCoro::Task<std::optional<DeviceGroup>> createGroupInline(QWidget* context, QStringList including = {},
                                                          std::optional<QString> named = std::nullopt);
