#include "platform/machine_id.h"
#include "platform/platform_info.h"

#include <QSysInfo>
#include <gtest/gtest.h>

namespace {

class Fixed final : public PlatformInfo {
public:
    QString hostName() const override { return QStringLiteral("desk-7"); }
    QString osVersion() const override { return QStringLiteral("Windows 11 Version 23H2"); }
    QString machineGuid() const override { return QStringLiteral("6c3f1e2a-94b0-4d1e-8f0a-2b7c9d1e3f40"); }
};

}  // namespace

TEST(MachineId, ThisSystemHasNoWindowsMachineGuid) { EXPECT_EQ(platform::windowsMachineGuid(), std::string()); }

TEST(PlatformInfo, ReportsThisComputerUnlessATestInstallsItsOwn) {
    EXPECT_EQ(PlatformInfo::current().hostName(), QSysInfo::machineHostName());
    EXPECT_FALSE(PlatformInfo::current().osVersion().isEmpty());
    EXPECT_EQ(PlatformInfo::current().machineGuid(), QString());

    const Fixed fixed;
    PlatformInfo::setCurrent(&fixed);
    EXPECT_EQ(&PlatformInfo::current(), &fixed);
    PlatformInfo::setCurrent(nullptr);
    EXPECT_NE(&PlatformInfo::current(), &fixed);
}
