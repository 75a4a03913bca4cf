#include "platform/platform_info.h"

#include "platform/machine_id.h"
#include "platform/system_name.h"

#include <QSysInfo>

namespace {

class SystemInfo final : public PlatformInfo {
public:
    QString hostName() const override { return QSysInfo::machineHostName(); }
    // "Windows 11 Version 23H2": its first number is the release that users know.
    QString osVersion() const override { return QSysInfo::prettyProductName(); }
    QString machineGuid() const override { return QString::fromStdString(platform::windowsMachineGuid()); }
};

const PlatformInfo* installed = nullptr;

}  // namespace

QString PlatformInfo::systemName() const { return QString::fromStdString(platform::systemName()); }

const PlatformInfo& PlatformInfo::current() {
    static const SystemInfo system;
    return installed ? *installed : system;
}

void PlatformInfo::setCurrent(const PlatformInfo* info) { installed = info; }
