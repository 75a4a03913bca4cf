/*
 * Covers the rules for holding several accounts: how many fit, and how switching, adding,
 * cancelling, signing out and removing move a token pair between the active client and the vault.
 * A scripted server answers for whichever account's bearer it is sent, so names and logout
 * requests show which client did the asking. Some tests put accounts into the vault or set the
 * state's fields directly, then run one operation and compare the state, the vault and the
 * recorded requests. The last ones cover the stored account cards and a push for an account that
 * is not parked.
 */
#include "session_fixture.h"

#include "storage/local_store.h"

#include <QJsonDocument>

using namespace std::chrono_literals;
using namespace test;

namespace {

class AccountsTest : public SessionStateTest {
protected:
    AccountsTest() {
        // Each parked client asks for its own record; answer by the bearer it sends.
        server.setHandler("/v1/account", [](const RecordedRequest& request) {
            // Skips the seven characters of "Bearer ". A parked pair's "at-acc_b" then yields the
            // id acc_b and the name "Name of acc_b"; the active account's "at-a" lacks the prefix
            // and is answered as acc_a, Ann.
            const QByteArray bearer = request.header("authorization").mid(7);
            const QByteArray id = bearer.startsWith("at-acc_") ? bearer.mid(3) : QByteArray("acc_a");
            const QByteArray name = id == "acc_a" ? "Ann" : "Name of " + id;
            return ScriptedResponse::json(200, R"({"id": ")" + id + R"(", "email": ")" + id + R"(@orvane.example", "name": ")" + name + R"("})");
        });
    }

    // Only the latest message is kept, and only in tests that call installHome.
    QString lastHome;
    void installHome() {
        state.toHome = [this](const QString& message) { lastHome = message; };
    }
};

TEST_F(AccountsTest, TheLimitIsFiveAccountsInAll) {
    EXPECT_FALSE(state.canAddAccount());   // signed out
    state.signedIn_ = true;
    // The active account counts too: 3 parked and 1 active make 4, so one more fits, while 4
    // parked and 1 active make the full 5.
    for (int parkedCount : {3, 4}) {
        SCOPED_TRACE(parkedCount);
        state.parkedAccounts_.clear();
        for (int i = 0; i < parkedCount; ++i) state.parkedAccounts_.append(parked(QStringLiteral("acc_%1").arg(i)));
        EXPECT_EQ(state.canAddAccount(), parkedCount == 3);
    }
}

TEST_F(AccountsTest, SwitchingParksTheActiveAccountFirstAndResumesTheOther) {
    run(state.vault().park(parked("acc_b")));
    // The account was parked straight in the vault, so the state has to read its list again to
    // know of it.
    run(state.reloadOthers());
    signInNow();
    installHome();
    // Taken after the sign-in, so that a higher number can only come from what follows.
    const auto epoch = state.sessionEpoch();
    run(state.switchAccount(QStringLiteral("acc_b")));
    // Tending at sign-in fetched B's name, which now labels it.
    EXPECT_EQ(lastHome, "Switched to Name of acc_b");
    EXPECT_EQ(state.accountId(), QStringLiteral("acc_b"));
    EXPECT_GT(state.sessionEpoch(), epoch);
    EXPECT_EQ(api.authTokens()->refreshToken, "rt-acc_b");
    const auto vault = run(state.vault().list());
    ASSERT_FALSE(vault.isEmpty());
    EXPECT_EQ(vault[0].id, "acc_a");
    // A's own pair must be the one stored; parking after the client had taken B's tokens would
    // lose A's session.
    EXPECT_EQ(vault[0].tokens.refreshToken, "rt-a");
    EXPECT_TRUE(std::none_of(vault.cbegin(), vault.cend(), [](const ParkedAccount& a) { return a.id == "acc_b"; }));
    // The first load of B runs.
    EXPECT_TRUE(waitUntil([&] { return state.accountLoaded() && !state.cardLabel().isEmpty(); }));
    EXPECT_EQ(state.accountName(), "Name of acc_b");
}

TEST_F(AccountsTest, SwitchingToTheActiveOrAnUnknownAccountDoesNothing) {
    signInNow();
    // Forgets the requests of the sign-in, so the check at the end speaks for the two switches
    // alone.
    server.clear();
    for (const char* id : {"acc_a", "acc_zz"}) {
        SCOPED_TRACE(id);
        run(state.switchAccount(QString::fromLatin1(id)));
        EXPECT_EQ(state.accountId(), QStringLiteral("acc_a"));
        EXPECT_TRUE(state.signedIn());
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(AccountsTest, AddingParksTheActiveAccountAndCancellingReturnsToIt) {
    signInNow();
    installHome();
    EXPECT_TRUE(run(state.beginAddAccount()));
    EXPECT_FALSE(state.signedIn());
    // The pair has left both memory and the token store; from here the vault holds it.
    EXPECT_FALSE(api.authTokens());
    EXPECT_FALSE(run(api.tokenStore().read()));
    EXPECT_EQ(state.addingFromAccountId(), QStringLiteral("acc_a"));
    EXPECT_EQ(state.accountEmail(), QString());
    EXPECT_EQ(state.cardLabel(), QString());
    ASSERT_EQ(state.parkedAccounts().size(), 1);
    // A logout would end the session on the service, and cancelling could then not return with the
    // parked pair.
    EXPECT_TRUE(requestsOf("/v1/auth/logout").isEmpty());

    run(state.cancelAddAccount());
    EXPECT_EQ(lastHome, "Back to Ann");
    EXPECT_TRUE(state.signedIn());
    EXPECT_EQ(state.accountId(), QStringLiteral("acc_a"));
    EXPECT_FALSE(state.addingFromAccountId());
}

TEST_F(AccountsTest, AddingWithoutAParkablePairChangesNothing) {
    signInNow();
    // Replaces the pair with a session that cannot be parked. Adding has to refuse before it signs
    // anything out, as there would be no way back to this session.
    api.adoptBorrowedSession(QStringLiteral("no-refresh"));
    EXPECT_FALSE(run(state.beginAddAccount()));
    EXPECT_TRUE(state.signedIn());
    EXPECT_TRUE(run(state.vault().list()).isEmpty());
}

TEST_F(AccountsTest, CancellingWithoutAddingDoesNothing) {
    // The state starts signed out and no add was begun, so there is no account to return to and
    // nothing to ask the service.
    run(state.cancelAddAccount());
    EXPECT_FALSE(state.signedIn());
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(AccountsTest, SigningOutHandsOverToTheNextParkedAccount) {
    ParkedAccount b = parked("acc_b");
    b.refreshedAt = clock.now();   // not due, so its label stays the e-mail address
    run(state.vault().park(b));
    run(state.reloadOthers());
    signInNow();
    installHome();
    EXPECT_TRUE(run(state.signOutAndContinue()));
    EXPECT_EQ(lastHome, "Signed out of Ann. Now acc_b@orvane.example");
    EXPECT_EQ(state.accountId(), QStringLiteral("acc_b"));
    // The logout may reach the server after the hand-over is done, hence the wait.
    EXPECT_TRUE(waitUntil([&] { return requestsOf("/v1/auth/logout").size() == 1; }));
    // A's own bearer, although the client has gone over to B by now.
    EXPECT_EQ(requestsOf("/v1/auth/logout")[0].header("authorization"), "Bearer at-a");
    EXPECT_TRUE(run(state.vault().list()).isEmpty());
}

TEST_F(AccountsTest, RemovingAParkedAccountSignsItOutOnItsOwnClient) {
    run(state.vault().park(parked("acc_b")));
    signInNow();
    // The logout has to carry B's bearer; sent through the active client it would end A's session
    // instead.
    run(state.removeOtherAccount(QStringLiteral("acc_b")));
    EXPECT_TRUE(state.parkedAccounts().isEmpty());
    const auto logouts = requestsOf("/v1/auth/logout");
    ASSERT_EQ(logouts.size(), 1);
    EXPECT_EQ(logouts[0].header("authorization"), "Bearer at-acc_b");
    EXPECT_EQ(api.authTokens()->refreshToken, "rt-a");   // the active session is untouched
}

TEST_F(AccountsTest, TendingRefreshesOnlyAccountsNotSeenFor72Hours) {
    struct Case {
        const char* id;
        std::optional<int> hoursAgo;
        bool tended;
    };
    // One case on each side of the limit, 71 and 73 hours, and one with no time at all, which
    // counts as due.
    const Case cases[] = {{"acc_71", 71, false}, {"acc_73", 73, true}, {"acc_never", std::nullopt, true}};
    for (const Case& c : cases) {
        ParkedAccount account = parked(QString::fromLatin1(c.id));
        if (c.hoursAgo) account.refreshedAt = clock.now().addSecs(-3600LL * *c.hoursAgo);
        run(state.vault().park(account));
    }
    // Nobody is signed in here: tending works from the parked accounts and needs no active
    // session.
    run(state.tendOthers());
    const auto vault = run(state.vault().list());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const auto found = std::find_if(vault.cbegin(), vault.cend(), [&](const ParkedAccount& a) { return a.id == c.id; });
        ASSERT_NE(found, vault.cend());
        // A tended account shows two traces, the name fetched from the server and the new time; an
        // account that is not due must show neither.
        EXPECT_EQ(found->name == QStringLiteral("Name of ") + c.id, c.tended);
        EXPECT_EQ(found->refreshedAt == clock.now(), c.tended);
    }
}

TEST_F(AccountsTest, ACardKeepsAPictureUpToTheLimitAndAlwaysNameAndEmail) {
    state.signedIn_ = true;
    state.accountId_ = QStringLiteral("acc_a");
    state.accountName_ = QStringLiteral("Ann");
    state.accountEmail_ = QStringLiteral("a@orvane.example");
    // 262,144 bytes is 256 × 1024, the largest picture kept; one byte more and the card is written
    // without picture and etag.
    for (const qsizetype size : {262'144, 262'145}) {
        SCOPED_TRACE(size);
        state.avatarBytes_ = QByteArray(size, 'p');
        state.avatarBytesEtag_ = QStringLiteral("e1");
        run(state.writeCard(QStringLiteral("acc_a")));
        const auto text = run(LocalStore::read(LocalStore::accountCards));
        ASSERT_TRUE(text);
        const QJsonObject card =
            QJsonDocument::fromJson(text->toUtf8()).object().value("cards").toObject().value("acc_a").toObject();
        EXPECT_EQ(card.value("name").toString(), "Ann");
        EXPECT_EQ(card.value("email").toString(), "a@orvane.example");
        EXPECT_EQ(card.contains("avatar"), size == 262'144);
        EXPECT_EQ(card.contains("etag"), size == 262'144);
        // Compared as text because parsing would hide the order of the keys. A QJsonObject writes
        // them sorted, with "cards" before "current" and "email" before "name", so this order has
        // to be made on purpose.
        EXPECT_TRUE(text->startsWith(R"({"current":"acc_a","cards":{"acc_a":{"name":"Ann","email")"));
    }
}

TEST_F(AccountsTest, ACardWithABrokenPictureShowsNone) {
    // "%%%" is not Base64, so the picture cannot be decoded while the rest of the card is sound.
    run(LocalStore::write(LocalStore::accountCards,
                          R"({"current": "acc_a", "cards": {"acc_a": {"name": "Ann", "email": "a@x", "etag": "e1", "avatar": "%%%"}}})"));
    EXPECT_TRUE(run(state.showCard(std::nullopt)));
    EXPECT_EQ(state.accountName(), "Ann");
    EXPECT_FALSE(state.avatarBytes());
    // The etag has to go with the picture: sent without the bytes it stands for, it could earn a
    // "not modified" answer and leave the account with no picture.
    EXPECT_FALSE(state.avatarEtag());
    EXPECT_FALSE(state.avatarBytesEtag());
}

TEST_F(AccountsTest, APushOfAnUnparkedAccountOpensInTheActiveOne) {
    signInNow();
    run(state.openFromPush(QStringLiteral("acc_stranger"), AppLinkTarget{}));
    EXPECT_EQ(state.accountId(), QStringLiteral("acc_a"));
    // The link is kept for the active account to open, and no switch is left waiting for an
    // account that is not there.
    EXPECT_TRUE(state.pendingLink());
    EXPECT_FALSE(state.pendingPushSwitch());
}

}  // namespace
