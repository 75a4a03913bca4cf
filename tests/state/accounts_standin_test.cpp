#include "state_fixture.h"

#include "auth/account_vault.h"
#include "auth/secure_token_store.h"
#include "storage/file_key_value_store.h"
#include "util/named_channel.h"

#include "support/fake_realtime_channel.h"
#include "support/standin_fixture.h"
#include "support/temp_app_data.h"

#include <QHash>
#include <QJsonArray>
#include <QPointer>
#include <QVariantMap>
#include <qcoro/qcorotimer.h>

using namespace test;

namespace {

const QString demo = QStringLiteral("demo@orvane.example");
const QString other = QStringLiteral("other@orvane.example");
const QString password = QStringLiteral("demo-password");

// A main window's state signed in to the stand-in, with its tokens on disk, a fake realtime
// channel and the host's store answered from memory; both clocks read the same time.
class AccountsStandin : public StandinTest {
protected:
    // The address, the clock and the host's store are put in place before the state is built, so
    // that nothing it does from then on meets other ones.
    void SetUp() override {
        StandinTest::SetUp();
        ApiConfig::setBaseUrlOverride(standin().url().toString());
        // Advancing by 0 ms is asked for the sake of the reply, whose "now" sets the test clock.
        const QJsonObject at = standin().control(QStringLiteral("advance"), QJsonObject{{"ms", 0}});
        clock.setNow(QDateTime::fromString(at["now"].toString(), Qt::ISODateWithMs));
        NamedChannels::setHostHandler(NamedChannels::secureStore,
                                      [this](const QString& method, const QVariant& arguments) -> QCoro::Task<ChannelReply> {
                                          const QVariantMap map = arguments.toMap();
                                          const QString key = map.value("key").toString();
                                          // A key that is not there answers with an invalid
                                          // QVariant, not an empty string, so "nothing stored" and
                                          // "stored as empty" stay different replies.
                                          if (method == "read") co_return ChannelReply::of(stored.contains(key) ? QVariant(stored.value(key)) : QVariant());
                                          if (method == "write") {
                                              // Written later, as a real store would: callers go on meanwhile.
                                              co_await QCoro::sleepFor(std::chrono::milliseconds(0));
                                              stored.insert(key, map.value("value").toString());
                                          }
                                          if (method == "delete") stored.remove(key);
                                          co_return ChannelReply::of({});
                                      });
        state = std::make_unique<TestState>(api);
        state->makeRealtimeChannel = [this](RealtimeChannel::Handlers handlers) {
            auto channel = std::make_unique<FakeRealtimeChannel>(std::move(handlers));
            // The caller takes ownership of the channel; the test keeps only a watching pointer to
            // it.
            channels.append(channel.get());
            return channel;
        };
        state->toHome = [this](const QString& message) { homes.append(message); };
        state->toLogin = [this] { ++logins; };
    }
    // The state goes first, while the host handler still answers. The handler captures this
    // fixture but is registered outside it, so it has to be taken out before the fixture's members
    // go.
    void TearDown() override {
        state.reset();
        NamedChannels::setHostHandler(NamedChannels::secureStore, {});
        ApiConfig::setBaseUrlOverride({});
    }

    void signIn(const QString& email) {
        // signIn returns something only when a second step is wanted, as in the two-factor test
        // below; an empty result means the first step was enough.
        ASSERT_FALSE(run(state->signIn(email, password)));
        ASSERT_TRUE(state->accountLoaded());
    }
    // "other" signed in first and parked by adding "demo", which is now active.
    void demoWithOtherParked() {
        signIn(other);
        // Parks "other" and leaves the state signed out, which is what lets the second signIn
        // start afresh.
        ASSERT_TRUE(run(state->beginAddAccount()));
        signIn(demo);
        ASSERT_EQ(state->accountId(), QStringLiteral("acc_demo"));
        ASSERT_EQ(state->parkedAccounts().size(), 1);
        // The sign-in's own tending run has ended.
        run(state->tendOthers());
    }
    // Returns the authorization header of each logged request that matches exactly, in the log's
    // order. A match without that header adds an empty string, so the size of the list is still
    // the number of requests.
    static QStringList bearersOf(const QString& method, const QString& path) {
        QStringList found;
        for (const QJsonValue& entry : standin().requests()) {
            const QJsonObject request = entry.toObject();
            if (request["method"].toString() == method && request["path"].toString() == path) {
                found.append(request["headers"].toObject()["authorization"].toString());
            }
        }
        return found;
    }

    // Declared before api, so it is there when the token store is built and is destroyed after it.
    TempAppData appData;
    TestClock clock;
    QHash<QString, QString> stored;
    RozorOdiveApi api{std::make_unique<SecureTokenStore>(std::make_unique<FileKeyValueStore>())};
    // Held by pointer so that SetUp can build it late and a test can destroy it in the middle of
    // an operation.
    std::unique_ptr<TestState> state;
    // Channels in the order they were made, one for each time the state asked. An entry turns null
    // once its channel is destroyed.
    QList<QPointer<FakeRealtimeChannel>> channels;
    QStringList homes;
    int logins = 0;
};

TEST_F(AccountsStandin, TheNextSignInStartsWithoutTheIdentityOfTheOneWhoLeft) {
    signIn(demo);
    run(state->signOutApp());
    // The next account's record does not arrive: nothing of the one before may stand in for it.
    standin().script("GET", "/v1/account", QJsonArray{QJsonObject{{"status", 500}, {"body", QJsonObject{{"error", QJsonObject{{"code", "internal"}}}}}}});
    // The 500 fails only the reading of the account: the sign-in itself stands, so the state ends
    // up signed in with no identity at all.
    ASSERT_FALSE(run(state->signIn(other, password)));
    ASSERT_TRUE(state->signedIn());
    EXPECT_TRUE(state->firstLoadFailed());
    EXPECT_FALSE(state->accountId());
    EXPECT_EQ(state->accountName(), QString());
    EXPECT_EQ(state->accountEmail(), QString());
    // Its pair carries no account yet, so it cannot be parked, least of all as the last one.
    EXPECT_FALSE(run(state->beginAddAccount()));
    // The refusal must also have left nothing behind in the vault.
    EXPECT_TRUE(run(state->vault().list()).isEmpty());
    EXPECT_TRUE(state->signedIn());
}

TEST_F(AccountsStandin, ParkingNamesTheAccountThePairBelongsTo) {
    signIn(demo);
    // The pair may learn its account id only after signIn has returned. Without this wait the test
    // could try to park a pair that names nobody.
    ASSERT_TRUE(waitUntil([&] { return api.authTokens()->accountId == QStringLiteral("acc_demo"); }));
    // Makes the state's id disagree with the pair's. The vault entry and addingFromAccountId must
    // both follow the pair, or tokens would be filed under the wrong account.
    state->accountId_ = QStringLiteral("acc_stale");
    ASSERT_TRUE(run(state->beginAddAccount()));
    const auto vault = run(state->vault().list());
    ASSERT_EQ(vault.size(), 1);
    EXPECT_EQ(vault[0].id, "acc_demo");
    EXPECT_EQ(state->addingFromAccountId(), QStringLiteral("acc_demo"));
}

TEST_F(AccountsStandin, AnEndedSessionShowsNoMoneyOrSecurityOfItsAccount) {
    const QJsonObject visa{{"id", "pm_1"}, {"brand", "VISA"}, {"last4", "4242"}};
    standin().script("GET", "/v1/billing/payment-methods",
                     QJsonArray{QJsonObject{{"status", 200}, {"body", QJsonObject{{"payment_methods", QJsonArray{visa}}}}}});
    // This account wants a second factor, so signIn hands back a challenge and the session starts
    // with verifyTwoFactor.
    const auto second = run(state->signIn(QStringLiteral("twofactor@orvane.example"), password));
    ASSERT_TRUE(second);
    run(state->verifyTwoFactor(second->challenge(), QStringLiteral("123456")));
    // These asserts show that there is something to clear; without them the checks after the
    // sign-out could pass on values that were never set.
    ASSERT_TRUE(state->twoFactorEnabled());
    ASSERT_TRUE(state->emailTwoFactorEnabled());
    ASSERT_EQ(state->cardLabel(), QStringLiteral("VISA ·· 4242"));
    run(state->signOutApp());
    EXPECT_FALSE(state->twoFactorEnabled());
    EXPECT_FALSE(state->emailTwoFactorEnabled());
    EXPECT_EQ(state->passkeyCount(), 0);
    EXPECT_EQ(state->cardLabel(), QString());
}

TEST_F(AccountsStandin, SigningOutClearsTheStoredTokensEvenWhenTheStateGoesMeanwhile) {
    signIn(demo);
    ASSERT_TRUE(run(api.tokenStore().read()));
    ASSERT_EQ(channels.size(), 1);
    // Keeps the sign-out waiting at the end of its channel, so the state can be destroyed
    // underneath it.
    channels[0]->holdDispose = true;
    auto signingOut = state->signOutApp();
    drainEvents();
    ASSERT_FALSE(signingOut.isReady());   // held while the channel ends
    state.reset();
    // The test counts on the held channel outliving the state; letting it finish is what lets the
    // sign-out go on.
    channels[0]->finishDispose();
    run(std::move(signingOut));
    // Both copies must be gone, the one in memory and the one on disk, though the state that began
    // the sign-out no longer exists.
    EXPECT_FALSE(api.authTokens());
    EXPECT_FALSE(run(api.tokenStore().read()));
}

TEST_F(AccountsStandin, ALostSessionEndsAtOnceAndHandsOverOnlyOnce) {
    demoWithOtherParked();
    const quint64 epoch = state->sessionEpoch();
    const QJsonObject visa{{"id", "pm_1"}, {"brand", "VISA"}, {"last4", "4242"}};
    // The scripted card belongs to the account that takes over; its label later marks the end of
    // that account's first load.
    standin().script("GET", "/v1/billing/payment-methods",
                     QJsonArray{QJsonObject{{"status", 200}, {"body", QJsonObject{{"payment_methods", QJsonArray{visa}}}}}});
    // The client ends the session itself, then reports it both ways, one right after the other.
    run(api.signOut());
    emit api.signedOut();
    EXPECT_GT(state->sessionEpoch(), epoch);   // before any wait of the ending
    // The second report arrives while the first is being handled. It must not start another
    // hand-over, which would show as a second entry in homes.
    emit api.sessionReplaced();
    ASSERT_TRUE(waitUntil([&] { return state->signedIn() && state->accountId() == QStringLiteral("acc_other"); }, std::chrono::seconds(5)));
    ASSERT_TRUE(waitUntil([&] { return state->cardLabel() == QStringLiteral("VISA ·· 4242"); }));   // its first load ended
    EXPECT_EQ(homes, (QStringList{QStringLiteral("Signed out of Demo User. Now Other Account")}));
    // With a parked account to go on with, the login screen is never asked for.
    EXPECT_EQ(logins, 0);
    // "other" left the vault to become active, and demo's lost session was not parked in its
    // place.
    EXPECT_TRUE(run(state->vault().list()).isEmpty());
}

TEST_F(AccountsStandin, ATendingRunQueuedDuringASwitchWaitsForIt) {
    demoWithOtherParked();
    // As the stand-in logs it: the last six characters.
    const QString otherBearer = QStringLiteral("Bearer …") + run(state->vault().list())[0].tokens.accessToken.right(6);
    // Counted beforehand because "other" was active earlier and may already have asked with this
    // same bearer; only the difference belongs to the switch.
    const int before = bearersOf("GET", "/v1/account").count(otherBearer);
    const QPointer<FakeRealtimeChannel> channel = channels.last();   // demo's session
    ASSERT_TRUE(channel);
    channel->holdDispose = true;
    auto switching = state->switchAccount(QStringLiteral("acc_other"));
    drainEvents();
    ASSERT_FALSE(switching.isReady());   // demo is parked; the switch is held in ending its session
    // Queued while "other" is moving from the vault to the active session. A run that did not wait
    // could use its pair from a second client at the same time.
    auto tending = state->tendOthers(true);
    drainEvents();
    channel->finishDispose();
    run(std::move(switching));
    run(std::move(tending));
    EXPECT_EQ(homes.last(), "Switched to Other Account");
    ASSERT_TRUE(waitUntil([&] { return state->accountLoaded(); }));
    // Only the active session asked with the pair it was switched to; the run tended demo.
    EXPECT_EQ(bearersOf("GET", "/v1/account").count(otherBearer) - before, 1);
    const auto vault = run(state->vault().list());
    ASSERT_EQ(vault.size(), 1);
    EXPECT_EQ(vault[0].id, "acc_demo");
    EXPECT_EQ(vault[0].refreshedAt, clock.now());
}

}  // namespace
