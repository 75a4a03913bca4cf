#pragma once

#include "models/device_group.h"

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

// Makes a group holding `including`, named `named` or else the first free "New group" name,
// and without a name starts naming it in the sidebar; gives the group, or none after a
// failure. Makes nothing until phone groups are built.
QCoro::Task<std::optional<DeviceGroup>> createGroupInline(QWidget* context, QStringList including = {},
                                                          std::optional<QString> named = std::nullopt);
