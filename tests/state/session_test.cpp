/*
 * Takes the session of an AppState through its life over the fixture's scripted service: sign-in
 * and its load waves, a failed load and its retry, sign-out, loss, restore from parked accounts,
 * and disposal. A typical test sets or holds an answer, signs in, and then reads the state, the
 * recorded requests, the fake channels or the calls a probe area noted. Timed waits run on the
 * fixture's clock, so a test ends them by advancing it. Work that may go on after a call has
 * returned is awaited with waitUntil before it is checked.
 */
#include "session_fixture.h"

#include "storage/local_store.h"

#include <QJsonDocument>

using namespace std::chrono_literals;
using namespace test;

namespace {

// Sets `done` once `task` has ended.
QCoro::Task<> marked(QCoro::Task<> task, bool& done) {
    // The task is owned by this coroutine's frame, but `done` is only a reference, so the caller's
    // flag must outlive the marked task. If the task throws, the flag stays false.
    co_await std::move(task);
    done = true;
}

// Public: the table of meanwhile steps runs on it.
class SessionTest : public SessionStateTest {
public:
    using SessionStateTest::signInNow;
    using SessionStateTest::state;
};

TEST_F(SessionTest, APasswordSignInLoadsInWavesAndStartsTheRealtimeChannel) {
    // Added before the sign-in so that it hears the account change and every wave that follows.
    ProbeArea& probe = state.addArea(std::make_unique<ProbeArea>());
    signInNow();
    EXPECT_TRUE(state.accounts().accountLoaded());
    EXPECT_TRUE(state.devicesLoaded());
    EXPECT_FALSE(state.firstLoadFailed());
    EXPECT_EQ(state.accounts().accountId(), QStringLiteral("acc_a"));
    EXPECT_EQ(state.accounts().accountName(), "Ann");
    EXPECT_EQ(state.accounts().cardLabel(), QStringLiteral("VISA ·· 4242"));
    ASSERT_EQ(channels.size(), 1);
    EXPECT_EQ(channels[0]->connects, 1);
    // Every area took its part of each wave, in order; who signed out before was forgotten first.
    EXPECT_TRUE(waitUntil([&] { return probe.calls.contains("load third"); }));
    // Compares the whole list, so a wave that ran twice or out of order fails as well as a missing
    // one.
    EXPECT_EQ(probe.calls, (QStringList{"account change", "load first", "load second", "load third"}));
    EXPECT_TRUE(waitUntil([&] { return stored.value(LocalStore::onboardingSeen) == QStringLiteral("1"); }));
    // The client now holds the pair tagged with its account.
    EXPECT_TRUE(waitUntil([&] { return api.authTokens()->accountId == QStringLiteral("acc_a"); }));
}

TEST_F(SessionTest, AWaveTwoFailureMarksTheFirstLoadFailedAndStartsNoRealtime) {
    ProbeArea& probe = state.addArea(std::make_unique<ProbeArea>());
    server.setDefault("/v1/devices", ScriptedResponse::json(500, R"({"error": {"code": "internal"}})"));
    signInNow();   // the session exists, so sign-in still completes
    // Loaded means that the load has ended, not that it went well. The failure is told by
    // firstLoadFailed, so a screen has to look at both.
    EXPECT_TRUE(state.devicesLoaded());
    EXPECT_TRUE(state.firstLoadFailed());
    EXPECT_TRUE(channels.isEmpty());
    // The other loads of the wave still ran before it failed; the third wave did not.
    EXPECT_TRUE(probe.calls.contains("load second"));
    EXPECT_FALSE(probe.calls.contains("load third"));

    server.setDefault("/v1/devices", ScriptedResponse::json(200, R"({"devices": []})"));
    run(state.retryFirstLoad());
    EXPECT_FALSE(state.firstLoadFailed());
    // The retry starts the channel that the failed load had withheld: this is the first one made.
    EXPECT_EQ(channels.size(), 1);
}

TEST_F(SessionTest, SigningOutDuringWaveTwoStopsTheLoadAndDropsTheLatePhoneList) {
    server.hold("/v1/devices");
    auto signingIn = state.signInArea().signIn(QStringLiteral("a@orvane.example"), QStringLiteral("pw"));
    // Once the devices request has arrived, the sign-in is known to be inside wave two, with its
    // answer held back.
    ASSERT_TRUE(waitUntil([&] { return requestsOf("/v1/devices").size() == 1; }));
    run(state.signOutApp());
    // Released only after the sign-out, so the phone list arrives for a session that no longer
    // exists and must be dropped.
    server.release("/v1/devices");
    // The sign-in task still has to be run to its end. It must finish normally, without bringing
    // the session back.
    run(std::move(signingIn));
    EXPECT_FALSE(state.signedIn());
    EXPECT_FALSE(state.devicesLoaded());
    EXPECT_TRUE(channels.isEmpty());
}

TEST_F(SessionTest, SignOutTellsTheServiceWithThePairItHeldAndClearsTheStore) {
    // No session exists yet, so the token is held. The logout below then names it in its body.
    run(state.accounts().registerPushToken(QStringLiteral("push-1")));
    signInNow();
    run(state.signOutApp());
    const auto logouts = requestsOf("/v1/auth/logout");
    ASSERT_EQ(logouts.size(), 1);
    // "at-a" is the access token from the scripted login. The client holds no pair after the
    // sign-out, so the logout must be sent with the pair taken before it was cleared.
    EXPECT_EQ(logouts[0].header("authorization"), "Bearer at-a");
    EXPECT_EQ(QJsonDocument::fromJson(logouts[0].body).object().value("push_token").toString(), "push-1");
    EXPECT_FALSE(state.signedIn());
    EXPECT_FALSE(api.authTokens());
    EXPECT_FALSE(run(api.tokenStore().read()));
    ASSERT_EQ(channels.size(), 1);
    // The list keeps QPointers, which turn null when the channel they point to is deleted.
    EXPECT_FALSE(channels[0]);   // disposed and deleted
    // With no channel at all the state counts as connected, so a signed-out window does not report
    // a lost connection.
    EXPECT_TRUE(state.realtimeConnected());
    // Money of the account that left is not shown to whoever comes next.
    EXPECT_EQ(state.accounts().cardLabel(), QString());
}

TEST_F(SessionTest, SignOutOfAnEndedSessionSendsNoLogout) {
    signInNow();
    // The argument says that the session has already ended. The local clearing still happens; just
    // the call to the service is left out.
    run(state.signOutApp(true));
    EXPECT_TRUE(requestsOf("/v1/auth/logout").isEmpty());
    EXPECT_FALSE(state.signedIn());
}

TEST_F(SessionTest, SignOutWaitsForTheServiceAtMostThreeSeconds) {
    signInNow();
    server.hold("/v1/auth/logout");
    bool done = false;
    auto signingOut = marked(state.signOutApp(), done);
    ASSERT_TRUE(waitUntil([&] { return requestsOf("/v1/auth/logout").size() == 1; }));
    // The state is signed out while the logout is still unanswered. Only the sign-out task itself
    // goes on waiting.
    EXPECT_FALSE(state.signedIn());
    // The two steps stand on either side of the limit: at 2999 ms the sign-out still waits, and
    // the last millisecond makes it 3000 and ends it.
    clock.advance(2999ms);
    drainEvents();
    EXPECT_FALSE(done);
    clock.advance(1ms);
    // The service still holds the logout: only the limit can end the sign-out.
    EXPECT_TRUE(waitUntil([&] { return done; }));
    run(std::move(signingOut));
    server.release("/v1/auth/logout");
}

// The session's log lines that the app log must carry, in one place; the tests above check
// the behaviour behind each through the state.
TEST_F(SessionTest, WritesTheSessionsLogLines) {
    run(state.accounts().registerPushToken(QStringLiteral("push-1")));
    EXPECT_TRUE(log.contains("push: token held until sign-in"));

    server.setDefault("/v1/devices", ScriptedResponse::json(500, R"({"error": {"code": "internal"}})"));
    signInNow();
    ASSERT_TRUE(state.firstLoadFailed());
    EXPECT_TRUE(log.contains("sign-in: first load failed ("));

    server.hold("/v1/auth/logout");
    auto signingOut = state.signOutApp();
    ASSERT_TRUE(waitUntil([&] { return requestsOf("/v1/auth/logout").size() == 1; }));
    // Uses up the whole three seconds at once while the logout is held, which is what makes the
    // sign-out log that it timed out.
    clock.advance(3s);
    run(std::move(signingOut));
    EXPECT_TRUE(log.contains("sign-out: server not told (timed out)"));
    server.release("/v1/auth/logout");
}

TEST_F(SessionTest, EveryEndOfASessionClosesThePhoneWindows) {
    int closed = 0;
    QObject::connect(&state, &AppState::viewersCloseWanted, [&] { ++closed; });
    signInNow();
    EXPECT_EQ(closed, 0);
    run(state.signOutApp(true));
    EXPECT_EQ(closed, 1);
    signInNow();
    // The second sign-in made a channel of its own, and the first session's entry stays in the
    // list, so last() is the one in use.
    channels.last()->revoke();
    EXPECT_TRUE(waitUntil([&] { return closed == 2; }));
}

TEST_F(SessionTest, ARevokedSessionEndsThroughTheClient) {
    signInNow();
    // Makes sure that there is a channel before it is used to revoke the session below.
    ASSERT_EQ(channels.size(), 1);
    int toLogin = 0;
    QObject::connect(&state, &AppState::loginWanted, [&](LoginReason why) {
        EXPECT_EQ(why, LoginReason::sessionLost);
        ++toLogin;
    });
    channels[0]->revoke();
    // Counts the signal, so the way from the channel through the client to the login screen has to
    // end in a single request for it.
    EXPECT_TRUE(waitUntil([&] { return toLogin == 1; }));
    EXPECT_FALSE(state.signedIn());
    EXPECT_FALSE(api.authTokens());
    // The service ended this session itself, so no logout is sent for it.
    EXPECT_TRUE(requestsOf("/v1/auth/logout").isEmpty());
}

TEST_F(SessionTest, ALostSessionInAPhoneWindowOnlyClearsSignedIn) {
    api.adoptBorrowedSession(QStringLiteral("borrowed"));
    // When asked for a token, this requester has none to give. The inner lambda captures nothing,
    // so its coroutine does not depend on the lambda object, which is gone once the call returns.
    api.tokenRequester = [] { return QCoro::Task<std::optional<QString>>([]() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; }()); };
    run(state.bootstrapForViewer());
    ASSERT_TRUE(state.signedIn());
    const auto epoch = state.sessionEpoch();
    emit api.signedOut();
    EXPECT_TRUE(waitUntil([&] { return !state.signedIn(); }));
    // In the main window a lost session moves the epoch on by one. A phone window borrows its
    // session, so losing it clears the signed-in flag and leaves the epoch alone.
    EXPECT_EQ(state.sessionEpoch(), epoch);
    EXPECT_TRUE(requestsOf("/v1/account").isEmpty());
    EXPECT_TRUE(channels.isEmpty());
}

// The main window holds the account's one realtime channel; a phone window opens none, even
// on a road meant for the main window.
TEST_F(SessionTest, APhoneWindowNeverStartsTheRealtimeChannel) {
    api.adoptBorrowedSession(QStringLiteral("borrowed"));
    run(state.bootstrapForViewer());
    ASSERT_TRUE(state.signedIn());
    run(state.retryFirstLoad());
    EXPECT_TRUE(state.signedIn());
    EXPECT_TRUE(channels.isEmpty());
}

TEST_F(SessionTest, RefreshWhileSignedOutNotifiesAfterItsWaitAndCallsNothing) {
    auto refreshing = state.refresh();
    drainEvents();
    // The loop was turned but the clock was not moved, so the notice must still be waiting.
    EXPECT_EQ(notices.count, 0);
    clock.advance(700ms);
    run(std::move(refreshing));
    EXPECT_EQ(notices.count, 1);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(SessionTest, RestoreWithNothingStoredAndNothingParkedChangesNothing) {
    EXPECT_FALSE(run(state.tryRestore()));
    EXPECT_FALSE(state.signedIn());
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(SessionTest, RestoreWithNothingStoredResumesTheFirstParkedAccount) {
    // The order matters: the account parked last comes first. acc_c is parked, then acc_b, so
    // acc_b is resumed and acc_c is left.
    run(state.vault().park(parked("acc_c")));
    run(state.vault().park(parked("acc_b")));
    EXPECT_TRUE(run(state.tryRestore()));
    EXPECT_TRUE(state.signedIn());
    EXPECT_EQ(state.accounts().accountId(), QStringLiteral("acc_b"));
    EXPECT_EQ(api.authTokens()->refreshToken, "rt-acc_b");
    // The resumed account is taken out of the vault, so it is not both signed in and parked.
    const auto left = run(state.vault().list());
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0].id, "acc_c");
}

TEST_F(SessionTest, APushTokenIsHeldUntilSignInThenRegistered) {
    server.setDefault("/v1/push-tokens", ScriptedResponse::json(200, "{}"));
    // An empty token must leave nothing to register. After the sign-in exactly one request goes
    // out, for "push-1".
    run(state.accounts().registerPushToken(QString()));
    run(state.accounts().registerPushToken(QStringLiteral("push-1")));
    EXPECT_TRUE(requestsOf("/v1/push-tokens").isEmpty());
    EXPECT_EQ(state.accounts().registeredPushToken(), std::nullopt);
    signInNow();
    EXPECT_TRUE(waitUntil([&] { return state.accounts().registeredPushToken() == QStringLiteral("push-1"); }));
    ASSERT_EQ(requestsOf("/v1/push-tokens").size(), 1);
}

TEST_F(SessionTest, AnAreaOfItsOwnFailsTheFirstLoadAndHearsOfTheSessionsEnd) {
    ProbeArea& probe = state.addArea(std::make_unique<ProbeArea>());
    // Failing the first wave must keep the second from starting, even though the service answered
    // everything well.
    probe.failWave = LoadWave::first;
    signInNow();
    EXPECT_TRUE(state.firstLoadFailed());
    EXPECT_FALSE(probe.calls.contains("load second"));
    // Forgets the sign-in's calls, so the exact comparison below covers the sign-out alone.
    probe.calls.clear();
    run(state.signOutApp());
    EXPECT_EQ(probe.calls, QStringList{"session end"});
    state.dispose();
    EXPECT_EQ(probe.calls.last(), "dispose");
}

TEST_F(SessionTest, ALostSessionIsHandedToTheSessionEnd) {
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced);
        signInNow();
        const auto epoch = state.sessionEpoch();
        if (replaced) {
            emit api.sessionReplaced();
        } else {
            emit api.signedOut();
        }
        EXPECT_TRUE(waitUntil([&] { return !state.signedIn(); }));
        // Either signal must run the session's end exactly once. A second run would move the epoch
        // by two.
        EXPECT_EQ(state.sessionEpoch(), epoch + 1);
    }
}

TEST_F(SessionTest, GuardsTellWhetherAnAnswerMayStillBeApplied) {
    struct Case {
        const char* name;
        std::function<void(SessionTest&)> meanwhile;
        bool life;
        bool session;
    };
    // All cases share one state, so the disposed one has to stay last: nothing can sign in on that
    // state afterwards.
    const Case cases[] = {
        {"nothing happened", [](SessionTest&) {}, true, true},
        {"the session ended", [](SessionTest& t) { run(t.state.signOutApp()); }, true, false},
        {"another session began",
         [](SessionTest& t) {
             run(t.state.signOutApp());
             t.signInNow();
         },
         true, false},
        {"disposed", [](SessionTest& t) { t.state.dispose(); }, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before may have ended the session. Each case needs a live one before it takes
        // its guards.
        if (!state.signedIn()) signInNow();
        const auto life = state.lifeGuard();
        const auto session = state.sessionGuard();
        c.meanwhile(*this);
        EXPECT_EQ(bool(life), c.life);
        // A session guard belongs to the session it was taken in. After a sign-out and a new
        // sign-in the state is signed in again, yet the old guard stays false.
        EXPECT_EQ(bool(session), c.session);
    }
    // A second state over the same client, since the fixture's own cannot be destroyed in
    // mid-test. The guard has to answer false even when its state no longer exists.
    std::optional<AppState> gone(std::in_place, api);
    const auto life = gone->lifeGuard();
    gone.reset();
    EXPECT_FALSE(life);
}

TEST_F(SessionTest, DisposingEndsTheRealtimeChannelWithoutWaitingForIt) {
    auto owner = std::make_unique<AppState>(api);
    owner->setRealtimeChannelMaker(fakeChannels());
    ASSERT_FALSE(run(owner->signInArea().signIn(QStringLiteral("a@orvane.example"), QStringLiteral("pw"))));
    ASSERT_FALSE(channels.isEmpty());
    const QPointer<FakeRealtimeChannel> fake = channels.last();
    // Keeps the fake's dispose from ending until finishDispose is called, which makes any waiting
    // for it visible.
    fake->holdDispose = true;

    owner->dispose();
    ASSERT_TRUE(fake);
    // dispose() has returned although the channel's own is unfinished: it was started once and not
    // waited for.
    EXPECT_EQ(fake->disposals, 1);

    // The channel's own dispose is still running: it outlives the state until that ends.
    owner.reset();
    ASSERT_TRUE(fake);
    fake->finishDispose();
    EXPECT_TRUE(test::waitUntil([&] { return !fake; }));
}

}  // namespace
