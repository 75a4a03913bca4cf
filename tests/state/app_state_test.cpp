#include "state_fixture.h"

#include "auth/account_vault.h"
#include "stream/realtime_channel.h"

#include "support/fake_realtime_channel.h"

#include <QJsonDocument>

using test::run;
using test::Notices;
using test::ScriptedResponse;
using test::StateTest;
using test::TestState;

namespace {

ApiException refusal(int status, const char* code, std::optional<QJsonObject> details = std::nullopt,
                     const char* message = "") {
    return ApiException(QString::fromLatin1(code), QString::fromLatin1(message), false, status, std::move(details));
}

QJsonObject object(const char* json) { return QJsonDocument::fromJson(json).object(); }

// Reaches the client's pipeline, as every REST operation does.
class RawApi : public RozorOdiveApi {
public:
    using RozorOdiveApi::request;
};

}  // namespace

TEST_F(StateTest, StartsSignedOutWithTheInitialValues) {
    EXPECT_FALSE(state.signedIn());
    EXPECT_FALSE(state.accountLoaded());
    EXPECT_TRUE(state.realtimeConnected());
    EXPECT_TRUE(state.hasPassword());
    EXPECT_TRUE(state.emailVerified());
    EXPECT_EQ(state.sessionEpoch(), 0u);
    EXPECT_FALSE(state.updateRequired());
    EXPECT_FALSE(state.release());
    EXPECT_FALSE(state.accountLoading());
    EXPECT_FALSE(state.devicesLoading());
    EXPECT_EQ(state.displayName(), QString());
    EXPECT_EQ(state.initials(), QStringLiteral("?"));
    EXPECT_TRUE(run(state.vault().list()).isEmpty());
}

TEST_F(StateTest, NamesTheAccountFromItsNameElseItsEmail) {
    struct Case {
        const char* name;
        const char* email;
        const char* display;
        const char* initials;
    };
    const Case cases[] = {
        {"  ada  lovelace byron ", "ada@example.com", "  ada  lovelace byron ", "AL"},
        {"", "xavier@example.com", "xavier@example.com", "X"},
        {"   ", "mail@example.com", "mail@example.com", "M"},
        {"", "", "", "?"},
        {"\xc3\xa9mile zola", "", "\xc3\xa9mile zola", "\xc3\x89Z"},
        {"\xf0\x9f\x98\x80 smile", "", "\xf0\x9f\x98\x80 smile", "\xf0\x9f\x98\x80S"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        state.accountName_ = QString::fromUtf8(c.name);
        state.accountEmail_ = QString::fromUtf8(c.email);
        EXPECT_EQ(state.displayName(), QString::fromUtf8(c.display));
        EXPECT_EQ(state.initials(), QString::fromUtf8(c.initials));
    }
}

TEST_F(StateTest, NothingNotifiesOnceDisposed) {
    state.notifyListeners();
    ASSERT_EQ(notices.count, 1);
    state.dispose();
    state.notifyListeners();
    state.openLater(WalletLink{});
    emit api.emailNotVerified();
    EXPECT_EQ(notices.count, 1);
    EXPECT_TRUE(state.disposed());
}

TEST_F(StateTest, AnUnverifiedEmailIsRecordedOnce) {
    emit api.emailNotVerified();
    EXPECT_FALSE(state.emailVerified());
    EXPECT_EQ(notices.count, 1);
    emit api.emailNotVerified();
    EXPECT_EQ(notices.count, 1);
}

TEST_F(StateTest, AnUpdateRefusalWithoutAddressFetchesTheReleaseOnce) {
    const AppRelease known{.minimum = QStringLiteral("1.0.0"), .url = QStringLiteral("https://x/setup.exe")};
    state.release_ = known;
    emit api.updateRequired(refusal(426, "app_update_required"));
    EXPECT_TRUE(state.updateRequired());
    EXPECT_EQ(state.release(), known);
    EXPECT_EQ(notices.count, 1);
    EXPECT_EQ(state.releaseLoads_, 1);

    emit api.updateRequired(refusal(426, "app_update_required", object(R"({"url": "https://y/setup.exe"})")));
    EXPECT_EQ(state.release(), known);
    EXPECT_EQ(notices.count, 1);
    EXPECT_EQ(state.releaseLoads_, 1);
}

TEST_F(StateTest, AnUpdateRefusalDescribesTheRequiredRelease) {
    struct Case {
        const char* name;
        const char* details;
        const char* message;
        std::optional<AppRelease> known;
        AppRelease expected;
        int releaseLoads;
    };
    const AppRelease known{.minimum = QStringLiteral("1.0.0"), .latest = QStringLiteral("1.4.0"),
                           .url = QStringLiteral("https://old/setup.exe"), .sha256 = QStringLiteral("ab")};
    const Case cases[] = {
        {"everything from the error", R"({"url": "https://new/setup.exe", "min_version": "2.0.0", "latest_version": "2.1.0"})",
         "Please update", std::nullopt,
         {.minimum = QStringLiteral("2.0.0"), .latest = QStringLiteral("2.1.0"),
          .url = QStringLiteral("https://new/setup.exe"), .message = QStringLiteral("Please update")},
         0},
        {"a minimum alone keeps the known address and fetches", R"({"min_version": "2.0.0"})", "   ", known,
         {.minimum = QStringLiteral("2.0.0"), .latest = QStringLiteral("1.4.0"),
          .url = QStringLiteral("https://old/setup.exe")},
         1},
        {"an address of the wrong kind counts as none", R"({"url": 7, "min_version": "3.0.0"})", "", std::nullopt,
         {.minimum = QStringLiteral("3.0.0")}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestState fresh(api);
        fresh.release_ = c.known;
        emit api.updateRequired(refusal(426, "app_too_old", object(c.details), c.message));
        EXPECT_TRUE(fresh.updateRequired());
        EXPECT_EQ(fresh.release(), c.expected);
        EXPECT_EQ(fresh.releaseLoads_, c.releaseLoads);
    }
}

TEST_F(StateTest, TheClientReportsRefusalsThroughTheInstalledCallbacks) {
    RawApi raw;
    TestState watched(raw);
    server.enqueue("/v1/account", ScriptedResponse::json(426, R"({"error": {"code": "upgrade_required", "message": "old"}})"));
    server.enqueue("/v1/account", ScriptedResponse::json(403, R"({"error": {"code": "email_not_verified", "message": "no"}})"));
    EXPECT_THROW(run(raw.request("GET", QStringLiteral("/v1/account"), {.auth = false})), ApiException);
    EXPECT_THROW(run(raw.request("GET", QStringLiteral("/v1/account"), {.auth = false})), ApiException);
    EXPECT_TRUE(watched.updateRequired());
    EXPECT_EQ(watched.releaseLoads_, 1);
    EXPECT_FALSE(watched.emailVerified());
}

TEST_F(StateTest, ALostSessionIsHandedToTheSessionEnd) {
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced);
        state.signedIn_ = true;
        const auto epoch = state.sessionEpoch();
        if (replaced) {
            emit api.sessionReplaced();
        } else {
            emit api.signedOut();
        }
        EXPECT_TRUE(test::waitUntil([&] { return !state.signedIn(); }));
        EXPECT_EQ(state.sessionEpoch(), epoch + 1);
    }
}

TEST_F(StateTest, CallbacksOfAGoneStateDoNothing) {
    RozorOdiveApi own;
    { TestState gone(own); }
    emit own.signedOut();
    emit own.emailNotVerified();
    emit own.updateRequired(refusal(426, "app_too_old"));
    SUCCEED();
}

TEST_F(StateTest, GuardsTellWhetherAnAnswerMayStillBeApplied) {
    struct Case {
        const char* name;
        std::function<void(TestState&)> meanwhile;
        bool life;
        bool session;
    };
    const Case cases[] = {
        {"nothing happened", [](TestState&) {}, true, true},
        {"the session ended", [](TestState& s) { s.endSession(); }, true, false},
        {"another session began",
         [](TestState& s) {
             s.endSession();
             s.signedIn_ = true;
         },
         true, false},
        {"disposed", [](TestState& s) { s.dispose(); }, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestState probe(api);
        probe.signedIn_ = true;
        const auto life = probe.lifeGuard();
        const auto session = probe.sessionGuard();
        c.meanwhile(probe);
        EXPECT_EQ(bool(life), c.life);
        EXPECT_EQ(bool(session), c.session);
    }
    std::optional<TestState> gone(std::in_place, api);
    const auto life = gone->lifeGuard();
    gone.reset();
    EXPECT_FALSE(life);
}

class OptimisticTest : public StateTest {
protected:
    // A record that the change, the restore and the re-read act on.
    QCoro::Task<int> change(std::function<QCoro::Task<int>()> call) {
        const auto show = [this] { value = 2; };
        const auto restore = [this] {
            ++restores;
            value = 1;
        };
        const auto reread = [this]() -> QCoro::Task<> {
            ++rereads;
            value = 3;
            co_return;
        };
        return state.optimistic(show, call, restore, reread);
    }
    int value = 1;
    int restores = 0;
    int rereads = 0;
};

TEST_F(OptimisticTest, ShowsTheChangeBeforeTheServiceAnswers) {
    int seen = 0;
    QObject::connect(&state, &AppState::changed, &state, [&] { seen = value; });
    const int answer = run(change([]() -> QCoro::Task<int> { co_return 42; }));
    EXPECT_EQ(answer, 42);
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(value, 2);
    EXPECT_EQ(restores + rereads, 0);
}

TEST_F(OptimisticTest, ARefusalRestoresRereadsAndIsRaisedAgain) {
    try {
        run(change([]() -> QCoro::Task<int> {
            throw refusal(409, "device_busy");
            co_return 0;
        }));
        FAIL() << "the refusal was swallowed";
    } catch (const ApiException& error) {
        EXPECT_EQ(error.code(), QStringLiteral("device_busy"));
    }
    EXPECT_EQ(restores, 1);
    EXPECT_EQ(rereads, 1);
    EXPECT_EQ(value, 3);
    EXPECT_EQ(notices.count, 2);
}

TEST_F(OptimisticTest, ADisposedStateIsLeftAsItIs) {
    EXPECT_THROW(run(change([this]() -> QCoro::Task<int> {
                     state.dispose();
                     throw refusal(500, "internal");
                     co_return 0;
                 })),
                 ApiException);
    EXPECT_EQ(restores + rereads, 0);
    EXPECT_EQ(value, 2);
}

namespace {

// A capture that counts its live copies and holds text on the heap (a literal's text is never
// freed, so a second free of it would go unseen).
struct Witness {
    Witness() : text(QString::fromLatin1("ph-1001").repeated(8)) { ++alive; }
    Witness(const Witness& other) : text(other.text) { ++alive; }
    ~Witness() { --alive; }
    QString text;
    static inline int alive = 0;
};

// Awaited inside a coroutine, as the phone actions do.
QCoro::Task<int> refusedWithCaptures(TestState& state, QStringList& trail) {
    const Witness witness;
    const auto show = [witness, &trail] { trail << witness.text + QStringLiteral("/shown"); };
    const auto call = [witness]() -> QCoro::Task<int> {
        throw refusal(409, "device_busy");
        co_return int(witness.text.size());
    };
    const auto restore = [witness, &trail] { trail << witness.text + QStringLiteral("/restored"); };
    const auto reread = [witness, &trail]() -> QCoro::Task<> {
        trail << witness.text + QStringLiteral("/reread");
        co_return;
    };
    co_return co_await state.optimistic(show, call, restore, reread);
}

template <typename Step, typename Call, typename Reread>
concept OptimisticTakes = requires(TestState& state, Step&& step, Call&& call, Reread&& reread) {
    state.optimistic(std::forward<Step>(step), std::forward<Call>(call), std::forward<Step>(step),
                     std::forward<Reread>(reread));
};
using Step = void (*)();
using Call = QCoro::Task<int> (*)();
using Reread = QCoro::Task<> (*)();

}  // namespace

// Steps written inside the call (temporaries) are refused at compile time; named ones are taken.
static_assert(OptimisticTakes<Step&, Call&, Reread&>);
static_assert(!OptimisticTakes<Step, Call, Reread>);

TEST_F(StateTest, OptimisticStepsKeepTheirCapturesThroughARefusal) {
    QStringList trail;
    EXPECT_THROW(run(refusedWithCaptures(state, trail)), ApiException);
    EXPECT_EQ(Witness::alive, 0);
    const QString text = Witness().text;
    EXPECT_EQ(trail, (QStringList{text + QStringLiteral("/shown"), text + QStringLiteral("/restored"),
                                  text + QStringLiteral("/reread")}));
}

TEST_F(StateTest, AMissingRouteSwitchesTheFeatureOff) {
    struct Case {
        const char* name;
        ApiException error;
        bool raised;
    };
    const Case cases[] = {
        {"route missing", refusal(404, "unknown"), false},
        {"a phone not found", refusal(404, "not_found"), true},
        {"another failure", refusal(500, "unknown"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool feature = true;
        notices.count = 0;
        auto call = [](ApiException error) -> QCoro::Task<int> {
            throw error;
            co_return 0;
        };
        bool raised = false;
        try {
            EXPECT_FALSE(run(state.unlessRouteMissing(feature, call(c.error))));
        } catch (const ApiException&) {
            raised = true;
        }
        EXPECT_EQ(raised, c.raised);
        EXPECT_EQ(feature, c.raised);
        EXPECT_EQ(notices.count, c.raised ? 0 : 1);
    }
    bool feature = true;
    auto ok = []() -> QCoro::Task<> { co_return; };
    EXPECT_EQ(run(state.unlessRouteMissing(feature, ok())), std::optional<bool>(true));
    EXPECT_TRUE(feature);
}

TEST_F(StateTest, DisposingEndsTheRealtimeChannelWithoutWaitingForIt) {
    auto owner = std::make_unique<TestState>(api);
    auto channel = std::make_unique<test::FakeRealtimeChannel>(RealtimeChannel::Handlers{});
    QPointer<test::FakeRealtimeChannel> fake = channel.get();
    fake->holdDispose = true;
    int applied = 0;
    owner->realtimeSubscription_ =
        QObject::connect(fake, &RealtimeChannel::eventReceived, owner.get(), [&](const RealtimeEvent&) { ++applied; });
    owner->realtimeChannel_ = std::move(channel);

    owner->dispose();
    ASSERT_TRUE(fake);
    EXPECT_EQ(fake->disposals, 1);
    fake->push(BillingEvent{.kind = QStringLiteral("renewed")});
    EXPECT_EQ(applied, 0);

    // The channel's own dispose is still running: it outlives the state until that ends.
    owner.reset();
    ASSERT_TRUE(fake);
    fake->finishDispose();
    EXPECT_TRUE(test::waitUntil([&] { return !fake; }));
}
