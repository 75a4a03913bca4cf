#include "session_fixture.h"

#include "auth/cross_process_lock.h"
#include "auth/secure_token_store.h"
#include "storage/file_key_value_store.h"

#include "support/temp_app_data.h"
#include "support/test_clock.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QProcess>
#include <QSet>

#include <algorithm>
#include <vector>

using namespace std::chrono_literals;

namespace {

std::unique_ptr<SecureTokenStore> fileStore() {
    return std::make_unique<SecureTokenStore>(std::make_unique<FileKeyValueStore>());
}

// What the peer prints instead of the pair itself.
QByteArray digest(const AuthTokens& tokens) {
    return QCryptographicHash::hash((tokens.accessToken + u'\n' + tokens.refreshToken).toUtf8(), QCryptographicHash::Sha256)
        .toHex();
}

// Another process of the same user: tests/api/helpers/token_peer.
class Peer {
public:
    explicit Peer(const QStringList& arguments) {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral(ORVANE_BINARY_DIR "/tests/api/helpers/token_peer"), arguments);
    }
    ~Peer() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.kill();
        process_.waitForFinished();
    }

    // The next line it prints; "" when none comes.
    QByteArray line() {
        const QDeadlineTimer deadline(test::hangGuard);
        while (!process_.canReadLine() && !deadline.hasExpired()) {
            if (!process_.waitForReadyRead(static_cast<int>(deadline.remainingTime())) &&
                process_.state() == QProcess::NotRunning) {
                break;
            }
        }
        return process_.readLine().trimmed();
    }
    // Written through at once: QProcess would otherwise hold it until this process waits on it.
    void say(const QByteArray& line) {
        process_.write(line + '\n');
        process_.waitForBytesWritten();
    }
    void kill() {
        process_.kill();
        process_.waitForFinished();
    }
    // Its exit code once it has ended on its own; -1 otherwise.
    int finish() {
        if (!process_.waitForFinished(static_cast<int>(std::chrono::milliseconds(test::hangGuard).count()))) return -1;
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    }

private:
    QProcess process_;
};

}  // namespace

// Processes of one user sharing the stored session through the app-data folder.
class TokenSharing : public test::SessionTest {
protected:
    test::TempAppData dir;
};

TEST_F(TokenSharing, FourProcessesRefreshingAtOnceMakeOneRefreshRequest) {
    const AuthTokens pair = signIn();
    // An access token the stand-in refuses, so every process needs the refresh.
    test::run(fileStore()->write({QStringLiteral("lapsed-access"), pair.refreshToken, pair.accountId}));

    std::vector<std::unique_ptr<Peer>> peers;
    for (int i = 0; i < 4; ++i) {
        peers.push_back(std::make_unique<Peer>(QStringList{"refresh", dir.path(), standin().url().toString()}));
    }
    for (auto& peer : peers) ASSERT_EQ(peer->line(), "ready");
    for (auto& peer : peers) peer->say("go");

    QSet<QByteArray> ended;
    for (auto& peer : peers) {
        const QByteArray line = peer->line();
        ASSERT_TRUE(line.startsWith("done ")) << line.toStdString();
        ended.insert(line.mid(5));
        EXPECT_EQ(peer->finish(), 0);
    }

    EXPECT_EQ(statusesOf("POST", QStringLiteral("/v1/auth/refresh")), QList<int>{200});
    const auto stored = test::run(fileStore()->read());
    ASSERT_TRUE(stored);
    EXPECT_NE(stored->refreshToken, pair.refreshToken);
    EXPECT_EQ(stored->accountId, QStringLiteral("acc_demo"));
    EXPECT_EQ(ended, QSet<QByteArray>{digest(*stored)});
    QList<int> calls = statusesOf("GET", QStringLiteral("/v1/account"));
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls, (QList<int>{200, 200, 200, 200, 401, 401, 401, 401}));
}

TEST_F(TokenSharing, AProcessWaitsForTheLockAndRunsUnguardedAfterTheBound) {
    TestClock clock;
    Peer holder({"hold", dir.path()});
    ASSERT_EQ(holder.line(), "held");

    auto store = fileStore();
    bool ran = false;
    TokenStore::Action action = [&]() -> QCoro::Task<> {
        ran = true;
        co_return;
    };
    auto guarded = store->guard(action);
    clock.advance(CrossProcessLock::defaultWait - 1ms);
    EXPECT_FALSE(ran);
    clock.advance(1ms);
    EXPECT_TRUE(ran);
    test::run(std::move(guarded));
}

TEST_F(TokenSharing, AKilledHolderDoesNotBlockTheNextProcess) {
    TestClock clock;   // never advanced: the guard must not need to wait
    Peer holder({"hold", dir.path()});
    ASSERT_EQ(holder.line(), "held");
    holder.kill();

    auto store = fileStore();
    bool ran = false;
    TokenStore::Action action = [&]() -> QCoro::Task<> {
        ran = true;
        co_return;
    };
    auto guarded = store->guard(action);
    EXPECT_TRUE(ran);
    test::run(std::move(guarded));
}

TEST_F(TokenSharing, ANewerPairOfTheSameAccountIsTakenWithoutARequest) {
    test::SessionApi first(fileStore());
    test::run(first.adopt(signIn()));
    test::SessionApi second(fileStore());
    ASSERT_TRUE(test::run(second.restoreSession()));
    expireAccessTokens();

    first.account();    // refreshes and stores the new pair
    second.account();   // refused, then takes the stored pair

    EXPECT_EQ(refreshCount(), 1);
    ASSERT_TRUE(second.authTokens());
    EXPECT_EQ(second.authTokens(), first.authTokens());
    EXPECT_EQ(second.generation(), 0u);
}

TEST_F(TokenSharing, AnotherAccountInTheStoreReplacesTheSession) {
    test::SessionApi mine(fileStore());
    test::run(mine.adopt(signIn()));
    test::SessionApi elsewhere(fileStore());
    const AuthTokens other = signIn(QStringLiteral("other@orvane.example"));
    test::run(elsewhere.adopt(other));
    int replaced = 0;
    int signedOut = 0;
    QObject::connect(&mine, &RozorOdiveApi::sessionReplaced, &mine, [&] { ++replaced; });
    QObject::connect(&mine, &RozorOdiveApi::signedOut, &mine, [&] { ++signedOut; });
    expireAccessTokens();

    const auto error = failure(mine.request("GET", QStringLiteral("/v1/account")));

    ASSERT_TRUE(error);
    EXPECT_EQ(error->status(), 401);
    EXPECT_EQ(replaced, 1);
    EXPECT_EQ(signedOut, 0);
    EXPECT_EQ(mine.generation(), 1u);
    EXPECT_FALSE(mine.authTokens());
    EXPECT_EQ(refreshCount(), 0);
    EXPECT_EQ(test::run(fileStore()->read()), other);
}
