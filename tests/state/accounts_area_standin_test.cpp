#include "state_fixture.h"
#include "support/memory_secure_store.h"

#include "auth/account_vault.h"
#include "auth/secure_token_store.h"
#include "storage/file_key_value_store.h"
#include "state/support_area.h"
#include "state/wallet_area.h"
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
    void SetUp() override {
        StandinTest::SetUp();
        ApiConfig::setBaseUrlOverride(standin().url().toString());
        const QJsonObject at = standin().control(QStringLiteral("advance"), QJsonObject{{"ms", 0}});
        clock.setNow(QDateTime::fromString(at["now"].toString(), Qt::ISODateWithMs));
        test::answerSecureStoreFrom(stored, true);
        state = std::make_unique<AppState>(api);
        // The state owns the channel; the list keeps a QPointer, which turns null once the channel
        // is destroyed, so a test can steer it and check that it is still there.
        state->setRealtimeChannelMaker([this](RealtimeChannel::Handlers handlers) {
            auto channel = std::make_unique<FakeRealtimeChannel>(std::move(handlers));
            channels.append(channel.get());
            return channel;
        });
        QObject::connect(state.get(), &AppState::homeWanted, [this](const HomeReason& why) { homes.append(why); });
        QObject::connect(state.get(), &AppState::loginWanted, [this](LoginReason) { ++logins; });
    }
    // The state is destroyed first, while the store handler and base URL it works with are still
    // set. Those two are shared by the whole process and must be cleared for the next test.
    void TearDown() override {
        state.reset();
        NamedChannels::setHostHandler(NamedChannels::secureStore, {});
        ApiConfig::setBaseUrlOverride({});
    }

    void signIn(const QString& email) {
        ASSERT_FALSE(run(state->signInArea().signIn(email, password)));
        ASSERT_TRUE(state->accounts().accountLoaded());
    }
    // "other" signed in first and parked by adding "demo", which is now active.
    void demoWithOtherParked() {
        signIn(other);
        // Adding moves other's pair to the vault and leaves the state signed out, which makes room
        // for the second sign-in.
        ASSERT_TRUE(run(state->accounts().beginAddAccount()));
        signIn(demo);
        ASSERT_EQ(state->accounts().accountId(), QStringLiteral("acc_demo"));
        ASSERT_EQ(state->accounts().parkedAccounts().size(), 1);
        // The sign-in's own tending run has ended.
        run(state->accounts().tendOthers());
    }
    static QStringList bearersOf(const QString& method, const QString& path) {
        QStringList found;
        for (const QJsonObject& request : standin().sent(method, path))
            found.append(request["headers"].toObject()["authorization"].toString());
        return found;
    }

    // Declared first and so destroyed last, after the client with its file store.
    TempAppData appData;
    TestClock clock;
    QHash<QString, QString> stored;
    LoopTurnAtEnd loopTurn;   // after the state and its client are gone
    RozorOdiveApi api{std::make_unique<SecureTokenStore>(std::make_unique<FileKeyValueStore>())};
    std::unique_ptr<AppState> state;
    QList<QPointer<FakeRealtimeChannel>> channels;
    QList<HomeReason> homes;
    int logins = 0;
};

TEST_F(AccountsStandin, TheNextSignInStartsWithoutTheIdentityOfTheOneWhoLeft) {
    signIn(demo);
    run(state->signOutApp());
    // The next account's record does not arrive: nothing of the one before may stand in for it.
    standin().script("GET", "/v1/account", QJsonArray{QJsonObject{{"status", 500}, {"body", QJsonObject{{"error", QJsonObject{{"code", "internal"}}}}}}});
    // Only the record's request fails, so the sign-in itself succeeds and the state ends up signed
    // in with its first load failed.
    ASSERT_FALSE(run(state->signInArea().signIn(other, password)));
    ASSERT_TRUE(state->signedIn());
    EXPECT_TRUE(state->firstLoadFailed());
    // If the id of the last session were kept, other's tokens could be parked as demo's.
    EXPECT_FALSE(state->accounts().accountId());
    EXPECT_EQ(state->accounts().accountName(), QString());
    EXPECT_EQ(state->accounts().accountEmail(), QString());
    // Its pair carries no account yet, so it cannot be parked, least of all as the last one.
    EXPECT_FALSE(run(state->accounts().beginAddAccount()));
    EXPECT_TRUE(run(state->vault().list()).isEmpty());
    EXPECT_TRUE(state->signedIn());
}

TEST_F(AccountsStandin, AnEndedSessionShowsNoMoneyOrSecurityOfItsAccount) {
    const QJsonObject visa{{"id", "pm_1"}, {"brand", "VISA"}, {"last4", "4242"}};
    standin().script("GET", "/v1/billing/payment-methods",
                     QJsonArray{QJsonObject{{"status", 200}, {"body", QJsonObject{{"payment_methods", QJsonArray{visa}}}}}});
    const auto second = run(state->signInArea().signIn(QStringLiteral("twofactor@orvane.example"), password));
    ASSERT_TRUE(second);
    // The first step yields only a challenge; passing it back with the code completes the sign-in,
    // and the values asserted below are filled in by the time the task ends.
    run(state->signInArea().verifyTwoFactor(second->challenge(), QStringLiteral("123456")));
    ASSERT_TRUE(state->accounts().twoFactorEnabled());
    ASSERT_TRUE(state->accounts().emailTwoFactorEnabled());
    ASSERT_EQ(state->accounts().cardLabel(), QStringLiteral("VISA ·· 4242"));
    // Both factors and the card were seen set above, so finding them empty afterwards means that
    // the end of the session cleared them.
    run(state->signOutApp());
    EXPECT_FALSE(state->accounts().twoFactorEnabled());
    EXPECT_FALSE(state->accounts().emailTwoFactorEnabled());
    EXPECT_EQ(state->accounts().passkeyCount(), 0);
    EXPECT_EQ(state->accounts().cardLabel(), QString());
}

TEST_F(AccountsStandin, SigningOutClearsTheStoredTokensEvenWhenTheStateGoesMeanwhile) {
    signIn(demo);
    ASSERT_TRUE(run(api.tokenStore().read()));
    ASSERT_EQ(channels.size(), 1);
    // Holding the channel's end stops the sign-out at a known point, with its task unfinished.
    channels[0]->holdDispose = true;
    auto signingOut = state->signOutApp();
    drainEvents();
    ASSERT_FALSE(signingOut.isReady());   // held while the channel ends
    // From here the sign-out has to finish without the state, and still clear both the tokens the
    // client holds and the pair on disk.
    state.reset();
    channels[0]->finishDispose();
    run(std::move(signingOut));
    EXPECT_FALSE(api.authTokens());
    EXPECT_FALSE(run(api.tokenStore().read()));
}

TEST_F(AccountsStandin, SwitchingAccountLeavesNothingOfTheWalletBehind) {
    demoWithOtherParked();
    run(state->wallet().loadWallet());
    run(state->wallet().loadWalletActivity());
    run(state->wallet().loadPaymentMethods());
    // Turns canAddMoney to false for demo alone, the opposite of what other should show, so a
    // value carried over the switch would be noticed.
    standin().control("wallet", QJsonObject{{"account", demo}, {"card_payments_enabled", false}});
    run(state->wallet().loadWallet());
    ASSERT_TRUE(state->wallet().savedCards());
    ASSERT_FALSE(state->wallet().canAddMoney());
    run(state->accounts().switchAccount(QStringLiteral("acc_other")));
    ASSERT_TRUE(waitUntil([&] { return state->accounts().accountLoaded(); }));
    drainEvents();
    EXPECT_TRUE(state->wallet().canAddMoney());
    EXPECT_TRUE(state->wallet().walletAvailable());
    for (const ApiPaymentMethod& card : state->wallet().savedCards().value_or(QList<ApiPaymentMethod>()))
        EXPECT_FALSE(card.id().startsWith(u"pm_demo"));
    for (const WalletEntry& entry : state->wallet().walletEntries().value_or(QList<WalletEntry>()))
        EXPECT_NE(entry.paymentMethodId, "pm_demo_visa");
}

TEST_F(AccountsStandin, ALostSessionEndsAtOnceAndHandsOverOnlyOnce) {
    demoWithOtherParked();
    const quint64 epoch = state->sessionEpoch();
    const QJsonObject visa{{"id", "pm_1"}, {"brand", "VISA"}, {"last4", "4242"}};
    standin().script("GET", "/v1/billing/payment-methods",
                     QJsonArray{QJsonObject{{"status", 200}, {"body", QJsonObject{{"payment_methods", QJsonArray{visa}}}}}});
    // The client ends the session itself, then reports it both ways, one right after the other.
    run(api.signOut());
    // No event loop turn separates this signal from the check below, so the epoch has to rise
    // inside the slot itself.
    emit api.signedOut();
    EXPECT_GT(state->sessionEpoch(), epoch);   // before any wait of the ending
    emit api.sessionReplaced();
    ASSERT_TRUE(waitUntil([&] { return state->signedIn() && state->accounts().accountId() == QStringLiteral("acc_other"); }, std::chrono::seconds(5)));
    ASSERT_TRUE(waitUntil([&] { return state->accounts().cardLabel() == QStringLiteral("VISA ·· 4242"); }));   // its first load ended
    // Comparing the whole list catches a second hand-over: the later signal would add another
    // entry or, with nobody left to take over, ask for the login.
    EXPECT_EQ(homes, (QList<HomeReason>{{.kind = HomeReason::Kind::signedOutNext, .label = QStringLiteral("Other Account"),
                                          .previousName = QStringLiteral("Demo User")}}));
    EXPECT_EQ(logins, 0);
    // Other has left the vault to become active, and demo's ended pair is not parked in its place.
    EXPECT_TRUE(run(state->vault().list()).isEmpty());
}

TEST_F(AccountsStandin, ATendingRunQueuedDuringASwitchWaitsForIt) {
    demoWithOtherParked();
    // As the stand-in logs it: the last six characters.
    const QString otherBearer = QStringLiteral("Bearer …") + run(state->vault().list())[0].tokens.accessToken.right(6);
    // Requests made with this token before the switch are subtracted later.
    const int before = bearersOf("GET", "/v1/account").count(otherBearer);
    const QPointer<FakeRealtimeChannel> channel = channels.last();   // demo's session
    ASSERT_TRUE(channel);
    channel->holdDispose = true;
    auto switching = state->accounts().switchAccount(QStringLiteral("acc_other"));
    drainEvents();
    ASSERT_FALSE(switching.isReady());   // demo is parked; the switch is held in ending its session
    // Started at once, this run could tend other with the very pair the switch is making active,
    // and other's record would be asked for twice.
    auto tending = state->accounts().tendOthers(true);
    drainEvents();
    channel->finishDispose();
    run(std::move(switching));
    run(std::move(tending));
    EXPECT_EQ(homes.last(), (HomeReason{.kind = HomeReason::Kind::switched, .label = QStringLiteral("Other Account"), .previousName = {}}));
    ASSERT_TRUE(waitUntil([&] { return state->accounts().accountLoaded(); }));
    // Only the active session asked with the pair it was switched to; the run tended demo.
    EXPECT_EQ(bearersOf("GET", "/v1/account").count(otherBearer) - before, 1);
    const auto vault = run(state->vault().list());
    // One entry only: demo was parked by the switch, and other left the vault as it became active.
    ASSERT_EQ(vault.size(), 1);
    EXPECT_EQ(vault[0].id, "acc_demo");
    EXPECT_EQ(vault[0].refreshedAt, clock.now());
}

TEST_F(AccountsStandin, SwitchingAccountEmptiesTheSupportListAndLateAnswersStayOut) {
    demoWithOtherParked();
    // The same area object serves both accounts, so this reference stays good across the switch.
    SupportArea& support = state->support();
    run(support.loadSupportTickets());
    ASSERT_EQ(support.supportTickets().size(), 7);
    const auto held = [](QJsonObject ticket, QJsonArray messages = {}) {
        QJsonObject body{{"ticket", ticket}};
        if (!messages.isEmpty()) body.insert("messages", messages);
        return QJsonArray{QJsonObject{{"status", 200}, {"hold_ms", 1000}, {"body", body}}};
    };
    // Demo's answers arrive only after the switch to other.
    standin().script("GET", "/v1/support/tickets/tk-701",
                     held({{"id", "tk-701"}, {"subject", "Screen"}, {"status", "waiting_user"}, {"unread", true}},
                          QJsonArray{QJsonObject{{"id", "m1"}, {"author", "staff"}, {"body", "Hi"}}}));
    standin().script("POST", "/v1/support/tickets/tk-703/solve",
                     held({{"id", "tk-703"}, {"subject", "Stream"}, {"status", "solved"}}));
    const auto logged = [](const char* method, const char* path) {
        return standin().sentCount(QString::fromLatin1(method), QString::fromLatin1(path));

    };
    auto thread = support.supportThread(QStringLiteral("tk-701"));
    auto solve = support.solveSupportTicket(QStringLiteral("tk-703"));
    ASSERT_TRUE(waitUntil([&] {
        return logged("GET", "/v1/support/tickets/tk-701") == 1 && logged("POST", "/v1/support/tickets/tk-703/solve") == 1;
    }));

    run(state->accounts().switchAccount(QStringLiteral("acc_other")));
    ASSERT_TRUE(waitUntil([&] { return state->accounts().accountLoaded() && support.supportTicketsLoaded(); }));
    const auto idsOf = [](const QList<SupportTicket>& tickets) {
        QStringList ids;
        for (const SupportTicket& ticket : tickets) ids << ticket.id;
        return ids;
    };
    // Taken before the held answers are released, as the list they must leave unchanged.
    const QStringList others = idsOf(support.supportTickets());
    EXPECT_FALSE(others.contains(QStringLiteral("tk-701")));

    standin().advance(std::chrono::milliseconds(1000));
    // The callers still hear their answers; other's list keeps none of them.
    const auto [ticket, messages] = run(std::move(thread));
    EXPECT_EQ(ticket.id, QStringLiteral("tk-701"));
    EXPECT_EQ(messages.size(), 1);
    EXPECT_EQ(run(std::move(solve)).status, SupportStatus::solved);
    drainEvents();
    EXPECT_EQ(idsOf(support.supportTickets()), others);
    // The late ticket tk-701 says it is unread, so a count of 0 shows that it did not reach
    // other's counter.
    EXPECT_EQ(support.supportUnreadCount(), 0);
    // Nor is demo's conversation marked read from other's session.
    EXPECT_EQ(logged("POST", "/v1/support/tickets/tk-701/read"), 0);
}

}  // namespace
