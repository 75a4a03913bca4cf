/*
 * Tests the parts of the state that belong to no single screen: its initial values, its notices,
 * its answer to the client's signals, and the two wrappers around service calls, optimistic and
 * unlessRouteMissing. Most signals are emitted by hand on the client, and the fixture's notice
 * counter shows whether the state told its listeners. Checks that something did not happen first
 * let pending work run, so that a late request or notice would be seen.
 */
#include "state_fixture.h"

#include "auth/account_vault.h"
#include "records/api_app_release.h"

#include <QJsonDocument>

using test::run;
using test::Notices;
using test::ScriptedResponse;
using test::StateTest;

namespace {

// Builds the error of an answer with this HTTP status and code. The details object is what the
// update refusals below read their address and versions from.
ApiException refusal(int status, const char* code, std::optional<QJsonObject> details = std::nullopt,
                     const char* message = "") {
    return ApiException(QString::fromLatin1(code), QString::fromLatin1(message), false, status, std::move(details));
}

QJsonObject object(const char* json) { return QJsonDocument::fromJson(json).object(); }

// Reaches the client's pipeline, as every REST operation does, and counts who hears its
// callbacks.
class RawApi : public RozorOdiveApi {
public:
    using RozorOdiveApi::request;
    // QObject::receivers is protected, so counting takes a subclass. It finds a signal by its
    // written signature, so a text that differs from the declaration would count 0.
    int callbackListeners() const {
        return receivers(SIGNAL(signedOut())) + receivers(SIGNAL(sessionReplaced())) +
               receivers(SIGNAL(emailNotVerified())) + receivers(SIGNAL(updateRequired(ApiException)));
    }
};

}  // namespace

TEST_F(StateTest, StartsSignedOutWithTheInitialValues) {
    EXPECT_FALSE(state.signedIn());
    EXPECT_FALSE(state.accounts().accountLoaded());
    EXPECT_TRUE(state.realtimeConnected());
    EXPECT_TRUE(state.accounts().hasPassword());
    // Taken as verified until the client reports otherwise through emailNotVerified.
    EXPECT_TRUE(state.accounts().emailVerified());
    EXPECT_EQ(state.sessionEpoch(), 0u);
    EXPECT_FALSE(state.updateRequired());
    EXPECT_FALSE(state.release());
    EXPECT_FALSE(state.accounts().accountLoading());
    EXPECT_FALSE(state.devicesLoading());
    EXPECT_EQ(state.accounts().displayName(), QString());
    EXPECT_EQ(state.accounts().initials(), QStringLiteral("?"));
    EXPECT_TRUE(run(state.vault().list()).isEmpty());
}

TEST_F(StateTest, NamesTheAccountFromItsNameElseItsEmail) {
    struct Case {
        const char* name;
        const char* email;
        const char* display;
        const char* initials;
    };
    // Initials come from the first two words, so three words give "AL". A name of blanks counts as
    // none and the e-mail takes over, yet a real name is shown with its spaces untouched. The
    // emoji is one character in two UTF-16 units; taking a single QChar would cut it in half.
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
        const QString name = QString::fromUtf8(c.name);
        const QString email = QString::fromUtf8(c.email);
        EXPECT_EQ(AccountsArea::displayNameOf(name, email), QString::fromUtf8(c.display));
        EXPECT_EQ(AccountsArea::initialsOf(name, email), QString::fromUtf8(c.initials));
    }
}

TEST_F(StateTest, NothingNotifiesOnceDisposed) {
    state.notifyListeners();
    ASSERT_EQ(notices.count, 1);
    state.dispose();
    state.notifyListeners();
    // Three ways to a notice are tried after dispose: a direct call, a link to open and a signal
    // of the client, which is still alive. The count has to stay at the 1 from before.
    state.openLater(WalletLink{});
    emit api.emailNotVerified();
    EXPECT_EQ(notices.count, 1);
    EXPECT_TRUE(state.disposed());
}

TEST_F(StateTest, TheThemeChoiceStartsDarkAndNotifiesOnlyWhenItChanges) {
    EXPECT_EQ(state.themeChoice(), ThemeChoice::dark);
    // Reads the choice through the interface as well, to show that it gives the same value as the
    // state.
    ThemeChoiceSource& source = state;
    state.setThemeChoice(ThemeChoice::dark);
    EXPECT_EQ(notices.count, 0);
    state.setThemeChoice(ThemeChoice::light);
    EXPECT_EQ(source.themeChoice(), ThemeChoice::light);
    EXPECT_EQ(notices.count, 1);
}

TEST_F(StateTest, AnUnverifiedEmailIsRecordedOnce) {
    emit api.emailNotVerified();
    EXPECT_FALSE(state.accounts().emailVerified());
    EXPECT_EQ(notices.count, 1);
    emit api.emailNotVerified();
    EXPECT_EQ(notices.count, 1);
}

// How often the service was asked for the release since `server` was cleared, once a request of
// the test's own has been answered: a check the state started earlier is already on its way.
int releaseChecksSeen(test::ScriptedServer& server, RozorOdiveApi& api, int expected) {
    // Each comparison adds 0 or 1, so n is the number of release requests seen so far.
    const auto asked = [&] {
        int n = 0;
        for (const auto& request : server.requests()) n += request.path() == "/v1/app/release";
        return n;
    };
    EXPECT_THROW(run(api.appRelease()), ApiException);   // the scripted server has no release
    // Waits for the expected checks and the test's own. With 1 expected it waits for 2 and returns
    // 1; with 0 expected its own is enough and it returns 0. If a check never comes, the wait runs
    // out and the smaller number is returned.
    test::waitUntil([&] { return asked() >= expected + 1; });
    return asked() - 1;
}

TEST_F(StateTest, AnUpdateRefusalWithoutAddressAsksForTheReleaseOnce) {
    emit api.updateRequired(refusal(426, "app_update_required"));
    EXPECT_TRUE(state.updateRequired());
    EXPECT_FALSE(state.release());
    EXPECT_EQ(notices.count, 1);

    // This refusal does carry an address, but the state already knows that an update is required:
    // it takes nothing from it, sends no second check and gives no second notice.
    emit api.updateRequired(refusal(426, "app_update_required", object(R"({"url": "https://y/setup.exe"})")));
    EXPECT_FALSE(state.release());
    EXPECT_EQ(releaseChecksSeen(server, api, 1), 1);
    EXPECT_EQ(notices.count, 1);
}

TEST_F(StateTest, AnUpdateRefusalDescribesTheRequiredRelease) {
    struct Case {
        const char* name;
        const char* details;
        const char* message;
        std::optional<AppRelease> known;
        AppRelease expected;
        int releaseChecks;
    };
    // Known to the second case only, which shows what survives: the address and the latest version
    // stay, the minimum comes from the error, and the checksum is not carried over.
    const AppRelease known{.minimum = QStringLiteral("1.0.0"), .latest = QStringLiteral("1.4.0"),
                           .url = QStringLiteral("https://old/setup.exe"), .sha256 = QStringLiteral("ab")};
    const Case cases[] = {
        {"everything from the error", R"({"url": "https://new/setup.exe", "min_version": "2.0.0", "latest_version": "2.1.0"})",
         "Please update", std::nullopt,
         {.minimum = QStringLiteral("2.0.0"), .latest = QStringLiteral("2.1.0"),
          .url = QStringLiteral("https://new/setup.exe"), .message = QStringLiteral("Please update")},
         0},
        {"a minimum alone keeps the known address and asks", R"({"min_version": "2.0.0"})", "   ", known,
         {.minimum = QStringLiteral("2.0.0"), .latest = QStringLiteral("1.4.0"),
          .url = QStringLiteral("https://old/setup.exe")},
         1},
        {"an address of the wrong kind counts as none", R"({"url": 7, "min_version": "3.0.0"})", "", std::nullopt,
         {.minimum = QStringLiteral("3.0.0")}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ApiException error = refusal(426, "app_too_old", object(c.details), c.message);
        // Pure calculation from the error and the known release, with no state involved. A blank
        // message such as "   " counts as none, and so does an address that is not a string, here
        // the number 7.
        EXPECT_EQ(AppState::releaseAfterRefusal(error, c.known), c.expected);
        // A state that knew no release takes the error's, and asks for the rest when it lacks the address.
        RozorOdiveApi own;
        // A client of its own for each case, so the signal reaches only the fresh state and not
        // the fixture's.
        AppState fresh(own);
        // Cleared before the signal, since the count below covers everything asked from here on.
        server.clear();
        emit own.updateRequired(error);
        EXPECT_TRUE(fresh.updateRequired());
        // The fresh state knew no release, so in the second case it has no old address to keep and
        // has to ask for one.
        EXPECT_EQ(fresh.release(), AppState::releaseAfterRefusal(error, std::nullopt));
        EXPECT_EQ(releaseChecksSeen(server, own, c.releaseChecks), c.releaseChecks);
    }
}

TEST_F(StateTest, TheClientReportsRefusalsThroughItsSignals) {
    RawApi raw;
    AppState watched(raw);
    // The answers are used up in order: the first request gets the 426, the second the 403.
    server.enqueue("/v1/account", ScriptedResponse::json(426, R"({"error": {"code": "upgrade_required", "message": "old"}})"));
    server.enqueue("/v1/account", ScriptedResponse::json(403, R"({"error": {"code": "email_not_verified", "message": "no"}})"));
    // Real requests this time, so the path from an HTTP answer to the signal is covered too. The
    // caller still gets the exception; the signal comes in addition to it.
    EXPECT_THROW(run(raw.request("GET", QStringLiteral("/v1/account"), {.auth = false})), ApiException);
    EXPECT_THROW(run(raw.request("GET", QStringLiteral("/v1/account"), {.auth = false})), ApiException);
    EXPECT_TRUE(watched.updateRequired());
    EXPECT_EQ(releaseChecksSeen(server, raw, 1), 1);
    EXPECT_FALSE(watched.accounts().emailVerified());
}

TEST_F(StateTest, CallbacksOfAGoneStateDoNothing) {
    RawApi own;
    {
        AppState gone(own);
        // One connection for each of the four signals that the counter adds up.
        EXPECT_EQ(own.callbackListeners(), 4);
    }
    // The connections must end with the state, or the signals emitted next would run on a
    // destroyed object.
    EXPECT_EQ(own.callbackListeners(), 0);
    emit own.signedOut();
    emit own.sessionReplaced();
    emit own.emailNotVerified();
    emit own.updateRequired(refusal(426, "app_too_old"));
    // Gives anything the signals might have queued the chance to run before the checks.
    test::drainEvents();
    EXPECT_TRUE(server.requests().isEmpty());
    // Nothing reached the state that shares the fixture's clock and server either.
    EXPECT_EQ(notices.count, 0);
    EXPECT_FALSE(state.updateRequired());
}

// Runs state.optimistic on a single number whose value tells which step came last: 1 is untouched
// or restored, 2 is shown, 3 is read again. The counters tell whether the undoing steps ran at
// all.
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
        return state.optimistic(what, show, call, restore, reread);
    }
    // Names one phone and one part, so a test can tell whether listeners hear exactly this or
    // something wider.
    const StateChange what = StateChange::phones({QStringLiteral("ph-1001")}, StatePart::subscriptions);
    int value = 1;
    int restores = 0;
    int rereads = 0;
};

TEST_F(OptimisticTest, ShowsTheChangeBeforeTheServiceAnswers) {
    int seen = 0;
    QList<StateChange> told;
    // Reads the value at the moment of the notice; a 2 there means the change was made before the
    // listeners were told.
    QObject::connect(&state, &AppState::changed, &state, [&] { seen = value; });
    QObject::connect(&state, &AppState::changedIn, &state, [&](const StateChange& change) { told << change; });
    const int answer = run(change([]() -> QCoro::Task<int> { co_return 42; }));
    EXPECT_EQ(answer, 42);
    EXPECT_EQ(seen, 2);
    // Only what the caller named: one phone's record, not every screen's parts.
    EXPECT_EQ(told, QList<StateChange>{what});
    EXPECT_EQ(value, 2);
    // After a success nothing is taken back and nothing is read again.
    EXPECT_EQ(restores + rereads, 0);
}

TEST_F(OptimisticTest, ARefusalRestoresRereadsAndIsRaisedAgain) {
    QList<StateChange> told;
    QObject::connect(&state, &AppState::changedIn, &state, [&](const StateChange& change) { told << change; });
    try {
        run(change([]() -> QCoro::Task<int> {
            throw refusal(409, "device_busy");
            // Never reached, but it makes the lambda a coroutine. Without it the exception would
            // leave the call itself, before there was a task to await.
            co_return 0;
        }));
        FAIL() << "the refusal was swallowed";
    } catch (const ApiException& error) {
        EXPECT_EQ(error.code(), QStringLiteral("device_busy"));
    }
    // Told twice with the same change, once when it is shown and once after it is taken back.
    EXPECT_EQ(told, (QList<StateChange>{what, what}));
    EXPECT_EQ(restores, 1);
    EXPECT_EQ(rereads, 1);
    // Restoring sets 1 and reading again sets 3, so the 3 shows that the restore came first and
    // the service's answer has the last word.
    EXPECT_EQ(value, 3);
    EXPECT_EQ(notices.count, 2);
}

TEST_F(OptimisticTest, ADisposedStateIsLeftAsItIs) {
    // The state is disposed while the service is being asked. The caller still gets the error, but
    // no step may touch records any more, so the value stays at the 2 that was shown.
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
    // repeated() builds a new string on the heap, unlike a literal.
    Witness() : text(QString::fromLatin1("ph-1001").repeated(8)) { ++alive; }
    // Declaring this copy constructor leaves the type without a move constructor, so a move comes
    // through here as well and is counted.
    Witness(const Witness& other) : text(other.text) { ++alive; }
    ~Witness() { --alive; }
    QString text;
    static inline int alive = 0;
};

// Awaited inside a coroutine, as the phone actions do.
QCoro::Task<int> refusedWithCaptures(AppState& state, QStringList& trail) {
    // Copied into each of the four steps, so every step carries its own counted capture.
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
    const StateChange what = StateChange::of(StatePart::phones);
    // Awaited here rather than returned, so the named steps stay alive in this coroutine until the
    // whole operation has ended, the re-read included.
    co_return co_await state.optimistic(what, show, call, restore, reread);
}

// True when the call compiles with these types. A type with & is passed on as a named object, a
// plain type as a temporary.
template <typename Step, typename Call, typename Reread>
concept OptimisticTakes = requires(AppState& state, const StateChange& what, Step&& step, Call&& call, Reread&& reread) {
    state.optimistic(what, std::forward<Step>(step), std::forward<Call>(call), std::forward<Step>(step),
                     std::forward<Reread>(reread));
};
using Step = void (*)();
using Call = QCoro::Task<int> (*)();
using Reread = QCoro::Task<> (*)();

}  // namespace

// Steps written inside the call (temporaries) are refused at compile time; named ones are taken.
static_assert(OptimisticTakes<Step&, Call&, Reread&>);
// A temporary would be destroyed at the end of the calling expression, while the operation may
// still need it later.
static_assert(!OptimisticTakes<Step, Call, Reread>);

TEST_F(StateTest, OptimisticStepsKeepTheirCapturesThroughARefusal) {
    QStringList trail;
    EXPECT_THROW(run(refusedWithCaptures(state, trail)), ApiException);
    // Zero means that each copy made was destroyed exactly once: a leaked copy would leave it
    // above, a double destruction below.
    EXPECT_EQ(Witness::alive, 0);
    // The same text as in the steps; the temporary Witness is gone after this line, the string
    // stays.
    const QString text = Witness().text;
    EXPECT_EQ(trail, (QStringList{text + QStringLiteral("/shown"), text + QStringLiteral("/restored"),
                                  text + QStringLiteral("/reread")}));
}

// Only the pair of status 404 and code "unknown" means that the service lacks the route. A 404
// with "not_found" comes from a route that exists, and a 500 says nothing about routes, so both
// are raised and leave the feature on.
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
        // Takes the error by value, so the coroutine holds a copy of its own.
        auto call = [](ApiException error) -> QCoro::Task<int> {
            throw error;
            co_return 0;
        };
        bool raised = false;
        try {
            // For the missing route the result is empty; in the other cases the exception passes
            // through to the catch below.
            EXPECT_FALSE(run(state.unlessRouteMissing(feature, call(c.error))));
        } catch (const ApiException&) {
            raised = true;
        }
        EXPECT_EQ(raised, c.raised);
        EXPECT_EQ(feature, c.raised);
        // Switching the feature off is a change that listeners hear of once; a raised error leaves
        // the notice to the caller.
        EXPECT_EQ(notices.count, c.raised ? 0 : 1);
    }
    bool feature = true;
    auto ok = []() -> QCoro::Task<> { co_return; };
    // A task without a value yields true on success, so the caller can tell it from the empty
    // result of a missing route.
    EXPECT_EQ(run(state.unlessRouteMissing(feature, ok())), std::optional<bool>(true));
    EXPECT_TRUE(feature);
}
