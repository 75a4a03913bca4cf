#pragma once

#include "models/device_group.h"

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

// Opens the editor of a phone group (its name, colour and phones), or of a new one without a
// group; completes when it closes. Nothing opens until phone groups are built.
QCoro::Task<> showDeviceGroupEditor(QWidget* context, std::optional<DeviceGroup> group = std::nullopt);
