#include "phones/device_group_editor.h"

QCoro::Task<> showDeviceGroupEditor(QWidget*, std::optional<DeviceGroup>) { co_return; }
