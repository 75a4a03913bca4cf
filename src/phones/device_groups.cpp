#include "phones/device_groups.h"

QCoro::Task<std::optional<DeviceGroup>> createGroupInline(QWidget*, QStringList, std::optional<QString>) {
    co_return std::nullopt;
}
