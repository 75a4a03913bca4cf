#include "app/desktop_updater.h"

#include "models/app_version.h"
#include "site.h"
#include "storage/local_store.h"
#include "support/damaged_files.h"
#include "support/log_capture.h"
#include "support/memory_secure_store.h"
#include "support/run_task.h"
#include "support/scripted_server.h"
#include "support/temp_app_data.h"
#include "util/named_channel.h"

#include <QCryptographicHash>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

const QByteArray installerBody = QByteArray("MZ-installer-").repeated(500);
const QString newer = QStringLiteral("1.13.0");

QString hexDigest(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// The message of what `task` threw, or "" when it succeeded.
template <typename T>
QString failureOf(QCoro::Task<T> task) {
    try {
        test::run(std::move(task));
    } catch (const UpdateError& error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

TEST(DesktopUpdaterRules, CanInstallOnlyHttpsExecutablesOnTheTrustedDomain) {
    Site::overrideForTests({});
    struct Case {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {"https://dl.orvane.example/x.EXE", true},
        {"https://orvane.example/setup.exe", true},
        {"https://downloads.orvane.example/win/OrvaneCloud-Setup-1.13.0.exe", true},
        {"http://dl.orvane.example/x.exe", false},
        {"https://dl.orvane.example/x.zip", false},
        {"https://dl.orvane.example/x.exe?y.zip", true},   // the path decides, not the query
        {"https://other.example/x.exe", false},
        {"https://evilorvane.example/x.exe", false},
        {"https://orvane.example.attacker.test/x.exe", false},
        {"https:///x.exe", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(DesktopUpdater::canInstall(QString::fromUtf8(c.url)), c.allowed);
    }
}

TEST(DesktopUpdaterRules, APackagedCopyIsFoundUnderWindowsAppsInAnyCaseOrSeparator) {
    struct Case {
        const char* path;
        bool packaged;
    };
    const Case cases[] = {
        {"C:\\Users\\a\\WindowsApps\\Orvane_1.0\\orvane_cloud.exe", true},
        {"C:/Program Files/WINDOWSAPPS/Orvane/orvane_cloud.exe", true},
        {"C:\\Users\\a\\AppData\\Local\\Orvane Cloud\\orvane_cloud.exe", false},
        {"C:\\MyWindowsAppsCopy\\orvane_cloud.exe", false},
        {"/usr/lib/orvane/orvane_cloud", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(DesktopUpdater::packaged(QString::fromUtf8(c.path)), c.packaged);
    }
}

TEST(DesktopUpdaterRules, OnlyPlainDottedVersionsNameAFile) {
    struct Case {
        const char* version;
        bool plain;
    };
    const Case cases[] = {
        {"1.13.0", true}, {"2", true}, {"1.2.3.4", true},
        {"", false}, {" 1.13.0", false}, {"1.13.0-beta", false}, {"1..3", false}, {"1.2.3.4.5", false},
        {"../../evil", false}, {"1.13.0\\..\\x", false}, {"v1.13", false}, {"1.13.0/", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        EXPECT_EQ(DesktopUpdater::isPlainVersion(QString::fromUtf8(c.version)), c.plain);
    }
    test::TempAppData appData;
    EXPECT_EQ(DesktopUpdater::installerFile(QStringLiteral("../x")), QString());
    EXPECT_EQ(DesktopUpdater::installerFile(newer),
              appData.path() + QStringLiteral("/updates/OrvaneCloud-Setup-1.13.0.exe"));
}

TEST(DesktopUpdaterRules, VerifyChecksWhatWasPublished) {
    test::TempAppData appData;
    ASSERT_TRUE(QDir().mkpath(appData.path()));
    const QString file = appData.file(QStringLiteral("setup.exe"));
    writeFile(file, installerBody);
    const QString digest = hexDigest(installerBody);
    struct Case {
        const char* name;
        QString digest;
        std::optional<qint64> size;
        const char* failure;   // "" when it passes
    };
    const Case cases[] = {
        {"nothing published", {}, std::nullopt, ""},
        {"upper case with blanks", QStringLiteral("  ") + digest.toUpper() + QStringLiteral(" \n"), std::nullopt, ""},
        {"size and digest", digest, installerBody.size(), ""},
        {"one byte longer than published", {}, installerBody.size() - 1, "not the size"},
        {"one byte shorter than published", {}, installerBody.size() + 1, "not the size"},
        {"another digest", hexDigest("other"), std::nullopt, "does not match the checksum"},
        {"blank digest checks nothing", QStringLiteral("   "), std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString failure = failureOf(DesktopUpdater::verify(file, c.digest, c.size));
        if (*c.failure == 0)
            EXPECT_EQ(failure, QString());
        else
            EXPECT_TRUE(failure.contains(QLatin1String(c.failure))) << failure.toStdString();
    }
}

// Downloads from a loopback https server that the build's trusted domain is pointed at.
class DesktopUpdaterDownload : public ::testing::Test {
protected:
    void SetUp() override {
        test::ScriptedServer::trustTls();
        Site::overrideForTests({.serviceBaseUrl = {}, .realtimeUrl = {}, .webBase = {}, .downloadDomain = QStringLiteral("localhost")});
        target = DesktopUpdater::installerFile(newer);
    }
    void TearDown() override { Site::overrideForTests({}); }

    QString address(const char* path) const { return server.url().toString() + QLatin1String(path); }
    QString download(const char* path, const QString& digest, std::optional<qint64> size, const QString& version = newer) {
        return failureOf(DesktopUpdater::download(address(path), digest, size, version));
    }
    static test::ScriptedResponse body(const QByteArray& bytes, int status = 200) {
        test::ScriptedResponse response;
        response.status = status;
        response.body = bytes;
        return response;
    }
    static test::ScriptedResponse redirect(const QString& to) {
        test::ScriptedResponse response;
        response.status = 302;
        response.headers.append({"location", to.toUtf8()});
        return response;
    }

    test::TempAppData appData;
    test::ScriptedServer server{test::ScriptedServer::Transport::tls};
    QString target;
};

TEST_F(DesktopUpdaterDownload, AMatchingInstallerLandsUnderItsVersionsName) {
    server.setDefault("/win/setup.exe", body(installerBody));
    const QString digest = hexDigest(installerBody).toUpper();
    QString file;
    EXPECT_NO_THROW(file = test::run(DesktopUpdater::download(address("/win/setup.exe"), digest, installerBody.size(), newer)));
    EXPECT_EQ(file, target);
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), installerBody);
    // The folder is the user's alone.
    EXPECT_EQ(QFileInfo(DesktopUpdater::installerFolder()).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
}

// A file where the installers' folder belongs is kept beside it, and the download goes on.
TEST_F(DesktopUpdaterDownload, AFileWhereTheFolderBelongsIsKeptBeside) {
    const QByteArray bytes = test::damage(DesktopUpdater::installerFolder(), test::Damage::randomBytes, {});
    server.setDefault("/win/setup.exe", body(installerBody));
    EXPECT_EQ(download("/win/setup.exe", hexDigest(installerBody), installerBody.size()), QString());
    EXPECT_EQ(test::contentOf(target), installerBody);
    EXPECT_EQ(test::contentOf(DesktopUpdater::installerFolder() + QStringLiteral(".damaged")), bytes);
}

TEST_F(DesktopUpdaterDownload, AFailedDownloadLeavesNoFileBehind) {
    const QString digest = hexDigest(installerBody);
    server.setDefault("/missing.exe", body("gone", 404));
    server.setDefault("/short.exe", body(installerBody.left(installerBody.size() - 1)));
    server.setDefault("/altered.exe", body(QByteArray(installerBody).replace(0, 2, "XX")));
    server.setDefault("/long.exe", body(installerBody + "!"));
    struct Case {
        const char* path;
        std::optional<qint64> size;
        const char* failure;
    };
    const Case cases[] = {
        {"/missing.exe", std::nullopt, "the download answered 404"},
        {"/short.exe", installerBody.size(), "not the size"},
        {"/altered.exe", installerBody.size(), "does not match the checksum"},
        {"/long.exe", installerBody.size(), "not the size"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // A stale file of the same name goes too.
        ASSERT_TRUE(QDir().mkpath(DesktopUpdater::installerFolder()));
        writeFile(target, "stale");
        const QString failure = download(c.path, digest, c.size);
        EXPECT_TRUE(failure.contains(QLatin1String(c.failure))) << failure.toStdString();
        EXPECT_FALSE(QFileInfo::exists(target));
        EXPECT_TRUE(QDir(DesktopUpdater::installerFolder()).isEmpty());
    }
}

TEST_F(DesktopUpdaterDownload, NothingIsFetchedWithoutADigestATrustedAddressOrAPlainVersion) {
    server.setDefault("/setup.exe", body(installerBody));
    test::LogCapture log;
    EXPECT_TRUE(download("/setup.exe", QStringLiteral("  "), installerBody.size()).contains(QLatin1String("no checksum")));
    EXPECT_TRUE(download("/setup.zip", hexDigest(installerBody), std::nullopt).contains(QLatin1String("not one this")));
    EXPECT_TRUE(download("/setup.exe", hexDigest(installerBody), std::nullopt, QStringLiteral("../../x"))
                    .contains(QLatin1String("not a plain version")));
    EXPECT_TRUE(log.contains(QStringLiteral("update: refused the release version \"../../x\"")));
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(target));
}

TEST_F(DesktopUpdaterDownload, EveryRedirectHopMustBeTrustedAndTheyAreCounted) {
    const QString digest = hexDigest(installerBody);
    server.setDefault("/final.exe", body(installerBody));
    server.setDefault("/hop.exe", redirect(address("/hop2.exe")));
    server.setDefault("/hop2.exe", redirect(address("/hop3.exe")));
    server.setDefault("/hop3.exe", redirect(address("/final.exe")));
    // The same server by address rather than by the trusted name.
    server.setDefault("/away.exe", redirect(QStringLiteral("https://127.0.0.1:%1/final.exe").arg(server.port())));
    server.setDefault("/plain.exe", redirect(QStringLiteral("http://localhost:%1/final.exe").arg(server.port())));
    server.setDefault("/loop.exe", redirect(address("/loop2.exe")));
    server.setDefault("/loop2.exe", redirect(address("/loop.exe")));

    EXPECT_EQ(download("/hop.exe", digest, installerBody.size()), QString());
    EXPECT_TRUE(QFileInfo::exists(target));
    QFile::remove(target);

    for (const char* path : {"/away.exe", "/plain.exe", "/loop.exe"}) {
        SCOPED_TRACE(path);
        const qsizetype before = server.requests().size();
        const QString failure = download(path, digest, installerBody.size());
        EXPECT_TRUE(failure.contains(QLatin1String("redirected"))) << failure.toStdString();
        EXPECT_FALSE(QFileInfo::exists(target));
        const auto requests = server.requests().mid(before);
        for (const auto& request : requests) EXPECT_NE(request.path(), QByteArray("/final.exe"));
        EXPECT_LE(requests.size(), DesktopUpdater::maxRedirects + 1);
    }
}

// The kept installer at start-up, with the app data and the stored record in this test's hands.
class DesktopUpdaterPending : public ::testing::Test {
protected:
    void SetUp() override {
        test::answerSecureStoreFrom(stored);
        ASSERT_TRUE(QDir().mkpath(DesktopUpdater::installerFolder()));
    }
    void TearDown() override { NamedChannels::setHostHandler(NamedChannels::secureStore, {}); }

    void keep(const QString& version, const QJsonObject& extra = {}) {
        QJsonObject record{{"version", version}, {"path", DesktopUpdater::installerFile(version)}};
        for (auto it = extra.begin(); it != extra.end(); ++it) record.insert(it.key(), it.value());
        stored.insert(LocalStore::pendingUpdate, QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact)));
    }

    test::TempAppData appData;
    QHash<QString, QString> stored;
};

TEST_F(DesktopUpdaterPending, AnInstallerForTheRunningVersionIsDeletedAndStartUpGoesOn) {
    const QString file = DesktopUpdater::installerFile(AppVersion::current());
    writeFile(file, installerBody);
    keep(AppVersion::current(), {{"sha256", hexDigest(installerBody)}});
    EXPECT_FALSE(test::run(DesktopUpdater::installPending()));
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_FALSE(stored.contains(LocalStore::pendingUpdate));
}

TEST_F(DesktopUpdaterPending, ANewerCheckedInstallerThatCannotStartIsLoggedAndDeleted) {
    const QString file = DesktopUpdater::installerFile(newer);
    writeFile(file, installerBody);
    keep(newer, {{"sha256", hexDigest(installerBody).toUpper()}, {"size", double(installerBody.size()) + 0.7}});
    test::LogCapture log;
    EXPECT_FALSE(test::run(DesktopUpdater::installPending()));
    EXPECT_TRUE(log.contains(QStringLiteral("update: could not start the installer (")));
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_FALSE(stored.contains(LocalStore::pendingUpdate));
}

TEST_F(DesktopUpdaterPending, AnInstallerWithoutAChecksumOrThatFailsItNeverStarts) {
    const QJsonObject records[] = {
        {},
        {{"sha256", "  "}},
        {{"sha256", hexDigest("other")}},
        {{"sha256", hexDigest(installerBody)}, {"size", double(installerBody.size() + 1)}},
    };
    const QString file = DesktopUpdater::installerFile(newer);
    for (const auto& extra : records) {
        SCOPED_TRACE(QJsonDocument(extra).toJson(QJsonDocument::Compact).toStdString());
        writeFile(file, installerBody);
        keep(newer, extra);
        test::LogCapture log;
        EXPECT_FALSE(test::run(DesktopUpdater::installPending()));
        EXPECT_TRUE(log.contains(QStringLiteral("update: the kept installer was discarded (")));
        EXPECT_FALSE(log.contains(QStringLiteral("could not start")));
        EXPECT_FALSE(QFileInfo::exists(file));
    }
}

TEST_F(DesktopUpdaterPending, TheRecordsPathNeitherPicksWhatRunsNorWhatIsDeleted) {
    const QString elsewhere = appData.root() + QStringLiteral("/elsewhere.exe");
    writeFile(elsewhere, installerBody);
    // No installer was downloaded for this version: the record's path is not tried instead.
    keep(newer, {{"path", elsewhere}, {"sha256", hexDigest(installerBody)}});
    test::LogCapture log;
    EXPECT_FALSE(test::run(DesktopUpdater::installPending()));
    EXPECT_TRUE(QFileInfo::exists(elsewhere));
    EXPECT_FALSE(log.contains(QStringLiteral("could not start")));

    // A version that would reach outside the folder is refused before any name is built.
    keep(QStringLiteral("9.0.0/../../elsewhere"), {{"path", elsewhere}, {"sha256", hexDigest(installerBody)}});
    EXPECT_FALSE(test::run(DesktopUpdater::installPending()));
    EXPECT_TRUE(QFileInfo::exists(elsewhere));
    EXPECT_TRUE(log.contains(QStringLiteral("update: refused the kept installer's version")));
    EXPECT_FALSE(stored.contains(LocalStore::pendingUpdate));
}

// Something other than a file under the installer's name is never read (a pipe would hold the
// start for good) nor run; it stays where it is.
TEST_F(DesktopUpdaterPending, AFolderOrAPipeUnderTheInstallersNameIsLeftOut) {
    const QString file = DesktopUpdater::installerFile(newer);
    for (const test::Damage damage : {test::Damage::folder, test::Damage::pipe}) {
        SCOPED_TRACE(test::nameOf(damage));
        test::damage(file, damage, {});
        keep(newer, {{"sha256", hexDigest(installerBody)}});
        test::LogCapture log;
        EXPECT_FALSE(test::run(DesktopUpdater::installPending()));
        EXPECT_TRUE(log.contains(QStringLiteral("update: the kept installer was left out (")));
        EXPECT_FALSE(log.contains(QStringLiteral("could not start")));
        EXPECT_TRUE(QFileInfo::exists(file));
        EXPECT_FALSE(stored.contains(LocalStore::pendingUpdate));
    }
}

TEST_F(DesktopUpdaterPending, AnUnreadableRecordIsDroppedQuietly) {
    stored.insert(LocalStore::pendingUpdate, QStringLiteral("{not json"));
    EXPECT_FALSE(test::run(DesktopUpdater::installPending()));
    EXPECT_FALSE(stored.contains(LocalStore::pendingUpdate));
}

TEST_F(DesktopUpdaterPending, KeepForLaunchRecordsOnlyAnOwnInstallerWithItsChecksum) {
    const QString file = DesktopUpdater::installerFile(newer);
    writeFile(file, installerBody);
    const QString digest = hexDigest(installerBody);
    EXPECT_TRUE(failureOf(DesktopUpdater::keepForLaunch(file, QString(), std::nullopt, newer)).contains(QLatin1String("no checksum")));
    EXPECT_FALSE(failureOf(DesktopUpdater::keepForLaunch(appData.root() + QStringLiteral("/x.exe"), digest, std::nullopt, newer)).isEmpty());
    EXPECT_FALSE(stored.contains(LocalStore::pendingUpdate));

    EXPECT_EQ(failureOf(DesktopUpdater::keepForLaunch(file, digest, 6500, newer)), QString());
    const QString path = QString::fromUtf8(QJsonDocument(QJsonArray{QDir::toNativeSeparators(file)}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
    EXPECT_EQ(stored.value(LocalStore::pendingUpdate),
              QStringLiteral("{\"version\":\"1.13.0\",\"path\":%1,\"sha256\":\"%2\",\"size\":6500}").arg(path, digest));
}

}  // namespace
