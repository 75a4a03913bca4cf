#include "platform/host.h"

#include "support/temp_app_data.h"

#include <QFileInfo>
#include <gtest/gtest.h>

TEST(HostAppData, ReadingNeverCreatesTheFolder) {
    test::TempAppData dir;
    EXPECT_EQ(Host::appData(), dir.path());
    EXPECT_EQ(Host::appDataFile(QStringLiteral("a.json")), dir.file(QStringLiteral("a.json")));
    EXPECT_FALSE(QFileInfo::exists(dir.path()));
}

TEST(HostAppData, IsCreatedOwnerOnly) {
    test::TempAppData dir;
    ASSERT_TRUE(Host::ensureAppData());
    const QFileInfo info(dir.path());
    ASSERT_TRUE(info.isDir());
    const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                        QFile::WriteOther | QFile::ExeOther;
    EXPECT_EQ(info.permissions() & others, QFile::Permissions());
    EXPECT_TRUE(info.permissions().testFlag(QFile::WriteOwner));
    EXPECT_TRUE(Host::ensureAppData());
}

TEST(HostAppData, FollowsXdgDataHomeAndNeverATemporaryFolder) {
    test::TempAppData restore;
    Host::setAppDataForTests({});
    const QByteArray xdg = qgetenv("XDG_DATA_HOME");
    const QByteArray home = qgetenv("HOME");
    qputenv("XDG_DATA_HOME", "/srv/data");
    EXPECT_EQ(Host::appData(), QStringLiteral("/srv/data/RozorOdive"));
    qunsetenv("XDG_DATA_HOME");
    qputenv("HOME", "/home/ada");
    EXPECT_EQ(Host::appData(), QStringLiteral("/home/ada/.local/share/RozorOdive"));
    qunsetenv("HOME");
    EXPECT_EQ(Host::appData(), QString());
    EXPECT_FALSE(Host::ensureAppData());
    EXPECT_EQ(Host::appDataFile(QStringLiteral("x.json")), QString());
    qputenv("HOME", home);
    if (!xdg.isEmpty()) qputenv("XDG_DATA_HOME", xdg);
}
