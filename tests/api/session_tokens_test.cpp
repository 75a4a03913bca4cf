#include "session_fixture.h"

#include "auth/in_memory_token_store.h"
#include "util/shared_completion.h"

#include "support/test_clock.h"

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <chrono>
#include <vector>

using namespace std::chrono_literals;
using test::SessionApi;
using test::SessionTest;
using test::jwt;

namespace {

qint64 secondsOf(const QDateTime& time) { return time.toSecsSinceEpoch(); }

// Runs both calls at once: each is in flight before either is awaited.
QCoro::Task<std::pair<QJsonObject, QJsonObject>> together(QCoro::Task<QJsonObject> first, QCoro::Task<QJsonObject> second) {
    // QCoro tasks start eagerly, so both have already run to their first suspension when they
    // arrive as arguments. Awaiting them one after the other only collects the results. If the
    // first throws, the second is not awaited here.
    QJsonObject a = co_await std::move(first);
    QJsonObject b = co_await std::move(second);
    co_return std::pair(a, b);
}

// Each call's failure, or none for a call that succeeded.
QCoro::Task<QList<std::optional<ApiException>>> outcomes(std::vector<QCoro::Task<QJsonObject>> calls) {
    QList<std::optional<ApiException>> seen;
    // Catching inside the loop lets the remaining calls be awaited after one has failed, and keeps
    // the results in the order of the calls. The reference is needed because a task can be moved
    // but not copied.
    for (auto& call : calls) {
        try {
            co_await std::move(call);
            seen.append(std::nullopt);
        } catch (const ApiException& error) {
            seen.append(error);
        }
    }
    co_return seen;
}

}  // namespace

TEST(TokenLifetime, ReadsTheTimesOfAThreePartToken) {
    using Times = RozorOdiveApi::TokenTimes;
    // Works on raw bytes rather than a QString, so that the row with \xFF reaches the decoder as
    // invalid UTF-8 instead of being converted on the way.
    const auto part = [](const char* json) {
        return QString::fromLatin1(QByteArray(json).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    };
    // The first and last parts are mere fillers. The rows that still expect times show that only
    // the middle part has to decode.
    const auto token = [&](const char* payload) { return QStringLiteral("h.") + part(payload) + QStringLiteral(".s"); };
    struct Case {
        const char* name;
        QString token;
        // Milliseconds since the epoch, while the token holds seconds: an exp of 12.3456 becomes
        // 12345.6 ms and rounds to 12346. An unusable iat leaves only the issue time empty,
        // whereas an unusable exp or a malformed token gives no result at all.
        std::optional<Times> expected;
    };
    const Case cases[] = {
        {"both", jwt(1000, 4600), Times{1'000'000, 4'600'000}},
        {"no iat", jwt(std::nullopt, 4600), Times{std::nullopt, 4'600'000}},
        {"fractions rounded", token(R"({"exp":12.3456,"iat":1.0004})"), Times{1000, 12'346}},
        {"iat not a number", token(R"({"exp":5,"iat":"1"})"), Times{std::nullopt, 5000}},
        {"padding restored", token(R"({"exp":5})"), Times{std::nullopt, 5000}},
        {"far future clamped", token(R"({"exp":1e300})"), Times{std::nullopt, 1'000'000'000'000'000}},
        {"exp a text", token(R"({"exp":"5"})"), std::nullopt},
        {"no exp", token(R"({"iat":5})"), std::nullopt},
        {"payload an array", token("[5]"), std::nullopt},
        {"payload not JSON", token("exp=5"), std::nullopt},
        {"payload not UTF-8", QStringLiteral("h.") + part("{\"exp\":5,\"x\":\"\xFF\"}") + QStringLiteral(".s"),
         std::nullopt},
        {"not Base64url", QStringLiteral("h.e30*.s"), std::nullopt},
        {"two parts", QStringLiteral("h.") + part(R"({"exp":5})"), std::nullopt},
        {"four parts", token(R"({"exp":5})") + QStringLiteral(".x"), std::nullopt},
        {"opaque", QStringLiteral("opaque-token"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RozorOdiveApi::tokenLifetime(c.token), c.expected);
        EXPECT_EQ(RozorOdiveApi::tokenLifetime(c.token), c.expected);   // the cached answer agrees
    }
}

// Whether a token counts as stale shows in whether ensureFreshAccess tries a refresh: the
// stand-in refuses the made-up refresh token, which ends the session.
TEST_F(SessionTest, RefreshesEarlyAtEightyPercentOrWithUnderAMinuteLeft) {
    TestClock clock;
    const qint64 now = secondsOf(clock.now());
    struct Case {
        const char* name;
        QString token;
        // Time the client's clock moves between receiving the token and the freshness check.
        std::chrono::milliseconds elapsed;
        bool arrived;   // adopted from a refresh or sign-in, rather than restored from the store
        bool stale;
    };
    // Two limits apply, and the earlier one wins. For a 3600 s token 80 % is 2880 s, or 48 min,
    // well before the last minute starts at 59 min. For a 100 s token 80 % would be 80 s, but less
    // than a minute is left as soon as 40 s have passed. The 80 % limit is inclusive, while
    // exactly 60 s left still counts as fresh. Without an iat or a known arrival only the last
    // minute counts, and a token with no readable times is not refreshed early.
    const Case cases[] = {
        {"1 h token just before 48 min", jwt(now, now + 3600), 48min - 1ms, true, false},
        {"1 h token at 48 min", jwt(now, now + 3600), 48min, true, true},
        {"100 s token at 40 s", jwt(now, now + 100), 40s, true, false},
        {"100 s token just after 40 s", jwt(now, now + 100), 40s + 1ms, true, true},
        // The service's clock two hours behind: the lifetime counts from the local arrival.
        {"skewed 1 h token at 47 min", jwt(now - 7200, now - 3600), 47min, true, false},
        {"no iat, a minute left", jwt(std::nullopt, now + 3600), 59min, true, false},
        {"no iat, under a minute left", jwt(std::nullopt, now + 3600), 59min + 1ms, true, true},
        {"restored 1 h token at 48 min", jwt(now, now + 3600), 48min, false, false},
        {"restored 1 h token, under a minute left", jwt(now, now + 3600), 59min + 1ms, false, true},
        {"not a JWT, days later", QStringLiteral("opaque"), std::chrono::hours(72), true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the previous row's advance. Setting a whole second also matters: the tokens carry
        // whole seconds, so a leftover fraction would shift the rows that differ by one
        // millisecond.
        clock.setNow(QDateTime::fromSecsSinceEpoch(now));
        const AuthTokens pair{c.token, QStringLiteral("rt_made_up"), QStringLiteral("acc_demo")};
        // The pair is stored before the client takes over the store, so that a restored row has
        // something to read. Both kinds of row therefore start from the same stored pair and
        // differ only in whether its arrival is known.
        auto store = std::make_unique<InMemoryTokenStore>();
        test::run(store->write(pair));
        SessionApi api(std::move(store));
        if (c.arrived) {
            test::run(api.adopt(pair));
        } else {
            ASSERT_TRUE(test::run(api.restoreSession()));
        }
        int signedOut = 0;
        // Connected once the session is in place, so the count covers only what the freshness
        // check causes.
        QObject::connect(&api, &RozorOdiveApi::signedOut, &api, [&] { ++signedOut; });

        clock.advance(c.elapsed);
        test::run(api.ensureFreshAccess());

        EXPECT_EQ(!api.authTokens().has_value(), c.stale);
        EXPECT_EQ(signedOut, c.stale ? 1 : 0);
    }
}

TEST_F(SessionTest, TwoRefusedCallsShareOneRefreshAndAreEachRepeatedOnce) {
    SessionApi api;
    const AuthTokens first = signIn();
    test::run(api.adopt(first));
    expireAccessTokens();

    const auto [a, b] = test::run(together(api.request("GET", QStringLiteral("/v1/account")),
                                           api.request("GET", QStringLiteral("/v1/account"))));

    EXPECT_EQ(a.value("account").toObject().value("id"), QStringLiteral("acc_demo"));
    EXPECT_EQ(b, a);
    // One entry means that the second refused call waited for the refresh already under way
    // instead of starting its own.
    EXPECT_EQ(statusesOf("POST", QStringLiteral("/v1/auth/refresh")), QList<int>{200});
    QList<int> calls = statusesOf("GET", QStringLiteral("/v1/account"));
    // The two calls may interleave in the log, so only the set of statuses is compared: a 401 and
    // then a 200 for each call, four in total.
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls, (QList<int>{200, 200, 401, 401}));
    ASSERT_TRUE(api.authTokens());
    // The refresh replaces the refresh token too, so the new pair has to reach the store as well
    // as memory; a stored old one would be of no use at the next start. The account id is carried
    // over to the new pair.
    EXPECT_NE(api.authTokens()->refreshToken, first.refreshToken);
    EXPECT_EQ(api.authTokens()->accountId, QStringLiteral("acc_demo"));
    EXPECT_EQ(test::run(api.tokenStore().read()), api.authTokens());
}

TEST_F(SessionTest, ACallRefusedAgainAfterTheRepairFailsWithoutAnotherRefresh) {
    SessionApi api;
    test::run(api.adopt(signIn()));
    const QJsonObject refused{{"status", 401}, {"body", QJsonObject{{"error", QJsonObject{{"code", "unauthorized"}}}}}};
    // The first refusal answers the original call and the second its repeat. The refresh route is
    // not scripted, so the repair between them succeeds.
    standin().script("GET", QStringLiteral("/v1/account"), QJsonArray{refused, refused});

    const auto error = failure(api.request("GET", QStringLiteral("/v1/account")));

    ASSERT_TRUE(error);
    EXPECT_TRUE(error->isUnauthorized());
    EXPECT_EQ(refreshCount(), 1);
    // Two requests are the limit: the call and a single repeat. Without that limit, a service that
    // kept refusing would be asked again and again.
    EXPECT_EQ(statusesOf("GET", QStringLiteral("/v1/account")).size(), 2);
    EXPECT_TRUE(api.authTokens());   // the refresh itself went well
}

TEST_F(SessionTest, ARefusedRefreshTokenSignsOutOnceHoweverManyCallsWait) {
    SessionApi api;
    test::run(api.adopt({QStringLiteral("unknown-access"), QStringLiteral("rt_unknown"), QStringLiteral("acc_demo")}));
    int signedOut = 0;
    QObject::connect(&api, &RozorOdiveApi::signedOut, &api, [&] { ++signedOut; });
    const quint64 before = api.generation();

    std::vector<QCoro::Task<QJsonObject>> calls;
    // Pushing the tasks starts all three requests before the first is awaited, which is what makes
    // them wait for the same refresh.
    for (int i = 0; i < 3; ++i) calls.push_back(api.request("GET", QStringLiteral("/v1/account")));
    const auto seen = test::run(outcomes(std::move(calls)));

    for (const auto& error : seen) {
        ASSERT_TRUE(error);
        EXPECT_EQ(error->status(), 401);   // each call's own refusal, not the refresh's
        EXPECT_FALSE(error->isInvalidRefresh());
    }
    EXPECT_EQ(statusesOf("POST", QStringLiteral("/v1/auth/refresh")), QList<int>{401});
    EXPECT_EQ(signedOut, 1);
    EXPECT_FALSE(api.authTokens());
    // The generation rises by one for the ended session, not once for each waiting call.
    EXPECT_EQ(api.generation(), before + 1);
    EXPECT_EQ(test::run(api.tokenStore().read()), std::nullopt);
}

TEST_F(SessionTest, AnUnavailableServiceKeepsTheSessionAndTheTokenIsNotTriedEarlyAgain) {
    TestClock clock;
    SessionApi api;
    const AuthTokens first = signIn();
    test::run(api.adopt(first));
    clock.advance(48min);   // stale here; still valid at the stand-in, whose clock stands still
    standin().script("POST", QStringLiteral("/v1/auth/refresh"), QJsonArray{QJsonObject{{"status", 503}}});

    // Has to succeed with the old token, since a failed early refresh does not fail the call that
    // was waiting for it. An ApiException here would escape and fail the test.
    api.account();
    EXPECT_EQ(refreshCount(), 1);
    EXPECT_EQ(api.authTokens(), first);

    api.account();
    EXPECT_EQ(refreshCount(), 1);   // no second early refresh for the same token

    expireAccessTokens();   // a refusal still repairs it
    api.account();
    EXPECT_EQ(statusesOf("POST", QStringLiteral("/v1/auth/refresh")), (QList<int>{503, 200}));
    ASSERT_TRUE(api.authTokens());
    EXPECT_NE(api.authTokens()->accessToken, first.accessToken);
}

TEST_F(SessionTest, AForcedRealtimeRefreshWithoutAConnectionGivesNoneAndKeepsTheSession) {
    SessionApi api;
    const AuthTokens first = signIn();
    test::run(api.adopt(first));
    EXPECT_EQ(test::run(api.realtimeToken()), first.accessToken);

    // Points the same client at a port where no service is expected, so the refresh fails without
    // an HTTP answer. The override is global and takes effect for an existing client, so it has to
    // be set back before the next refresh.
    ApiConfig::setBaseUrlOverride(QStringLiteral("http://127.0.0.1:1"));
    // Gives no token rather than the held one: a caller that forces a refresh has no use for the
    // token it wants replaced.
    EXPECT_EQ(test::run(api.realtimeToken(true)), std::nullopt);
    EXPECT_EQ(api.authTokens(), first);

    ApiConfig::setBaseUrlOverride(standin().url().toString());
    const auto renewed = test::run(api.realtimeToken(true));
    ASSERT_TRUE(renewed);
    EXPECT_NE(*renewed, first.accessToken);
    EXPECT_EQ(renewed, api.authTokens()->accessToken);
}

TEST_F(SessionTest, ASessionThatChangesDuringTheRefreshDropsTheCallAndRevokesTheNewPair) {
    TestClock clock;
    SessionApi api;
    test::run(api.adopt(signIn()));
    // 48 min is 80 % of the hour, so the next request first refreshes and holds back its own
    // sending.
    clock.advance(48min);

    auto call = api.request("GET", QStringLiteral("/v1/account"));   // waits for the early refresh
    auto signOut = api.signOut();                                   // while that refresh is out
    // The order matters: both tasks were started above, so the sign-out has already changed the
    // session when the event loop runs here and delivers the refresh's answer.
    const auto error = failure(std::move(call));
    test::run(std::move(signOut));

    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), QStringLiteral("The session changed before this was sent."));
    EXPECT_TRUE(error->isUnauthorized());
    // The call was dropped before it was sent. Sending it later could have run it under a
    // different session from the one it was made for.
    EXPECT_TRUE(statusesOf("GET", QStringLiteral("/v1/account")).isEmpty());
    EXPECT_EQ(statusesOf("POST", QStringLiteral("/v1/auth/refresh")), QList<int>{200});
    // The pair nobody holds any more is handed back to the service.
    EXPECT_TRUE(test::waitUntil([] { return statusesOf("POST", QStringLiteral("/v1/auth/logout")) == QList<int>{200}; }));
    EXPECT_FALSE(api.authTokens());
    EXPECT_EQ(test::run(api.tokenStore().read()), std::nullopt);
}

TEST_F(SessionTest, SignOutLeavesANewerStoredPairAloneAndDetachClearsInAnyCase) {
    const AuthTokens mine{QStringLiteral("a1"), QStringLiteral("r1"), QStringLiteral("acc_demo")};
    const AuthTokens newer{QStringLiteral("a2"), QStringLiteral("r2"), QStringLiteral("acc_demo")};
    struct Case {
        const char* name;
        bool detach;
        std::optional<AuthTokens> storedBefore;
        std::optional<AuthTokens> storedAfter;
    };
    const Case cases[] = {
        {"sign-out, own pair stored", false, mine, std::nullopt},
        {"sign-out, newer pair stored", false, newer, newer},
        {"sign-out, nothing stored", false, std::nullopt, std::nullopt},
        {"detach, newer pair stored", true, newer, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SessionApi api;
        test::run(api.adopt(mine));
        // Replaces what adopt stored without telling the client, as another holder of the same
        // store could. The client still has its own pair in memory and must compare the two before
        // clearing.
        if (c.storedBefore) {
            test::run(api.tokenStore().write(*c.storedBefore));
        } else {
            test::run(api.tokenStore().clear());
        }
        int signedOut = 0;
        QObject::connect(&api, &RozorOdiveApi::signedOut, &api, [&] { ++signedOut; });
        const quint64 before = api.generation();

        test::run(c.detach ? api.detachSession() : api.signOut());

        EXPECT_FALSE(api.authTokens());
        EXPECT_EQ(api.generation(), before + 1);
        EXPECT_EQ(test::run(api.tokenStore().read()), c.storedAfter);
        // The signal reports sessions that end without the caller asking. Here the caller asked,
        // so it stays silent.
        EXPECT_EQ(signedOut, 0);
    }
    // Both ways of ending are purely local; telling the service is the job of logout.
    EXPECT_EQ(standin().requests().size(), 0);
}

TEST_F(SessionTest, LogoutEndsTheSessionAtTheServiceAndRenewsALapsedTokenForIt) {
    SessionApi api;
    const AuthTokens pair = signIn();
    test::run(api.adopt(pair));
    expireAccessTokens();

    test::run(api.logout(QStringLiteral("push-token-0001")));

    // The lapsed token is refused, one refresh follows, and the repeat with the renewed token
    // succeeds.
    EXPECT_EQ(statusesOf("POST", QStringLiteral("/v1/auth/logout")), (QList<int>{401, 200}));
    EXPECT_EQ(refreshCount(), 1);
    // The stand-in's log keeps only the end of a token.
    for (const QJsonObject& request : standin().sent({}, QStringLiteral("/v1/auth/logout")))
        EXPECT_EQ(request.value("body").toObject().value("push_token"), QStringLiteral("…n-0001"));

    // The renewed pair served only the logout and was not adopted, so the client still holds the
    // old pair and its generation has not moved.
    EXPECT_EQ(api.authTokens(), pair);   // the caller ends it locally
    EXPECT_EQ(api.generation(), 0u);

    // A session that has already ended at the service cannot be renewed for it either.
    try {
        // Starts again from the old pair: its access token has lapsed and its refresh token is now
        // refused. Unlike an ordinary call, which reports its own 401, logout passes on the
        // refusal of the refresh.
        test::run(api.logout());
        ADD_FAILURE() << "the second logout succeeded";
    } catch (const ApiException& error) {
        EXPECT_TRUE(error.isInvalidRefresh());
    }
}

TEST_F(SessionTest, TagAndResumeStoreThePairWithItsAccount) {
    TestClock clock;
    SessionApi api;
    const AuthTokens pair = signIn();
    // Adopts the pair before its account is known. Tagging then has to complete the stored copy
    // too, and it does not count as a new session, so the generation stays at 0.
    test::run(api.adopt(pair.withAccount(std::nullopt)));
    test::run(api.tagAccount(QStringLiteral("acc_demo")));
    EXPECT_EQ(test::run(api.tokenStore().read()), pair);
    EXPECT_EQ(api.generation(), 0u);

    // A parked account's pair is stored but its arrival is unknown, so only its expiry (an hour
    // after the stand-in's time, far ahead of this clock) counts, not 80 % of its lifetime.
    const AuthTokens parked = signIn(QStringLiteral("other@orvane.example"));
    // Switches to another session, so the generation rises and work begun for the former one can
    // tell that it is out of date.
    test::run(api.resumeSession(parked));
    EXPECT_EQ(api.generation(), 1u);
    EXPECT_EQ(test::run(api.tokenStore().read()), parked);
    clock.advance(48min);
    api.account();
    EXPECT_EQ(refreshCount(), 0);
}

TEST_F(SessionTest, APhoneWindowAsksItsMainWindowInsteadOfRefreshing) {
    SessionApi api;
    const AuthTokens owner = signIn();
    int asked = 0;
    api.tokenRequester = [&]() -> QCoro::Task<std::optional<QString>> {
        ++asked;
        co_return owner.accessToken;
    };
    api.adoptBorrowedSession(QStringLiteral("lapsed-borrowed-token"));

    const auto [a, b] = test::run(together(api.request("GET", QStringLiteral("/v1/account")),
                                           api.request("GET", QStringLiteral("/v1/account"))));

    EXPECT_EQ(a.value("account").toObject().value("id"), QStringLiteral("acc_demo"));
    EXPECT_EQ(b, a);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(refreshCount(), 0);
    // A borrowed session holds an access token only: its refresh token is empty and its account
    // unset, before and after the renewal.
    EXPECT_EQ(api.authTokens(), (AuthTokens{owner.accessToken, QString(), std::nullopt}));
    EXPECT_EQ(test::run(api.tokenStore().read()), std::nullopt);   // a borrowed token is never stored

    test::run(api.logout());   // nor handed to the logout route
    EXPECT_TRUE(statusesOf("POST", QStringLiteral("/v1/auth/logout")).isEmpty());
}

TEST_F(SessionTest, ABorrowedSessionTheMainWindowCannotRenewEnds) {
    SessionApi api;
    int asked = 0;
    api.tokenRequester = [&]() -> QCoro::Task<std::optional<QString>> {
        ++asked;
        co_return std::nullopt;
    };
    int signedOut = 0;
    QObject::connect(&api, &RozorOdiveApi::signedOut, &api, [&] { ++signedOut; });
    api.adoptBorrowedSession(QStringLiteral("lapsed-borrowed-token"));

    const auto error = failure(api.request("GET", QStringLiteral("/v1/account")));

    ASSERT_TRUE(error);
    EXPECT_EQ(error->status(), 401);
    EXPECT_FALSE(error->isInvalidRefresh());   // the call's own refusal
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(signedOut, 1);
    EXPECT_FALSE(api.authTokens());

    // The same client can borrow again after a session has ended. This time the forced token
    // request, rather than a refused call, finds that no renewal is possible, and it ends the
    // session in the same way.
    api.adoptBorrowedSession(QStringLiteral("lapsed-again"));
    EXPECT_EQ(test::run(api.realtimeToken(true)), std::nullopt);
    EXPECT_EQ(signedOut, 2);
    EXPECT_EQ(refreshCount(), 0);
}

// A borrowed pair without anyone to renew it is never offered to the refresh route: its empty
// refresh token would only be refused, and the window's session ends just the same.
TEST_F(SessionTest, ABorrowedSessionWithoutARequesterEndsWithoutARefresh) {
    SessionApi api;
    int signedOut = 0;
    QObject::connect(&api, &RozorOdiveApi::signedOut, &api, [&] { ++signedOut; });
    // No tokenRequester is set, so the refusal of this token leaves the client with no way to
    // renew it.
    api.adoptBorrowedSession(QStringLiteral("lapsed-borrowed-token"));

    const auto error = failure(api.request("GET", QStringLiteral("/v1/account")));

    ASSERT_TRUE(error);
    EXPECT_EQ(error->status(), 401);
    EXPECT_FALSE(error->isInvalidRefresh());
    EXPECT_EQ(signedOut, 1);
    EXPECT_FALSE(api.authTokens());

    api.adoptBorrowedSession(QStringLiteral("lapsed-again"));
    // The forced path has to reach the same end as the refused call above: no token, one more
    // signal and no request to the refresh route.
    EXPECT_EQ(test::run(api.realtimeToken(true)), std::nullopt);
    EXPECT_EQ(signedOut, 2);
    EXPECT_EQ(refreshCount(), 0);
    EXPECT_TRUE(statusesOf("POST", QStringLiteral("/v1/auth/logout")).isEmpty());
}

// A refresh still out for the account that was active is no refresh of the one switched to:
// a forced refresh of the new session gets a pair of its own, and the old account's late pair
// is handed back without touching the new session.
TEST_F(SessionTest, ARefreshOfTheFormerSessionIsNotSharedWithTheNewOne) {
    TestClock clock;
    SessionApi api;
    test::run(api.adopt(signIn()));
    // Signed in before the clock moves and while the first session is active; signing in uses a
    // client of its own and leaves this one alone.
    const AuthTokens parked = signIn(QStringLiteral("other@orvane.example"));
    clock.advance(48min);

    auto call = api.request("GET", QStringLiteral("/v1/account"));   // starts an early refresh
    // Completes the switch while the first account's refresh may still be out. The forced refresh
    // that follows must not join it, or the new session would receive the former account's token.
    test::run(api.resumeSession(parked));
    const auto renewed = test::run(api.realtimeToken(true));
    const auto error = failure(std::move(call));

    ASSERT_TRUE(renewed);
    EXPECT_NE(*renewed, parked.accessToken);
    ASSERT_TRUE(api.authTokens());
    EXPECT_EQ(api.authTokens()->accessToken, *renewed);
    EXPECT_EQ(api.authTokens()->accountId, parked.accountId);
    EXPECT_EQ(test::run(api.tokenStore().read()), api.authTokens());
    // One refresh for each session, both successful. The first pair arrives for a session that is
    // gone, which is why a logout follows for it.
    EXPECT_EQ(statusesOf("POST", QStringLiteral("/v1/auth/refresh")), (QList<int>{200, 200}));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->isUnauthorized());
    EXPECT_TRUE(test::waitUntil([] { return statusesOf("POST", QStringLiteral("/v1/auth/logout")) == QList<int>{200}; }));
    // Checked again after the logout, to show that handing back the old pair did not disturb the
    // new one. The call below then proves that the service accepts the new pair for the right
    // account.
    EXPECT_EQ(api.authTokens()->accessToken, *renewed);
    EXPECT_EQ(api.account().value("account").toObject().value("id"), parked.accountId.value_or(QString()));
}

// The main window's late answer belongs to the borrowed session that asked: it neither ends
// nor replaces the one adopted meanwhile.
TEST_F(SessionTest, ALateAnswerForAFormerBorrowedSessionLeavesTheNewOneAlone) {
    struct Case {
        const char* name;
        std::optional<QString> answer;
    };
    const Case cases[] = {{"no token", std::nullopt}, {"a token", QStringLiteral("late-token")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SessionApi api;
        // Lets the test decide when the main window answers. Shared ownership keeps it valid for
        // both the test and the requester.
        auto answer = std::make_shared<SharedCompletion<std::optional<QString>>>();
        api.tokenRequester = [answer]() -> QCoro::Task<std::optional<QString>> {
            QFuture<std::optional<QString>> given = answer->future();
            co_return co_await given;
        };
        int signedOut = 0;
        QObject::connect(&api, &RozorOdiveApi::signedOut, &api, [&] { ++signedOut; });
        api.adoptBorrowedSession(QStringLiteral("first-borrowed-token"));

        // Runs as far as the unanswered request and stays suspended there, while the session is
        // ended and replaced below.
        auto forced = api.realtimeToken(true);   // waits for the main window
        test::run(api.signOut());
        api.adoptBorrowedSession(QStringLiteral("second-borrowed-token"));
        answer->complete(c.answer);

        // No token in either case: even a real answer is withheld from the caller, since the
        // session that asked for it is over.
        EXPECT_EQ(test::run(std::move(forced)), std::nullopt);
        EXPECT_EQ(api.authTokens(), (AuthTokens{QStringLiteral("second-borrowed-token"), QString(), std::nullopt}));
        EXPECT_EQ(signedOut, 0);
    }
}

namespace {

// Holds one pair; a read takes the value at once but answers only after the event loop has
// turned, as a file or channel read would.
class SlowReadStore final : public TokenStore {
public:
    QCoro::Task<std::optional<AuthTokens>> read() override {
        std::optional<AuthTokens> held = tokens_;
        // A sleep of zero still suspends until the event loop turns. A write or clear in that gap
        // does not change the value already taken, so the read answers with what was stored
        // before.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        co_return held;
    }
    QCoro::Task<> write(AuthTokens tokens) override {
        tokens_ = std::move(tokens);
        co_return;
    }
    QCoro::Task<> clear() override {
        tokens_.reset();
        co_return;
    }
    // Runs the action at once without taking a lock, which is enough for a store that a single
    // client uses.
    QCoro::Task<> guard(Action action) override { co_await action(); }

private:
    std::optional<AuthTokens> tokens_;
};

}  // namespace

TEST(RestoreSession, ASessionStartedOrEndedDuringTheReadWins) {
    const AuthTokens stored{QStringLiteral("a_stored"), QStringLiteral("r_stored"), QStringLiteral("acc_demo")};
    const AuthTokens signedIn{QStringLiteral("a_new"), QStringLiteral("r_new"), QStringLiteral("acc_other")};
    struct Case {
        const char* name;
        bool signIn;
        std::optional<AuthTokens> expected;
    };
    const Case cases[] = {
        {"signed in meanwhile", true, signedIn},
        {"signed out meanwhile", false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto store = std::make_unique<SlowReadStore>();
        test::run(store->write(stored));
        SessionApi api(std::move(store));

        // Has taken the stored pair and is suspended in the read. The sign-in or sign-out below
        // completes first, so the pair is outdated when the read answers.
        auto restore = api.restoreSession();
        if (c.signIn) {
            test::run(api.adopt(signedIn));
        } else {
            test::run(api.signOut());
        }

        // False means that the stored pair was not taken up. Applying it would replace the newer
        // session in the first row and revive an ended one in the second.
        EXPECT_FALSE(test::run(std::move(restore)));
        EXPECT_EQ(api.authTokens(), c.expected);
    }

    // The counterpart: with nothing happening during the read, the same slow store does restore
    // its pair.
    SessionApi untouched(std::make_unique<SlowReadStore>());
    test::run(untouched.tokenStore().write(stored));
    EXPECT_TRUE(test::run(untouched.restoreSession()));
    EXPECT_EQ(untouched.authTokens(), stored);
}

namespace {

// What a test sees of a store the client owns: whether it still exists, and the gate its
// guard waits at, as it would for another process's lock.
struct StoreProbe {
    // Set to false by the store's destructor. The probe is shared, so the test can still read it
    // after the store has gone.
    bool alive = true;
    SharedCompletion<void> gate;
};

// A store whose guard stays shut until the test opens it. Read, write and clear do not wait, so
// only guarded steps are held up.
class GatedStore final : public TokenStore {
public:
    explicit GatedStore(std::shared_ptr<StoreProbe> probe) : probe_(std::move(probe)) {}
    ~GatedStore() override { probe_->alive = false; }

    QCoro::Task<std::optional<AuthTokens>> read() override {
        std::optional<AuthTokens> held = tokens_;
        co_return held;
    }
    QCoro::Task<> write(AuthTokens tokens) override {
        tokens_ = std::move(tokens);
        co_return;
    }
    QCoro::Task<> clear() override {
        tokens_.reset();
        co_return;
    }
    QCoro::Task<> guard(Action action) override {
        // Takes the future before suspending. The action is a by-value parameter and so lives in
        // the coroutine's frame, where it survives the wait even if the caller has gone.
        QFuture<void> open = probe_->gate.future();
        co_await open;
        co_await action();
    }

private:
    std::shared_ptr<StoreProbe> probe_;
    std::optional<AuthTokens> tokens_;
};

// These three give the steps one common signature, so that the table below can hold them as plain
// function pointers. The reference is used only to start the step, before the client is destroyed.
QCoro::Task<> forceRefresh(RozorOdiveApi& api) { co_await api.realtimeToken(true); }
QCoro::Task<> signOutOf(RozorOdiveApi& api) { co_await api.signOut(); }
QCoro::Task<> detachOf(RozorOdiveApi& api) { co_await api.detachSession(); }

}  // namespace

// A guarded step may start long after its client is gone: it then finds its store still
// there and does nothing for the client.
TEST_F(SessionTest, AGuardedStepThatOutlivesItsClientTouchesNeitherClientNorFreedStore) {
    struct Case {
        const char* name;
        QCoro::Task<> (*start)(RozorOdiveApi&);
    };
    const Case cases[] = {{"refresh", forceRefresh}, {"sign-out", signOutOf}, {"detach", detachOf}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto probe = std::make_shared<StoreProbe>();
        auto api = std::make_unique<SessionApi>(std::make_unique<GatedStore>(probe));
        // Has to finish while the gate is still shut, so adopting a pair must not go through the
        // store's guard.
        test::run(api->adopt(signIn()));
        // Clears the sign-in from the log, so that the final count covers only the guarded step.
        standin().reset();

        auto pending = c.start(*api);   // waits at the store's gate
        // Destroys the client while its step is still suspended. The step has to share ownership
        // of the store, or the store would be freed here and the guard would resume inside a dead
        // object.
        api.reset();
        EXPECT_TRUE(probe->alive);
        probe->gate.complete();
        test::run(std::move(pending));

        // Once the step is done, nothing may hold the store any longer. This is polled because its
        // release may take a further turn of the event loop.
        EXPECT_TRUE(test::waitUntil([&] { return !probe->alive; }));
        // The refresh row shows this best: the step runs after the gate opens, finds its client
        // gone and sends nothing.
        EXPECT_EQ(standin().requests().size(), 0);
    }
}
