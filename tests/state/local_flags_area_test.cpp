#include "api/api_exception.h"
#include "api/rozorodive_api.h"
#include "models/app_version.h"
#include "state/app_state.h"
#include "state/local_flags_area.h"
#include "state/stream_settings_area.h"
#include "storage/local_store.h"
#include "util/named_channel.h"

#include "support/memory_secure_store.h"
#include "support/run_task.h"
#include "support/standin_client_fixture.h"
#include "support/test_clock.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTcpServer>

#include <stdexcept>

using test::run;

namespace {

// A version one patch above or below the running one.
QString patchFrom(int step) {
    // Steps the last part alone, so 1.12.73 with step 1 gives 1.12.74. Nothing carries or borrows
    // between parts, so step -1 needs a running patch of at least 1.
    QStringList parts = AppVersion::current().split(u'.');
    parts.last() = QString::number(parts.last().toInt() + step);
    return parts.join(u'.');
}

class LocalFlagsTest : public test::StandinClientTest {
protected:
    // The store is answered from the `stored` member itself, not from a snapshot: tests change the
    // map later and expect loads to see it, and they look for written values in the same map.
    void SetUp() override {
        StandinClientTest::SetUp();
        test::answerSecureStoreFrom(stored);
    }
    // The handler is registered statically and would outlive this fixture, so it is removed before
    // `stored` is destroyed.
    void TearDown() override {
        NamedChannels::setHostHandler(NamedChannels::secureStore, {});
        StandinClientTest::TearDown();
    }
    LocalFlagsArea& flags() { return state.flags(); }
    // Wraps the value as {"release": ...}. Passing QJsonValue::Null publishes the absence of a
    // release.
    void publish(const QJsonValue& release) { standin().control(QStringLiteral("release"), QJsonObject{{"release", release}}); }
    int releaseRequests() {
        return standin().sentCount({}, QStringLiteral("/v1/app/release"));

    }

    // Members are destroyed in reverse order, so `state` goes before the `api` it was built on,
    // and both go before the map and the clock.
    TestClock clock;
    QHash<QString, QString> stored;
    RozorOdiveApi api;
    AppState state{api};
};

}  // namespace

// Missing keys give the defaults: automatic updates on, fullscreen and developer off. For
// fullscreen only "1" is tried as on, and another text such as "yes" reads as off.
TEST_F(LocalFlagsTest, FlagsReadAsStoredOrFallBack) {
    struct Case {
        const char* name;
        QHash<QString, QString> stored;
        bool autoUpdate;
        bool fullscreen;
        bool developer;
    };
    const Case cases[] = {
        {"nothing stored", {}, true, false, false},
        {"auto update 1, fullscreen 1", {{LocalStore::autoUpdate, "1"}, {LocalStore::appearanceFullscreen, "1"}}, true, true, false},
        {"auto update 0, fullscreen other", {{LocalStore::autoUpdate, "0"}, {LocalStore::appearanceFullscreen, "yes"}}, false, false, false},
        {"developer unlocked", {{LocalStore::developerUnlocked, "1"}}, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the whole map, so no key of the row before remains.
        stored = c.stored;
        // A new state per row starts from the defaults, so a flag set by an earlier row cannot
        // pass for one that was loaded.
        RozorOdiveApi own;
        AppState fresh(own);
        run(fresh.flags().loadLocalFlags());
        run(fresh.flags().loadUpdateFlags());
        EXPECT_EQ(fresh.flags().autoUpdate(), c.autoUpdate);
        EXPECT_EQ(fresh.flags().fullscreenPhone(), c.fullscreen);
        EXPECT_EQ(fresh.flags().developerUnlocked(), c.developer);
    }
}

// Of the three entries, "auto" is no manual choice and "x" is no known quality, so both are
// dropped and only "a" is kept. The bad entries do not spoil the good one.
TEST_F(LocalFlagsTest, TheQualityMapLoadsOnlyManualQualities) {
    stored.insert(LocalStore::streamQualityManual, R"({"a":"high","b":"auto","c":"x"})");
    run(flags().loadLocalFlags());
    const auto& modes = state.streamSettings().qualityModes();
    ASSERT_EQ(modes.size(), 1);
    EXPECT_EQ(modes.value("a"), StreamQualityChoice::high);
}

TEST_F(LocalFlagsTest, TheKeptInstallerVersionIsReadFromPendingUpdate) {
    const std::pair<const char*, std::optional<QString>> cases[] = {
        {R"({"version": "1.12.80", "path": "C:/x.exe"})", QStringLiteral("1.12.80")},
        {R"(["1.12.80"])", std::nullopt},
        {"not json", std::nullopt},
    };
    // All rows load into the same state, with the valid one first. The later rows therefore also
    // prove that an unreadable value clears the version loaded before it.
    for (const auto& [value, version] : cases) {
        SCOPED_TRACE(value);
        stored.insert(LocalStore::pendingUpdate, QString::fromLatin1(value));
        run(flags().loadUpdateFlags());
        EXPECT_EQ(flags().downloadedUpdateVersion(), version);
    }
}

// A flag going back to its default removes its key instead of writing the default: developer off
// and automatic updates on leave nothing stored, while automatic updates off has to be written as
// "0".
TEST_F(LocalFlagsTest, SettersNotifyAndWrite) {
    run(flags().setFullscreenPhone(true));
    EXPECT_EQ(stored.value(LocalStore::appearanceFullscreen), "1");
    EXPECT_TRUE(flags().fullscreenPhone());
    run(flags().setDeveloperUnlocked(true));
    EXPECT_EQ(stored.value(LocalStore::developerUnlocked), "1");
    run(flags().setDeveloperUnlocked(false));
    EXPECT_FALSE(stored.contains(LocalStore::developerUnlocked));
    run(flags().setAutoUpdate(false));
    EXPECT_EQ(stored.value(LocalStore::autoUpdate), "0");
    run(flags().setAutoUpdate(true));
    EXPECT_FALSE(stored.contains(LocalStore::autoUpdate));
}

TEST_F(LocalFlagsTest, SetThemeWithTheCurrentChoiceWritesAndSendsNothing) {
    QStringList sent;
    QObject::connect(&flags(), &LocalFlagsArea::themeChosen, &state, [&](const QString& name) { sent.append(name); });
    int notices = 0;
    QObject::connect(&state, &AppState::changed, &state, [&] { ++notices; });

    run(flags().setTheme(ThemeChoice::dark));   // dark is the choice until told otherwise
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_FALSE(stored.contains(LocalStore::appearanceTheme));
    EXPECT_EQ(notices, 0);

    // A real change emits the theme's name once and gives one change notice. The stored value is
    // waited for, since the write may end after setTheme does.
    run(flags().setTheme(ThemeChoice::light));
    EXPECT_EQ(sent, QStringList{"light"});
    EXPECT_TRUE(test::waitUntil([&] { return stored.value(LocalStore::appearanceTheme) == u"light"; }));
    EXPECT_EQ(state.themeChoice(), ThemeChoice::light);
    EXPECT_EQ(notices, 1);
}

// An empty minimum requires no update, and a latest version that is not above the running one
// counts as current.
TEST_F(LocalFlagsTest, TheSeedReleaseIsCurrentAndBlocksNothing) {
    run(flags().loadRelease());
    ASSERT_TRUE(state.release());
    EXPECT_EQ(state.release()->latest, "1.12.73");
    EXPECT_EQ(state.release()->minimum, "");
    EXPECT_FALSE(state.updateRequired());
    EXPECT_FALSE(flags().updateAvailable());
    EXPECT_EQ(run(flags().checkForUpdate()), UpdateCheck::current);
}

// An update is required only when the minimum is above the running version, and available only
// when the latest is. With 1.12.73 running, a minimum of 1.12.74 requires one and 1.12.73 does
// not. An empty latest version is reported as unpublished, although the release record itself is
// still kept.
TEST_F(LocalFlagsTest, APublishedReleaseIsJudgedAgainstTheRunningVersion) {
    struct Case {
        const char* name;
        QString minimum;
        QString latest;
        bool required;
        bool available;
        UpdateCheck check;
    };
    const Case cases[] = {
        {"minimum above", patchFrom(1), patchFrom(1), true, true, UpdateCheck::available},
        {"minimum equal", AppVersion::current(), AppVersion::current(), false, false, UpdateCheck::current},
        {"minimum empty, latest newer", "", patchFrom(1), false, true, UpdateCheck::available},
        {"latest older", patchFrom(-1), patchFrom(-1), false, false, UpdateCheck::current},
        {"latest empty", "", "", false, false, UpdateCheck::unpublished},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        publish(QJsonObject{{"min_version", c.minimum}, {"latest_version", c.latest}, {"url", "https://www.orvane.example/d/setup.exe"},
                            {"sha256", "ab12"}, {"size", 1234}});
        // Each row needs its own state because a required update stays required; the first row
        // would otherwise decide the others.
        RozorOdiveApi own;
        AppState fresh(own);
        run(fresh.flags().loadRelease());
        EXPECT_EQ(fresh.updateRequired(), c.required);
        EXPECT_EQ(fresh.flags().updateAvailable(), c.available);
        ASSERT_TRUE(fresh.release());
        EXPECT_EQ(fresh.release()->url, "https://www.orvane.example/d/setup.exe");
        EXPECT_EQ(fresh.release()->size, 1234);
        EXPECT_EQ(run(fresh.flags().checkForUpdate()), c.check);
        EXPECT_EQ(fresh.flags().lastUpdateCheck(), c.check);
        EXPECT_FALSE(fresh.flags().checkingForUpdate());
    }
}

// The second release drops the minimum, yet the requirement holds for the life of this state.
TEST_F(LocalFlagsTest, UpdateRequiredStaysOnceSet) {
    publish(QJsonObject{{"min_version", patchFrom(1)}, {"latest_version", patchFrom(1)}});
    run(flags().loadRelease());
    ASSERT_TRUE(state.updateRequired());
    publish(QJsonObject{{"min_version", ""}, {"latest_version", "1.12.73"}});
    run(flags().loadRelease());
    EXPECT_TRUE(state.updateRequired());
}

TEST_F(LocalFlagsTest, AManualCheckTellsUnpublishedFromUnreachableAndKeepsTheRelease) {
    run(flags().loadRelease());
    // A copy, to compare with after the checks that must leave the release alone.
    const auto known = state.release();
    publish(QJsonValue::Null);
    EXPECT_EQ(run(flags().checkForUpdate()), UpdateCheck::unpublished);
    EXPECT_EQ(flags().lastUpdateCheck(), UpdateCheck::unpublished);
    EXPECT_EQ(state.release(), known);

    // A port nothing listens on: the network fails.
    QTcpServer closed;
    // Listening for a moment makes the system pick a free port; closing again leaves a number
    // where connections are refused.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    ApiConfig::setBaseUrlOverride(QStringLiteral("http://127.0.0.1:%1").arg(port));
    EXPECT_EQ(run(flags().checkForUpdate()), UpdateCheck::unreachable);
    EXPECT_EQ(flags().lastUpdateCheck(), UpdateCheck::unreachable);
    EXPECT_FALSE(flags().checkingForUpdate());
    run(flags().loadRelease());   // a quiet check without network changes nothing
    EXPECT_EQ(state.release(), known);
}

TEST_F(LocalFlagsTest, ReleaseChecksRepeatEverySixHoursUntilDisposed) {
    flags().startReleaseChecks();
    // startReleaseChecks returns without waiting for its first check, so the test waits for the
    // release to arrive.
    ASSERT_TRUE(test::waitUntil([&] { return state.release().has_value(); }));
    EXPECT_EQ(releaseRequests(), 1);
    // One full interval brings exactly one more request, from 1 to 2.
    clock.advance(LocalFlagsArea::releaseInterval);
    ASSERT_TRUE(test::waitUntil([&] { return releaseRequests() == 2; }));
    state.dispose();
    clock.advance(LocalFlagsArea::releaseInterval);
    EXPECT_EQ(releaseRequests(), 2);   // no timer left to start a check
    flags().startReleaseChecks();      // a disposed state starts nothing, not even a timer
    clock.advance(LocalFlagsArea::releaseInterval);
    EXPECT_EQ(releaseRequests(), 2);
}

TEST_F(LocalFlagsTest, ANewerReleaseIsDownloadedOnceWhileAutomaticUpdatesAreOn) {
    publish(QJsonObject{{"min_version", ""}, {"latest_version", patchFrom(1)}, {"url", "https://www.orvane.example/setup.exe"}});
    QList<AppRelease> downloads;
    bool fail = false;
    // Stands for the rule of what can be installed here: an address ending in .exe.
    const auto canInstall = [](const QString& url) { return url.endsWith(u".exe"); };
    // Captures by reference, so each call is recorded in `downloads` and flipping `fail` changes
    // the outcome of later calls without setting a new updater.
    flags().setSelfUpdater({canInstall, [&](AppRelease release) -> QCoro::Task<> {
                                downloads.append(release);
                                if (fail) throw std::runtime_error("disk full");
                                co_return;
                            }});
    run(flags().loadUpdateFlags());
    run(flags().checkForUpdate());
    EXPECT_TRUE(downloads.isEmpty());   // a manual check never downloads

    fail = true;
    // The failure does not reach the caller. The attempt is counted, no version is kept, and the
    // downloading mark is cleared so that a later check can try again.
    run(flags().fetchUpdateQuietly());
    EXPECT_EQ(downloads.size(), 1);
    EXPECT_FALSE(flags().downloadedUpdateVersion());
    EXPECT_FALSE(flags().updateDownloading());

    // Even a failure that is no exception class leaves the guard free for the next check.
    flags().setSelfUpdater({canInstall, [&](AppRelease release) -> QCoro::Task<> {
                                downloads.append(release);
                                if (fail) throw 42;
                                co_return;
                            }});
    run(flags().fetchUpdateQuietly());
    EXPECT_EQ(downloads.size(), 2);
    EXPECT_FALSE(flags().updateDownloading());

    fail = false;
    // The third attempt succeeds, and its version is kept as the downloaded one.
    run(flags().fetchUpdateQuietly());
    EXPECT_EQ(flags().downloadedUpdateVersion(), patchFrom(1));
    run(flags().fetchUpdateQuietly());   // already kept: no second download
    EXPECT_EQ(downloads.size(), 3);

    run(flags().setAutoUpdate(false));
    // This version differs from the kept one, so the missing download below is due to the
    // switched-off setting and not to the version being there already.
    publish(QJsonObject{{"min_version", ""}, {"latest_version", patchFrom(2)}, {"url", "https://www.orvane.example/setup.exe"}});
    run(flags().checkForUpdate());
    run(flags().fetchUpdateQuietly());
    EXPECT_EQ(downloads.size(), 3);      // automatic updates are off
    run(flags().setAutoUpdate(true));    // turning them on fetches in the background
    ASSERT_TRUE(test::waitUntil([&] { return downloads.size() == 4; }));
    EXPECT_EQ(downloads.last().latest, patchFrom(2));
}
