/*
 * Checks parking, switching, adding, removing and tending accounts, and the stored cards and
 * pictures that go with them, against a scripted server. The vault holds the token pairs of
 * accounts that are signed in but not active: switching swaps the active pair with a parked one,
 * adding parks the active pair until a sign-in or a cancel, and signing out can hand over to the
 * next. The bearer on a recorded request shows on whose behalf it was made. Holding an answer lets
 * a test look at the state in between or land a reply out of order.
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
            // The word Bearer and the space after it are 7 characters. From at-acc_b, mid(3)
            // leaves acc_b; a token without that form, such as at-a, counts as acc_a.
            const QByteArray bearer = request.header("authorization").mid(7);
            const QByteArray id = bearer.startsWith("at-acc_") ? bearer.mid(3) : QByteArray("acc_a");
            const QByteArray name = id == "acc_a" ? "Ann" : "Name of " + id;
            return ScriptedResponse::json(200, R"({"id": ")" + id + R"(", "email": ")" + id + R"(@orvane.example", "name": ")" + name + R"("})");
        });
    }

    std::optional<HomeReason> lastHome;
    void installHome() {
        QObject::connect(&state, &AppState::homeWanted, [this](const HomeReason& why) { lastHome = why; });
    }
    static HomeReason home(HomeReason::Kind kind, const char* label, const char* previousName = "") {
        return HomeReason{.kind = kind, .label = QString::fromUtf8(label), .previousName = QString::fromUtf8(previousName)};
    }
};

TEST_F(AccountsTest, TheLimitIsFiveAccountsInAll) {
    EXPECT_FALSE(state.accounts().canAddAccount());   // signed out
    signInNow();
    // The active account counts too: 3 parked make 4 in all and leave room for one, 4 parked make
    // 5 and leave none.
    for (int parkedCount : {3, 4}) {
        SCOPED_TRACE(parkedCount);
        // The second round parks acc_0 to acc_2 again, and a total of 4 rather than 7 shows that
        // parking a known id replaces its entry.
        for (int i = 0; i < parkedCount; ++i) run(state.vault().park(parked(QStringLiteral("acc_%1").arg(i))));
        run(state.accounts().reloadOthers());
        ASSERT_EQ(state.accounts().parkedAccounts().size(), parkedCount);
        EXPECT_EQ(state.accounts().canAddAccount(), parkedCount == 3);
    }
}

TEST_F(AccountsTest, SwitchingParksTheActiveAccountFirstAndResumesTheOther) {
    run(state.vault().park(parked("acc_b")));
    run(state.accounts().reloadOthers());
    signInNow();
    installHome();
    const auto epoch = state.sessionEpoch();
    run(state.accounts().switchAccount(QStringLiteral("acc_b")));
    // Tending at sign-in fetched B's name, which now labels it.
    EXPECT_EQ(lastHome, home(HomeReason::Kind::switched, "Name of acc_b"));
    EXPECT_EQ(state.accounts().accountId(), QStringLiteral("acc_b"));
    EXPECT_GT(state.sessionEpoch(), epoch);
    EXPECT_EQ(api.authTokens()->refreshToken, "rt-acc_b");
    const auto vault = run(state.vault().list());
    ASSERT_FALSE(vault.isEmpty());
    EXPECT_EQ(vault[0].id, "acc_a");
    EXPECT_EQ(vault[0].tokens.refreshToken, "rt-a");
    // An account just made active must not stay parked as well, or its pair would be in two hands.
    EXPECT_TRUE(std::none_of(vault.cbegin(), vault.cend(), [](const ParkedAccount& a) { return a.id == "acc_b"; }));
    // The first load of B runs.
    EXPECT_TRUE(waitUntil([&] { return state.accounts().accountLoaded() && !state.accounts().cardLabel().isEmpty(); }));
    EXPECT_EQ(state.accounts().accountName(), "Name of acc_b");
}

TEST_F(AccountsTest, SwitchingToTheActiveOrAnUnknownAccountDoesNothing) {
    signInNow();
    // Drops the requests of the sign-in, so that an empty log at the end speaks for the two switch
    // calls alone.
    server.clear();
    for (const char* id : {"acc_a", "acc_zz"}) {
        SCOPED_TRACE(id);
        run(state.accounts().switchAccount(QString::fromLatin1(id)));
        EXPECT_EQ(state.accounts().accountId(), QStringLiteral("acc_a"));
        EXPECT_TRUE(state.signedIn());
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(AccountsTest, AddingParksTheActiveAccountAndCancellingReturnsToIt) {
    signInNow();
    installHome();
    EXPECT_TRUE(run(state.accounts().beginAddAccount()));
    EXPECT_FALSE(state.signedIn());
    EXPECT_FALSE(api.authTokens());
    EXPECT_FALSE(run(api.tokenStore().read()));
    EXPECT_EQ(state.accounts().addingFromAccountId(), QStringLiteral("acc_a"));
    EXPECT_EQ(state.accounts().accountEmail(), QString());
    EXPECT_EQ(state.accounts().cardLabel(), QString());
    ASSERT_EQ(state.accounts().parkedAccounts().size(), 1);
    // Parking must not log out at the service: cancelling resumes with the same pair, which a
    // logout would have ended.
    EXPECT_TRUE(requestsOf("/v1/auth/logout").isEmpty());

    run(state.accounts().cancelAddAccount());
    EXPECT_EQ(lastHome, home(HomeReason::Kind::backTo, "Ann"));
    EXPECT_TRUE(state.signedIn());
    EXPECT_EQ(state.accounts().accountId(), QStringLiteral("acc_a"));
    EXPECT_FALSE(state.accounts().addingFromAccountId());
}

// A session restored from a pair tagged with another account, before that account's record
// has arrived: the id still loaded is the last session's.
TEST_F(AccountsTest, AddingParksThePairUnderTheAccountItsTokensAreTaggedWith) {
    signInNow();
    run(state.signOutApp());
    ASSERT_EQ(state.accounts().accountId(), QStringLiteral("acc_a"));
    // The third value is the tag. It names acc_b while the loaded id is still acc_a, and the held
    // record keeps the two apart.
    run(api.tokenStore().write(AuthTokens{QStringLiteral("at-acc_b"), QStringLiteral("rt-acc_b"), QStringLiteral("acc_b")}));
    server.hold("/v1/account");
    ASSERT_TRUE(run(state.tryRestore()));
    ASSERT_EQ(state.accounts().accountId(), QStringLiteral("acc_a"));

    EXPECT_TRUE(run(state.accounts().beginAddAccount()));
    const auto vault = run(state.vault().list());
    ASSERT_EQ(vault.size(), 1);
    EXPECT_EQ(vault[0].id, QStringLiteral("acc_b"));
    EXPECT_EQ(vault[0].tokens.refreshToken, QStringLiteral("rt-acc_b"));
    EXPECT_EQ(state.accounts().addingFromAccountId(), QStringLiteral("acc_b"));

    run(state.accounts().cancelAddAccount());
    EXPECT_TRUE(state.signedIn());
    // The record is still held, so this id can only have come from the parked entry.
    EXPECT_EQ(state.accounts().accountId(), QStringLiteral("acc_b"));
    ASSERT_TRUE(api.authTokens());
    EXPECT_EQ(api.authTokens()->refreshToken, QStringLiteral("rt-acc_b"));
    server.release("/v1/account");
}

TEST_F(AccountsTest, AddingWithoutAParkablePairChangesNothing) {
    signInNow();
    // Leaves the session with one token and no refresh token, which beginAddAccount declines to
    // park; it then keeps the session as it is.
    api.adoptBorrowedSession(QStringLiteral("no-refresh"));
    EXPECT_FALSE(run(state.accounts().beginAddAccount()));
    EXPECT_TRUE(state.signedIn());
    EXPECT_TRUE(run(state.vault().list()).isEmpty());
}

TEST_F(AccountsTest, CancellingWithoutAddingDoesNothing) {
    run(state.accounts().cancelAddAccount());
    EXPECT_FALSE(state.signedIn());
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(AccountsTest, SigningOutHandsOverToTheNextParkedAccount) {
    ParkedAccount b = parked("acc_b");
    b.refreshedAt = clock.now();   // not due, so its label stays the e-mail address
    run(state.vault().park(b));
    run(state.accounts().reloadOthers());
    signInNow();
    installHome();
    EXPECT_TRUE(run(state.signOutAndContinue()));
    EXPECT_EQ(lastHome, home(HomeReason::Kind::signedOutNext, "acc_b@orvane.example", "Ann"));
    EXPECT_EQ(state.accounts().accountId(), QStringLiteral("acc_b"));
    // The logout may still be on its way when the hand-over is done, hence the wait. It has to
    // carry A's token although B is active by now.
    EXPECT_TRUE(waitUntil([&] { return requestsOf("/v1/auth/logout").size() == 1; }));
    EXPECT_EQ(requestsOf("/v1/auth/logout")[0].header("authorization"), "Bearer at-a");
    EXPECT_TRUE(run(state.vault().list()).isEmpty());
}

TEST_F(AccountsTest, RemovingAParkedAccountSignsItOutOnItsOwnClient) {
    run(state.vault().park(parked("acc_b")));
    signInNow();
    run(state.accounts().removeOtherAccount(QStringLiteral("acc_b")));
    EXPECT_TRUE(state.accounts().parkedAccounts().isEmpty());
    const auto logouts = requestsOf("/v1/auth/logout");
    ASSERT_EQ(logouts.size(), 1);
    // Sent through the active client, the logout would carry at-a and end the wrong session.
    EXPECT_EQ(logouts[0].header("authorization"), "Bearer at-acc_b");
    EXPECT_EQ(api.authTokens()->refreshToken, "rt-a");   // the active session is untouched
}

TEST_F(AccountsTest, TendingRefreshesOnlyAccountsNotSeenFor72Hours) {
    struct Case {
        const char* id;
        std::optional<int> hoursAgo;
        bool tended;
    };
    // The limit is 259,200 seconds: 71 hours are 255,600 and stay below it, 73 hours are 262,800
    // and pass it. An account with no time at all counts as due.
    const Case cases[] = {{"acc_71", 71, false}, {"acc_73", 73, true}, {"acc_never", std::nullopt, true}};
    for (const Case& c : cases) {
        ParkedAccount account = parked(QString::fromLatin1(c.id));
        if (c.hoursAgo) account.refreshedAt = clock.now().addSecs(-3600LL * *c.hoursAgo);
        run(state.vault().park(account));
    }
    run(state.accounts().tendOthers());
    const auto vault = run(state.vault().list());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const auto found = std::find_if(vault.cbegin(), vault.cend(), [&](const ParkedAccount& a) { return a.id == c.id; });
        ASSERT_NE(found, vault.cend());
        // Tending fetches the record, which brings the name, and stamps the present time; an
        // account left alone shows neither.
        EXPECT_EQ(found->name == QStringLiteral("Name of ") + c.id, c.tended);
        EXPECT_EQ(found->refreshedAt == clock.now(), c.tended);
    }
}

TEST_F(AccountsTest, ACardKeepsAPictureUpToTheLimitAndAlwaysNameAndEmail) {
    // 262,144 bytes are 256 KiB, the largest picture a card keeps; one byte more is shown but not
    // stored.
    for (const qsizetype size : {262'144, 262'145}) {
        SCOPED_TRACE(size);
        const QByteArray etag = "e" + QByteArray::number(size);
        server.setHandler("/v1/account", [etag](const RecordedRequest&) {
            return ScriptedResponse::json(
                200, R"({"id": "acc_a", "email": "a@orvane.example", "name": "Ann", "avatar": {"etag": ")" + etag + R"("}})");
        });
        ScriptedResponse picture;
        picture.headers = {{"content-type", "image/jpeg"}, {"etag", etag}};
        picture.body = QByteArray(size, 'p');
        server.setDefault("/v1/account/avatar", picture);
        signInNow();
        ASSERT_TRUE(waitUntil([&] { return state.accounts().avatarBytes().has_value(); }));
        EXPECT_EQ(state.accounts().avatarBytes()->size(), size);
        // The card written once the picture arrived.
        waitUntil([&] { return stored.value(LocalStore::accountCards).contains(QStringLiteral("avatar")); }, 500ms);
        // The wait above goes unasserted because for the larger picture the word never appears and
        // the 500 ms simply run out.
        const QString text = stored.value(LocalStore::accountCards);
        const QJsonObject card =
            QJsonDocument::fromJson(text.toUtf8()).object().value("cards").toObject().value("acc_a").toObject();
        EXPECT_EQ(card.value("name").toString(), "Ann");
        EXPECT_EQ(card.value("email").toString(), "a@orvane.example");
        EXPECT_EQ(card.contains("avatar"), size == 262'144);
        EXPECT_EQ(card.value("etag").toString(), size == 262'144 ? QString::fromLatin1(etag) : QString());
        // Fixes the order of the keys in the raw text. QJsonObject sorts its keys, so writing the
        // card through it would put cards before current and email before name.
        EXPECT_TRUE(text.startsWith(R"({"current":"acc_a","cards":{"acc_a":{"name":"Ann","email")"));
        run(state.signOutApp());   // its card goes with it
    }
}

TEST_F(AccountsTest, SigningOutForGoodOnADisposedStateStillDropsTheCard) {
    signInNow();
    // Without a card in the store first, the checks at the end would pass with nothing dropped.
    ASSERT_TRUE(waitUntil([&] { return stored.value(LocalStore::accountCards).contains(QStringLiteral("acc_a")); }));
    state.dispose();
    // Signing out must not stop at the disposed state, or the name and address would stay in the
    // store.
    run(state.signOutApp());
    const QString text = stored.value(LocalStore::accountCards);
    EXPECT_FALSE(text.contains(QStringLiteral("acc_a")));
    EXPECT_FALSE(text.contains(QStringLiteral("a@orvane.example")));
}

TEST_F(AccountsTest, ACardWithABrokenPictureShowsNone) {
    stored.insert(LocalStore::accountCards,
                  R"({"current": "acc_a", "cards": {"acc_a": {"name": "Ann", "email": "a@x", "etag": "e1", "avatar": "%%%"}}})");
    run(api.tokenStore().write(AuthTokens{QStringLiteral("at-a"), QStringLiteral("rt-a"), std::nullopt}));
    server.hold("/v1/account");
    // The stored session is shown by its card (the one marked current) before the service answers.
    EXPECT_TRUE(run(state.tryRestore()));
    EXPECT_EQ(state.accounts().accountName(), "Ann");
    // The card's tag e1 goes with the unreadable picture; kept alone, it would stand for bytes
    // that are not there.
    EXPECT_FALSE(state.accounts().avatarBytes());
    EXPECT_FALSE(state.accounts().avatarEtag());
    EXPECT_FALSE(state.accounts().avatarBytesEtag());
    server.release("/v1/account");
}

TEST_F(AccountsTest, APushOfAnUnparkedAccountOpensInTheActiveOne) {
    signInNow();
    run(state.accounts().openFromPush(QStringLiteral("acc_stranger"), AppLinkTarget{}));
    EXPECT_EQ(state.accounts().accountId(), QStringLiteral("acc_a"));
    EXPECT_TRUE(state.pendingLink());
    EXPECT_FALSE(state.accounts().pendingPushSwitch());
}

}  // namespace

TEST_F(AccountsTest, AnOlderPictureLandingAfterAnUploadIsDroppedAndTheNewTagFetched) {
    // The tag the service currently holds; the upload moves it from e1 to e2 while the first GET
    // is held.
    QByteArray tag = "e1";
    server.setHandler("/v1/account", [&tag](const RecordedRequest&) {
        return ScriptedResponse::json(200, R"({"id": "acc_a", "email": "a@orvane.example", "name": "Ann", "avatar": {"etag": ")" +
                                               tag + R"("}})");
    });
    // Both start with the eight-byte PNG signature and differ after it, so a comparison tells
    // which picture is shown.
    const QByteArray older = QByteArray("\x89PNG\r\n\x1a\n", 8) + "older picture";
    const QByteArray uploaded = QByteArray("\x89PNG\r\n\x1a\n", 8) + "uploaded picture";
    int gets = 0;
    server.setHandler("/v1/account/avatar", [&](const RecordedRequest& request) {
        if (request.method == "POST") {
            tag = "e2";
            return ScriptedResponse::json(200, R"({"account": {"id": "acc_a", "email": "a@orvane.example", "name": "Ann", "avatar": {"etag": "e2"}}})");
        }
        // The first request was asked while the tag was "e1": it answers with that picture.
        const bool first = ++gets == 1;
        ScriptedResponse picture;
        // The first answer keeps e1 even when it is built after the upload, as a reply already on
        // its way would.
        picture.headers = {{"content-type", "image/png"}, {"etag", first ? QByteArray("e1") : tag}};
        picture.body = first ? older : uploaded;
        return picture;
    });
    // Holds the GET alone, so the POST of the upload is answered at once and overtakes it.
    server.hold("/v1/account/avatar", "GET");
    signInNow();
    ASSERT_TRUE(waitUntil([&] { return requestsOf("/v1/account/avatar").size() == 1; }));
    ASSERT_TRUE(state.accounts().avatarFetching());
    run(state.accounts().uploadAvatar(uploaded, QStringLiteral("me.png")));
    EXPECT_EQ(state.accounts().avatarEtag(), QStringLiteral("e2"));
    // Shown from the uploaded bytes, as the GET is still held.
    EXPECT_EQ(state.accounts().avatarBytes(), uploaded);

    server.release("/v1/account/avatar", "GET");
    // The released answer carries e1, which no longer matches e2, so it is dropped and a second
    // GET follows; its answer ends the fetching.
    ASSERT_TRUE(waitUntil([&] { return gets == 2 && !state.accounts().avatarFetching(); }));
    EXPECT_EQ(state.accounts().avatarBytes(), uploaded);
    EXPECT_EQ(state.accounts().avatarBytesEtag(), QStringLiteral("e2"));
}
