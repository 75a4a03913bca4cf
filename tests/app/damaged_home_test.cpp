#include "app/app_main.h"

#include "api/client_identity.h"
#include "app/root_fixture.h"
#include "app/splash_screen.h"
#include "auth/secure_token_store.h"
#include "shell/app_shell.h"
#include "signin/entry_screen.h"
#include "state/accounts_area.h"
#include "state/app_state.h"
#include "state/local_flags_area.h"
#include "state/open_times.h"
#include "state/phones_area.h"
#include "state/previews_area.h"
#include "state/proxies_area.h"
#include "state/sign_in_area.h"
#include "state/stream_settings_area.h"
#include "state/subscriptions_area.h"
#include "storage/channel_key_value_store.h"
#include "storage/file_key_value_store.h"
#include "storage/local_store.h"
#include "stream/screen_cache.h"
#include "support/damaged_files.h"
#include "support/pixels.h"
#include "util/app_log.h"
#include "util/clock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <iterator>

namespace {

using test::Damage;

// One of the files the program reads at start, with the damage of the wrong shape that its
// reader meets (a stored value its reader cannot use, where it reads one), and what the started
// program shows of it.
struct HomeFile {
    const char* name;   // in the app-data folder, or under the cache folder's application folder
    bool inCache;
    QByteArray wrongShape;
    // Whether the started program holds what the file held; none where nothing shows it.
    std::function<bool(RozorOdiveApp& app)> shows;
    // Whether the file's bytes are read by the time the checks end (at start, or when `shows`
    // asks for what it holds), so that damaged ones are kept beside at once.
    bool read = true;
};

QByteArray lastScreen() { return flatPicture(36, 80, Qt::darkCyan); }

const QString demo = QStringLiteral("demo@orvane.example");
const QString region = QStringLiteral("eu-west");

const HomeFile homeFiles[] = {
    {"auth_tokens.json", false, R"("{\"access_token\":5,\"refresh_token\":\"r\"}")",
     [](RozorOdiveApp& app) { return app.state().signedIn() && app.state().accounts().accountEmail() == demo; }},
    {"parked_accounts.json", false, R"("{\"id\":\"acc_other\"}")",
     [](RozorOdiveApp& app) { return app.state().accounts().parkedAccounts().size() == 1; }},
    {"device_id.json", false, R"("no")",
     [](RozorOdiveApp&) { return ClientIdentity::deviceId() == QStringLiteral("test-device-0001"); }},
    {"appearance_theme.json", false, R"({"theme":"light"})",
     [](RozorOdiveApp& app) { return app.state().themeChoice() == ThemeChoice::light; }},
    {"stream_quality_manual.json", false, R"("[\"ph-1001\",\"high\"]")",
     [](RozorOdiveApp& app) {
         return app.state().streamSettings().streamQualityMode(QStringLiteral("ph-1001")) == StreamQualityChoice::high;
     }},
    {"renewal_hidden.json", false, R"("[\"ph-1002\",7]")",
     [](RozorOdiveApp& app) { return app.state().subscriptions().renewalHidden() == QStringList{QStringLiteral("ph-1002")}; }},
    {"account_cards.json", false, R"("[1]")", nullptr},
    {"open_times.json", false, R"("[1500]")",
     [](RozorOdiveApp&) {
         return OpenTimes::shared().estimate(region, std::nullopt, false) == std::chrono::milliseconds(1500);
     }},
    {"pending_update.json", false, R"("[\"0.0.1\"]")", nullptr},
    {"auto_update.json", false, R"({"auto_update":"0"})", [](RozorOdiveApp& app) { return !app.state().flags().autoUpdate(); }},
    // Read when the phone's proxy is looked at, long after the start.
    {"proxy_remembered_ph-1001.json", false, R"("{\"host\":7}")",
     [](RozorOdiveApp& app) {
         const auto remembered = test::run(app.state().proxies().rememberedProxy(QStringLiteral("ph-1001")));
         return remembered && remembered->proxyId == QStringLiteral("px-kept");
     }},
    {"last_screens/ph-1001", true, R"({"not":"a picture"})",
     [](RozorOdiveApp& app) {
         const RozorOdive* phone = app.state().phones().deviceOrNull(QStringLiteral("ph-1001"));
         return phone && phone->lastScreen == lastScreen();
     }},
    // Read by nothing: their damage must only never stop a start.
    {"auth_tokens.lock", false, {}, nullptr, false},
    {"rozorodive.log", false, {}, nullptr, false},
    {"rozorodive-boot.log", false, {}, nullptr, false},
};

// The main window started the way the program starts it (its entry sequence, offscreen), on
// a home that holds a signed-in session and every local setting, something in it damaged.
class DamagedHomeFixture : public test::RootFixture {
protected:
    void SetUp() override {
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
        test::RootFixture::SetUp();
        // Local settings in the test's folder, as the program's are in its own.
        LocalStore::use(std::make_unique<FileKeyValueStore>());
        ScreenCache::setFileBacked(true);
        ClientIdentity::resetForTests();
        OpenTimes::shared().forgetForTests();
    }
    void TearDown() override {
        content.reset();
        test::drainEvents();
        AppLog::stopForTests();
        ScreenCache::setFileBacked(false);
        LocalStore::use(std::make_unique<ChannelKeyValueStore>());
        ClientIdentity::resetForTests();
        OpenTimes::shared().forgetForTests();
        test::RootFixture::TearDown();
        qunsetenv("XDG_CACHE_HOME");
    }

    static AuthTokens tokensOf(const QString& email) {
        RozorOdiveApi client;
        test::run(client.login(email, QStringLiteral("demo-password")));
        return *client.authTokens();
    }

    void keep(const QString& key, const QString& value) { test::run(FileKeyValueStore().write(key, value)); }

    static void place(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // What a signed-in user's home holds after some use.
    void writeHome(bool withParkedAccount) {
        test::run(SecureTokenStore(std::make_unique<FileKeyValueStore>()).write(tokensOf(demo)));
        if (withParkedAccount) {
            const AuthTokens other = tokensOf(QStringLiteral("other@orvane.example"));
            const QJsonObject entry{{"id", "acc_other"},
                                    {"email", "other@orvane.example"},
                                    {"name", "Other Account"},
                                    {"tokens", other.toJson()},
                                    {"refreshed_at", Clock::current().now().toUTC().toString(Qt::ISODateWithMs)}};
            keep(QStringLiteral("parked_accounts"), QString::fromUtf8(QJsonDocument(QJsonArray{entry}).toJson(QJsonDocument::Compact)));
        }
        keep(LocalStore::deviceId, QStringLiteral("test-device-0001"));
        keep(LocalStore::appearanceTheme, QStringLiteral("light"));
        keep(LocalStore::streamQualityManual, QStringLiteral(R"({"ph-1001":"high"})"));
        keep(LocalStore::renewalHidden, QStringLiteral(R"(["ph-1002"])"));
        keep(LocalStore::accountCards,
             QStringLiteral(R"({"current":"acc_demo","cards":{"acc_demo":{"name":"Demo User","email":"demo@orvane.example"}}})"));
        keep(LocalStore::openTimes, QStringLiteral(R"({"first":{"%1":[1500]},"again":{}})").arg(region));
        keep(LocalStore::pendingUpdate, QStringLiteral(R"({"version":"0.0.1","path":"x","sha256":"ab"})"));
        keep(LocalStore::autoUpdate, QStringLiteral("0"));
        keep(LocalStore::rememberedProxyKey(QStringLiteral("ph-1001")), QStringLiteral(R"({"proxy_id":"px-kept"})"));
        keep(LocalStore::onboardingSeen, QStringLiteral("1"));
        for (const HomeFile& file : homeFiles) {
            if (file.inCache) place(pathOf(file), lastScreen());
        }
        place(appData.file(QStringLiteral("auth_tokens.lock")), {});
        place(appData.file(QStringLiteral("rozorodive.log")), "2025-03-01T11:00:00.000 [app/7] --- started, pid 7 ---\n");
        place(appData.file(QStringLiteral("rozorodive-boot.log")), "11:00:00.000 [native/7] wWinMain entered: \n");
    }

    // Runs the start-up and waits for the page it settles on: the shell once the stored
    // session is restored, else the entry once the splash's own time has passed.
    RozorOdiveApp* start() {
        content.reset(test::run(appMain({})));
        auto* app = qobject_cast<RozorOdiveApp*>(content.get());
        if (!app) return nullptr;
        app->resize(1360, 900);
        app->show();
        test::drainEvents();
        // Short of the restore's own limit: a restore still talking to the service goes on.
        clock.advance(SplashScreen::minimumShown);
        test::waitUntil([&] { return settledPage(*app) != nullptr; });
        return app;
    }

    QString pathOf(const HomeFile& file) const {
        const QString name = QString::fromLatin1(file.name);
        return file.inCache ? cache.path() + u'/' + QCoreApplication::applicationName() + u'/' + name : appData.file(name);
    }

    static QWidget* settledPage(RozorOdiveApp& app) {
        QWidget* page = app.navigator() ? app.navigator()->top() : nullptr;
        return qobject_cast<AppShell*>(page) || qobject_cast<EntryScreen*>(page) ? page : nullptr;
    }

    QString lastScreens() const { return cache.path() + u'/' + QCoreApplication::applicationName() + QStringLiteral("/last_screens"); }

    QTemporaryDir cache;
    std::unique_ptr<QWidget> content;
};

// One file of the home, damaged one way.
class DamagedHome : public DamagedHomeFixture, public testing::WithParamInterface<std::tuple<int, Damage>> {};

// A file where one of the program's folders belongs.
class DamagedFolder : public DamagedHomeFixture {};

// Whatever the damage and wherever: the program starts, on the entry when the session itself
// is what cannot be read and on the shell otherwise; it drops only what it cannot read and
// keeps everything else; what the damaged file held is kept, beside it or in its place.
TEST_P(DamagedHome, StartsDroppingOnlyWhatItCannotRead) {
    const auto [index, damage] = GetParam();
    const HomeFile& damaged = homeFiles[index];
    const bool sessionDamaged = index == 0;
    // The parked account would step in for a session that cannot be read.
    writeHome(!sessionDamaged);
    const QString path = pathOf(damaged);
    const QByteArray bytes = test::damage(path, damage, test::contentOf(path).value_or(QByteArray()), damaged.wrongShape);

    RozorOdiveApp* app = start();
    ASSERT_TRUE(app) << "no root view";
    QWidget* page = settledPage(*app);
    ASSERT_TRUE(page) << "neither the shell nor the entry";
    EXPECT_EQ(qobject_cast<EntryScreen*>(page) != nullptr, sessionDamaged);
    if (!sessionDamaged) {
        // Everything the started program shows of the files: the phones first, to show theirs.
        ASSERT_TRUE(test::waitUntil([&] { return app->state().devicesLoaded(); }));
        for (const HomeFile& file : homeFiles) {
            if (!file.shows || &file == &damaged) continue;
            SCOPED_TRACE(file.name);
            EXPECT_TRUE(test::waitUntil([&] { return file.shows(*app); })) << "kept, and read";
        }
    }
    if (damaged.shows) EXPECT_FALSE(damaged.shows(*app)) << "dropped";

    // What the damaged file held is still there: kept beside it once read, else in place. An
    // empty picture is merely none yet: it holds nothing to keep.
    const QString copy = path + QStringLiteral(".damaged");
    const bool emptyPicture = damage == Damage::empty && damaged.inCache;
    if (test::hasBytes(damage) && damaged.read && !emptyPicture) {
        EXPECT_TRUE(test::waitUntil([&] { return test::contentOf(copy) == bytes; })) << "kept beside";
    } else if (test::hasBytes(damage)) {
        EXPECT_TRUE(test::contentOf(path).value_or(QByteArray()).startsWith(bytes)) << "left in place";
    } else {
        const QString kept = QFileInfo::exists(copy) ? copy : path;
        const QFileInfo entry(kept);
        EXPECT_TRUE(damage == Damage::folder ? QFileInfo(kept + QStringLiteral("/inside")).isDir()
                                             : entry.exists() && !entry.isFile() && !entry.isDir());
    }

    if (sessionDamaged) {
        // Signing in again stores a session that the next start reads, and still loses nothing.
        ASSERT_FALSE(test::run(app->state().signInArea().signIn(demo, QStringLiteral("demo-password"))));
        EXPECT_TRUE(test::run(SecureTokenStore(std::make_unique<FileKeyValueStore>()).read()));
        EXPECT_TRUE(test::waitUntil([&] { return test::hasBytes(damage) ? test::contentOf(copy) == bytes : QFileInfo::exists(copy); }));
    }
}

std::string rowName(const testing::TestParamInfo<std::tuple<int, Damage>>& info) {
    std::string name = std::string(homeFiles[std::get<0>(info.param)].name) + "_" + test::nameOf(std::get<1>(info.param));
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(EveryFile, DamagedHome,
                         testing::Combine(testing::Range(0, int(std::size(homeFiles))), testing::ValuesIn(test::allDamages)),
                         rowName);


// A file where the app-data folder belongs: nothing in it can be read, so the program starts
// signed out; the start's first write moves the file aside, and a sign-in is kept again.
TEST_F(DamagedFolder, AFileForTheDataFolderStartsSignedOutAndIsKeptBeside) {
    const QByteArray bytes = test::damage(appData.path(), Damage::randomBytes, {});
    RozorOdiveApp* app = start();
    ASSERT_TRUE(app) << "no root view";
    EXPECT_TRUE(qobject_cast<EntryScreen*>(settledPage(*app)));
    EXPECT_EQ(test::contentOf(appData.path() + QStringLiteral(".damaged")), bytes);

    ASSERT_FALSE(test::run(app->state().signInArea().signIn(demo, QStringLiteral("demo-password"))));
    EXPECT_TRUE(test::waitUntil([] { return test::run(SecureTokenStore(std::make_unique<FileKeyValueStore>()).read()).has_value(); }));
    EXPECT_TRUE(QFileInfo(appData.path()).isDir());
}

// A file where the last screens' folder belongs: the shell starts without them, and the next
// last screen kept moves the file aside.
TEST_F(DamagedFolder, AFileForTheLastScreensFolderIsKeptBesideTheNextLastScreen) {
    writeHome(true);
    const QByteArray bytes = test::damage(lastScreens(), Damage::randomBytes, {});
    RozorOdiveApp* app = start();
    ASSERT_TRUE(app) << "no root view";
    ASSERT_TRUE(qobject_cast<AppShell*>(settledPage(*app)));
    ASSERT_TRUE(test::waitUntil([&] { return app->state().devicesLoaded(); }));
    const QString id = QStringLiteral("ph-1001");
    const QByteArray next = flatPicture(40, 90, Qt::darkYellow);
    test::run(app->state().previews().keepLastScreen(id, next, 40.0 / 90));
    EXPECT_EQ(test::contentOf(lastScreens() + QStringLiteral(".damaged")), bytes);
    EXPECT_EQ(test::contentOf(lastScreens() + u'/' + id), next);
}

}  // namespace
