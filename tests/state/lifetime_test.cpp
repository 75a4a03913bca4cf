// One lifetime rule for every operation that waits: a state disposed, deleted, or signed out
// and in again while an operation waits takes nothing of its late answer, starts no request
// once disposed, and does not crash (the sanitizer build runs these too).

#include "state_fixture.h"
#include "support/memory_secure_store.h"

#include "auth/account_vault.h"
#include "platform/passkey_authenticator.h"
#include "storage/key_value_store.h"
#include "util/clock.h"
#include "util/named_channel.h"
#include "util/shared_completion.h"

#include "support/fake_realtime_channel.h"
#include "support/standin_fixture.h"
#include "support/temp_app_data.h"

#include <QHash>
#include <QJsonArray>
#include <QPointer>
#include <QVariantMap>
#include <qcoro/qcorofuture.h>

using namespace std::chrono_literals;
using namespace test;

// Named: the unity build joins this file with others that have names of their own.
namespace lifetime {

const QString demo = QStringLiteral("demo@orvane.example");
const QString other = QStringLiteral("other@orvane.example");
const QString password = QStringLiteral("demo-password");

// How long a held route keeps its answer (stand-in time is real time here).
constexpr int heldMs = 250;

// A gate that held work waits behind until the test opens it.
struct Gate {
    // Held by pointer, so assigning a fresh Gate swaps in a completion that is still closed. Work
    // already waiting at the old one is not affected.
    std::shared_ptr<SharedCompletion<void>> open = std::make_shared<SharedCompletion<void>>();
    bool reached = false;
    QCoro::Task<> pass() {
        // Set before the wait, so a test that sees it knows the work has arrived. The future is
        // then kept in the coroutine's own frame and no member is touched after the wait, so
        // replacing the gate meanwhile does no harm.
        reached = true;
        QFuture<void> opened = open->future();
        co_await opened;
    }
};

// The parked accounts' store, in memory; its operation number `holdAt` waits at the gate.
struct HeldValues {
    QHash<QString, QString> values;
    // Reads, writes and removes share this one count, from 0. A holdAt of -1 therefore matches no
    // operation and nothing is held.
    int operations = 0;
    int holdAt = -1;
    Gate gate;
};

// Each operation copies the shared pointer into its own frame before it waits, because the store
// may be destroyed while a call is held. The keys and values come by value for the same reason.
// The test keeps the other end of the pointer, to set the hold and open the gate.
class HeldStore final : public KeyValueStore {
public:
    explicit HeldStore(std::shared_ptr<HeldValues> held) : held_(std::move(held)) {}
    QCoro::Task<std::optional<QString>> read(QString key) override {
        const auto held = held_;
        // The wait comes before the lookup, so a held read answers with what the store contains
        // when the gate opens, not when the read was asked for.
        co_await turn(held);
        if (!held->values.contains(key)) co_return std::nullopt;
        co_return held->values.value(key);
    }
    QCoro::Task<> write(QString key, QString value) override {
        const auto held = held_;
        co_await turn(held);
        held->values.insert(key, value);
    }
    QCoro::Task<> remove(QString key) override {
        const auto held = held_;
        co_await turn(held);
        held->values.remove(key);
    }

private:
    static QCoro::Task<> turn(std::shared_ptr<HeldValues> held) {
        // Compares the count before raising it: with holdAt 4 and four operations done, the fifth
        // call waits and the count becomes 5, so later calls pass even while that one is held.
        // Being static, it needs only the shared values, not the store.
        if (held->operations++ == held->holdAt) co_await held->gate.pass();
    }
    std::shared_ptr<HeldValues> held_;
};

// The development authenticator behind a gate: a dialog the user has not answered yet.
class HeldAuthenticator final : public PasskeyAuthenticator {
public:
    HeldAuthenticator(QString email, Gate* gate) : inner_(std::move(email)), gate_(gate) {}
    QCoro::Task<QJsonObject> getAssertion(QJsonObject options) override {
        // A null gate means the dialog answers at once. After the gate the call still uses inner_,
        // so the authenticator has to live until the call ends, and the gate itself belongs to the
        // fixture.
        if (gate_) co_await gate_->pass();
        co_return co_await inner_.getAssertion(std::move(options));
    }
    QCoro::Task<QJsonObject> createCredential(QJsonObject options) override {
        co_return co_await inner_.createCredential(std::move(options));
    }

private:
    DevPasskeyAuthenticator inner_;
    Gate* gate_;
};

// Reaches the client's pipeline for answers to copy.
class RawApi : public RozorOdiveApi {
public:
    using RozorOdiveApi::request;
};

// Public throughout: the table's rows prepare their cases on it.
class LifetimeTest : public StandinTest {
public:
    void SetUp() override {
        StandinTest::SetUp();
        ApiConfig::setBaseUrlOverride(standin().url().toString());
        const QJsonObject at = standin().control(QStringLiteral("advance"), QJsonObject{{"ms", 0}});
        clock.setNow(QDateTime::fromString(at["now"].toString(), Qt::ISODateWithMs));
        test::answerSecureStoreFrom(stored);
        vault = std::make_shared<AccountVault>(std::make_unique<HeldStore>(vaultValues));
        makeState();
    }

    // A state over the fixture's client and vault, with its realtime channels and passkey
    // authenticator held by the test.
    void makeState() {
        // The new state is built before the assignment destroys the old one. The client and the
        // vault are the fixture's and carry over from state to state, so whatever session or
        // parked account they hold carries over too.
        state = std::make_unique<AppState>(api);
        state->setVault(vault);
        state->setRealtimeChannelMaker([this](RealtimeChannel::Handlers handlers) {
            auto channel = std::make_unique<FakeRealtimeChannel>(std::move(handlers));
            // Noted before ownership goes to the state. The list keeps QPointers, which turn null
            // when a channel is destroyed, but the entries stay: its size counts the channels made
            // since the last clear, not those still alive.
            channels.append(channel.get());
            return channel;
        });
        state->signInArea().setAuthenticatorMaker([this](const QString& email) {
            // The flag is read when an authenticator is made, not when the maker is set, so a test
            // may still choose to hold the dialog after makeState.
            return std::make_unique<HeldAuthenticator>(email, holdAuthenticator ? &authenticatorGate : nullptr);
        });
    }

    void TearDown() override {
        // The state goes first, while its channels, store and base URL are still in place. The two
        // settings after it are made through static calls and would otherwise carry over into the
        // next test.
        state.reset();
        NamedChannels::setHostHandler(NamedChannels::secureStore, {});
        ApiConfig::setBaseUrlOverride({});
    }

    // A fresh session of `email` on the stand-in, as a sign-in answer carries it.
    static QJsonObject sessionOf(const QString& email) {
        RozorOdiveApi helper;
        run(helper.login(email, password));
        return QJsonObject{{"access_token", helper.authTokens()->accessToken},
                           {"refresh_token", helper.authTokens()->refreshToken}};
    }
    static QJsonObject answerOf(const QString& path) {
        RawApi helper;
        run(helper.login(demo, password));
        return run(helper.request("GET", path));
    }
    static ParkedAccount parkedOther() {
        RozorOdiveApi helper;
        run(helper.login(other, password));
        // The tokens are marked with the same account id as the record. The table's last check
        // relies on this when it looks for acc_other in the client's tokens.
        return ParkedAccount{.id = QStringLiteral("acc_other"), .email = other, .name = QStringLiteral("Other Account"),
                             .tokens = helper.authTokens()->withAccount(QStringLiteral("acc_other")), .refreshedAt = Clock::current().now()};
    }

    // The service requests so far (the control routes are not logged).
    static qsizetype logged() { return standin().requests().size(); }
    static QStringList loggedSince(qsizetype from) {
        // Takes a log length noted earlier as its starting index, so a log that has not grown
        // gives an empty list. Comparing lists rather than counts makes a failure print the
        // requests themselves, such as "GET /v1/plans".
        const QJsonArray all = standin().requests();
        QStringList out;
        for (qsizetype i = from; i < all.size(); ++i) {
            const QJsonObject request = all[i].toObject();
            out.append(request["method"].toString() + u' ' + request["path"].toString());
        }
        return out;
    }
    static bool loggedAfter(qsizetype from, const QString& method, const QString& path) {
        return standin().sentCount(method, path, from) > 0;
    }
    // Until nothing new has reached the stand-in for a while: whatever ran beside the held
    // wait has ended.
    static void settle() {
        // No count equals -1, so there are at least two readings, 40 ms apart: counts of 7, 9 and
        // 9 end it at the third. That quiet spell is much shorter than heldMs, which lets it
        // finish while a held answer is still out. Work that sends no request goes unnoticed here.
        qsizetype before = -1;
        while (true) {
            const qsizetype now = logged();
            if (now == before) return;
            before = now;
            waitUntil([] { return false; }, 40ms);
        }
    }

    // What an operation could have applied, read off the public accessors.
    QString fingerprint() const {
        // Needs a live state, so it can't be used after a deletion. The values become one string,
        // and a failed comparison shows which part moved. Phones count by id and name only, not by
        // status, and region latency by its keys, so a new measurement of a known region changes
        // nothing.
        const AppState& s = *state;
        QStringList parts{s.signedIn() ? "in" : "out",
                          s.accounts().accountLoaded() ? "account" : "-",
                          s.devicesLoaded() ? "devices" : "-",
                          s.firstLoadFailed() ? "failed" : "-",
                          s.accounts().accountId().value_or("-"),
                          s.accounts().accountName(),
                          s.accounts().accountEmail(),
                          s.accounts().cardLabel(),
                          QString::number(s.sessionEpoch()),
                          QString::number(s.catalogue().plans().size()),
                          QString::number(s.catalogue().regions().size()),
                          QString::number(s.phones().deviceProfiles().size()),
                          QString::number(channels.size())};
        for (const RozorOdive& phone : s.phones().devices()) parts << phone.id + u':' + phone.name;
        for (const ParkedAccount& account : s.accounts().parkedAccounts()) parts << QStringLiteral("parked ") + account.id;
        for (auto it = s.catalogue().regionLatency().cbegin(); it != s.catalogue().regionLatency().cend(); ++it) parts << it.key();
        return parts.join(u'|');
    }

    void signIn(const QString& email) {
        // A failed ASSERT leaves only this helper, not the test that called it; a caller that must
        // stop has to check HasFatalFailure. The settling at the end lets the rest of the first
        // load finish, so later request counts start from a quiet log.
        ASSERT_FALSE(run(state->signInArea().signIn(email, password)));
        ASSERT_TRUE(state->accounts().accountLoaded());
        settle();
    }

    TempAppData appData;
    TestClock clock;
    QHash<QString, QString> stored;
    RozorOdiveApi api;
    std::shared_ptr<HeldValues> vaultValues = std::make_shared<HeldValues>();
    std::shared_ptr<AccountVault> vault;
    std::unique_ptr<AppState> state;
    QList<QPointer<FakeRealtimeChannel>> channels;
    Gate authenticatorGate;
    bool holdAuthenticator = false;
};

// Where an operation waits: a service route that answers late, the passkey dialog, or the
// parked accounts' store.
struct Wait {
    // One of three kinds is in use at a time: a route when method is set, the dialog when
    // authenticator is true, or the vault when vaultOperation is 0 or more.
    QString method;
    QString path;
    std::function<QJsonObject()> answer;   // what the held route answers
    bool authenticator = false;
    // Counted from the start of the operation, beginning at 0, and not from the start of the test.
    int vaultOperation = -1;
    QString what() const {
        if (authenticator) return QStringLiteral("the passkey dialog");
        if (vaultOperation >= 0) return QStringLiteral("vault operation %1").arg(vaultOperation);
        return method + u' ' + path;
    }
};

Wait theDialog() {
    Wait wait;
    wait.authenticator = true;
    return wait;
}

Wait vaultAt(int operation) {
    Wait wait;
    wait.vaultOperation = operation;
    return wait;
}

// A disposed state can still be read, so its contents are compared afterwards. A deleted one can
// only be checked for requests and crashes. The third keeps the same state but gives it another
// account's session.
enum class Interruption { disposed, deleted, signedOutAndIn };

const char* nameOf(Interruption interruption) {
    switch (interruption) {
    case Interruption::disposed: return "disposed";
    case Interruption::deleted: return "deleted";
    case Interruption::signedOutAndIn: return "signed out and in again";
    }
    return "";
}

struct Operation {
    const char* what;
    // Run before the operation starts: a session to act in, answers of routes the stand-in
    // lacks (except the held one).
    std::function<void(LifetimeTest&, const Wait&)> prepare;
    // The coroutine holds only a reference to the state, which may be deleted while it waits. A
    // start function must therefore not touch the state again after the wait where it is
    // interrupted.
    std::function<QCoro::Task<>(AppState&)> start;
    QList<Wait> waits;
    // Whether the operation acts inside a session, so ending it and starting another is one of
    // the interruptions.
    bool inSession;
};

// Every operation's answer is awaited to its end; a refusal to a disposed state is expected.
QCoro::Task<> toTheEnd(QCoro::Task<> work) {
    // The frame owns the work, so the held coroutine lives on after the state is gone. Only these
    // two exception types are swallowed; anything else comes out of run and fails the case.
    try {
        co_await std::move(work);
    } catch (const StateDisposed&) {
    } catch (const ApiException&) {
    }
}

class LifetimeTable : public LifetimeTest {
public:
    void script(const QString& method, const QString& path, const QJsonObject& body, int delayMs = 0) {
        QJsonObject answer{{"status", 200}, {"body", body}};
        if (delayMs > 0) answer.insert("delay_ms", delayMs);
        standin().script(method, path, QJsonArray{answer});
    }
    // Scripts a route the stand-in lacks, unless it is the one held.
    void unlessHeld(const Wait& held, const QString& method, const QString& path, const QJsonObject& body) {
        // The held route gets its own delayed script later in runCase. Scripting it here as well
        // would queue a second, prompt answer for the same route.
        if (held.method != method || held.path != path) script(method, path, body);
    }

    void runCase(const Operation& operation, const Wait& wait, Interruption interruption) {
        SCOPED_TRACE(std::string(operation.what) + " at " + wait.what().toStdString() + ", " + nameOf(interruption));
        // Cases share one fixture, so everything the last one touched is put back first. The gates
        // need replacing because an opened one would let the next case straight through, and the
        // client is signed out because it outlives the state and may still hold a session.
        standin().reset();
        channels.clear();
        stored.clear();
        vaultValues->values.clear();
        vaultValues->operations = 0;
        vaultValues->holdAt = -1;
        vaultValues->gate = Gate();
        authenticatorGate = Gate();
        holdAuthenticator = false;
        makeState();
        run(api.signOut());

        operation.prepare(*this, wait);
        // Scripted after the preparation, whose own sign-in asks for some of the same routes and
        // would otherwise use up the late answer. It also comes before the log length is noted, so
        // a login made to build the answer is not taken for the operation's.
        if (!wait.method.isEmpty()) script(wait.method, wait.path, wait.answer(), heldMs);
        holdAuthenticator = wait.authenticator;
        // The preparation may have used the store already. If it took 3 operations, vaultAt(1)
        // sets holdAt to 4, which is the second operation after the start.
        if (wait.vaultOperation >= 0) vaultValues->holdAt = vaultValues->operations + wait.vaultOperation;
        const qsizetype before = logged();

        // A QCoro task starts running at once, so the operation is already on its way to its first
        // wait when this line returns.
        auto work = toTheEnd(operation.start(*state));
        // The operation waits where it was meant to, and nothing else of it is under way.
        if (!wait.method.isEmpty()) {
            ASSERT_TRUE(waitUntil([&] { return loggedAfter(before, wait.method, wait.path); }, 5s));
        } else if (wait.authenticator) {
            ASSERT_TRUE(waitUntil([&] { return authenticatorGate.reached; }, 5s));
        } else {
            if (!waitUntil([&] { return vaultValues->gate.reached || work.isReady(); }, 5s)) FAIL() << "neither held nor done";
            // The resume is listed with five vault waits but may need fewer. If it finishes
            // without reaching the gate there is nothing to interrupt, so it is run to its end and
            // the case is over.
            if (!vaultValues->gate.reached) {
                run(std::move(work));   // the operation has fewer waits on the vault
                return;
            }
        }
        settle();

        QString expected;
        qsizetype from = 0;
        switch (interruption) {
        case Interruption::disposed:
            state->dispose();
            // Taken after the disposal, so what dispose() itself changes is accepted and only a
            // later change fails.
            expected = fingerprint();
            from = logged();
            break;
        case Interruption::deleted:
            // Destroys the state while the operation is still suspended; the task in work keeps
            // its coroutine frame alive.
            state.reset();
            from = logged();
            break;
        case Interruption::signedOutAndIn:
            // The second session belongs to the other account, so anything of demo's that lands
            // late shows up as a difference.
            run(state->signOutApp());
            signIn(other);
            expected = fingerprint();
            from = logged();
            break;
        }
        // Both gates are opened whichever was used, since opening an unused one has no effect on
        // the case. A held route needs no release: its answer comes when its delay is over.
        authenticatorGate.open->complete();
        vaultValues->gate.open->complete();
        // The work can end before the held answer arrives; root, for one, returns without waiting
        // for its request. That is why the full hold time is still waited out afterwards.
        EXPECT_NO_THROW(run(std::move(work)));
        // The held answer has come and anything it would have led to has had its turn.
        waitUntil([] { return false; }, std::chrono::milliseconds(heldMs));
        settle();

        // A new session may send requests of its own, so silence is demanded only where no session
        // follows.
        if (interruption != Interruption::signedOutAndIn) {
            EXPECT_EQ(loggedSince(from), QStringList()) << "requests after disposal";
        }
        if (state) EXPECT_EQ(fingerprint(), expected);
        if (wait.vaultOperation >= 0) {
            // A resume the state no longer takes leaves the account parked, unless the client
            // already holds its session (which the next start restores).
            vaultValues->holdAt = -1;
            const auto parked = run(vault->list());
            // Being in neither place would mean the account was lost between leaving the vault and
            // reaching the client. The client belongs to the fixture, so this can be asked after
            // the state was deleted too.
            const bool held = api.authTokens() && api.authTokens()->accountId == QStringLiteral("acc_other");
            EXPECT_TRUE(parked.size() == 1 || held);
        }
    }

    // These late bodies carry names and an email seen nowhere else in the cases, so taking one
    // changes the fingerprint. The bought phone has an id of its own and would show as an extra
    // entry.
    static QJsonObject lateAccount() {
        return {{"id", "acc_demo"}, {"email", "late@orvane.example"}, {"name", "Late Name"}};
    }
    static QJsonObject boughtPhone() {
        return {{"device", QJsonObject{{"id", "ph-9001"}, {"name", "Bought"}, {"model", "Pixel 8"}, {"region", "US"},
                                       {"plan", "cloud"}, {"state", "provisioning"}}}};
    }
    static QJsonObject latePhone() {
        return {{"device", QJsonObject{{"id", "ph-1001"}, {"name", "Late"}, {"model", "Pixel 8"}, {"region", "US"},
                                       {"plan", "cloud"}, {"state", "online"}}}};
    }
};

QList<Operation> operations() {
    // Logs in afresh on each call, so every case gets tokens issued after its own reset.
    const auto demoSession = [] { return LifetimeTest::sessionOf(demo); };
    const auto bootstrapWaits = [](QList<Wait> waits) {
        // The account request belongs to the first load that follows a sign-in. Adding it here
        // tests each of these sign-ins both before and after the session exists.
        waits.append({"GET", "/v1/account", [] { return LifetimeTable::lateAccount(); }});
        return waits;
    };
    const auto signedIn = [](LifetimeTest& t, const Wait&) { t.signIn(demo); };
    const auto nothing = [](LifetimeTest&, const Wait&) {};
    return {
        {"password sign-in", nothing,
         [](AppState& s) -> QCoro::Task<> { co_await s.signInArea().signIn(demo, password); },
         {{"POST", "/v1/auth/login", demoSession},
          {"GET", "/v1/plans", [] { return LifetimeTest::answerOf("/v1/plans"); }},
          {"GET", "/v1/account", [] { return LifetimeTable::lateAccount(); }},
          {"GET", "/v1/devices", [] { return QJsonObject{{"devices", QJsonArray{}}}; }}},
         false},
        {"Google sign-in",
         [demoSession](LifetimeTest& t, const Wait& held) {
             // The cast holds because only runCase, a member of LifetimeTable, calls prepare. The
             // session is fetched even when the route is the held one, as the argument is
             // evaluated before the call.
             static_cast<LifetimeTable&>(t).unlessHeld(held, "POST", "/v1/auth/google", demoSession());
         },
         [](AppState& s) -> QCoro::Task<> { co_await s.signInArea().signInWithGoogle(QStringLiteral("google-id-token")); },
         bootstrapWaits({{"POST", "/v1/auth/google", demoSession}}), false},
        {"passkey sign-in",
         [demoSession](LifetimeTest& t, const Wait& held) {
             auto& table = static_cast<LifetimeTable&>(t);
             table.unlessHeld(held, "POST", "/v1/auth/passkeys/challenge", {{"challenge_id", "pk-1"}, {"options", QJsonObject{}}});
             table.unlessHeld(held, "POST", "/v1/auth/passkeys/verify", demoSession());
         },
         [](AppState& s) -> QCoro::Task<> { co_await s.signInArea().signInWithPasskey(demo); },
         bootstrapWaits({{"POST", "/v1/auth/passkeys/challenge", [] { return QJsonObject{{"challenge_id", "pk-1"}, {"options", QJsonObject{}}}; }},
                         theDialog(),
                         {"POST", "/v1/auth/passkeys/verify", demoSession}}),
         false},
        {"approval sign-in", nothing,
         [](AppState& s) -> QCoro::Task<> {
             // The start and the approval run to their end before the poll, so the state is still
             // there when it is used again; only waits inside the poll are interrupted. The
             // approval is real, so when the account request is the held one, the poll signs in
             // and the first load gets that far.
             const ApiDeviceLoginStart started = co_await s.signInArea().startDeviceLogin();
             RozorOdiveApi approver;
             co_await approver.login(demo, password);
             co_await approver.approveDeviceLogin(started.requestId(), started.userCode());
             co_await s.signInArea().pollDeviceLogin(started);
         },
         bootstrapWaits({{"POST", "/v1/auth/device/poll", [] { return QJsonObject{{"status", "pending"}}; }}}), false},
        {"resume of a parked account",
         [](LifetimeTest& t, const Wait&) { run(t.vault->park(LifetimeTest::parkedOther())); },
         [](AppState& s) -> QCoro::Task<> { co_await s.tryRestore(); },
         {vaultAt(0), vaultAt(1), vaultAt(2), vaultAt(3), vaultAt(4),
          {"GET", "/v1/account", [] { return QJsonObject{{"id", "acc_other"}, {"email", "late@orvane.example"}, {"name", "Late Name"}}; }}},
         false},
        {"phone list", signedIn, [](AppState& s) -> QCoro::Task<> { co_await s.phones().loadDevices(); },
         {{"GET", "/v1/devices", [] { return QJsonObject{{"devices", QJsonArray{}}}; }},
          {"GET", "/v1/devices/ph-1001", [] { return LifetimeTable::latePhone(); }}},
         true},
        {"phone re-read", signedIn, [](AppState& s) -> QCoro::Task<> { co_await s.phones().syncDevice("ph-1001"); },
         {{"GET", "/v1/devices/ph-1001", [] { return LifetimeTable::latePhone(); }}}, true},
        {"device profiles", signedIn, [](AppState& s) -> QCoro::Task<> { co_await s.phones().loadDeviceProfiles(); },
         {{"GET", "/v1/device-profiles", [] { return QJsonObject{{"profiles", QJsonArray{QJsonObject{{"id", "late"}}}}}; }}},
         false},   // the service's models, kept for the state's life whoever is signed in
        {"catalogue", signedIn, [](AppState& s) -> QCoro::Task<> { co_await s.catalogue().loadCatalog(); },
         {{"GET", "/v1/plans", [] { return QJsonObject{{"plans", QJsonArray{}}}; }}}, false},
        {"regions", signedIn, [](AppState& s) -> QCoro::Task<> { co_await s.catalogue().refreshRegions(); },
         {{"GET", "/v1/regions", [] { return QJsonObject{{"regions", QJsonArray{}}}; }}}, false},
        {"account record", signedIn, [](AppState& s) -> QCoro::Task<> { co_await s.accounts().loadAccount(); },
         {{"GET", "/v1/account", [] { return LifetimeTable::lateAccount(); }}}, true},
        {"purchase", signedIn,
         [](AppState& s) -> QCoro::Task<> {
             // The plan and region are looked up in the catalogue that the sign-in loaded. They
             // are copied into the frame, so they last as long as the purchase waits.
             const Plan plan = s.catalogue().phonePlan(QStringLiteral("cloud"));
             const Region region = s.catalogue().phoneRegion(QStringLiteral("US"));
             co_await s.phones().createDevice(QStringLiteral("Android 15"), {}, QStringLiteral("idem_lifetime"),
                                              QStringLiteral("Bought"), plan, region, BillingTerm::month);
         },
         {{"POST", "/v1/devices", [] { return LifetimeTable::boughtPhone(); }}}, true},
        {"tending the parked accounts with a push token",
         [](LifetimeTest& t, const Wait&) {
             // Parked only after the sign-in has settled, so the request held later comes from the
             // tending and not from demo's first load.
             t.signIn(demo);
             run(t.vault->park(LifetimeTest::parkedOther()));
         },
         [](AppState& s) -> QCoro::Task<> {
             co_await s.accounts().tendOthers(true, std::make_pair(QStringLiteral("fcm"), QStringLiteral("push-token")));
         },
         {{"GET", "/v1/account", [] { return QJsonObject{{"id", "acc_other"}, {"email", "late@orvane.example"}, {"name", "Late Name"}}; }}},
         false},
        {"start", signedIn, [](AppState& s) -> QCoro::Task<> { co_await s.phones().startNow(QStringLiteral("ph-1001")); },
         {{"POST", "/v1/devices/ph-1001/start", [] { return QJsonObject{}; }}}, true},
        {"power off", signedIn, [](AppState& s) -> QCoro::Task<> { co_await s.phones().powerOffNow(QStringLiteral("ph-1001")); },
         {{"POST", "/v1/devices/ph-1001/stop", [] { return QJsonObject{}; }}}, true},
        {"restart", signedIn, [](AppState& s) -> QCoro::Task<> { co_await s.phones().restart(QStringLiteral("ph-1001")); },
         {{"POST", "/v1/devices/ph-1001/restart", [] { return QJsonObject{}; }}}, true},
        {"rename", signedIn,
         [](AppState& s) -> QCoro::Task<> { co_await s.phones().rename(QStringLiteral("ph-1001"), QStringLiteral("Late")); },
         {{"PATCH", "/v1/devices/ph-1001", [] { return QJsonObject{}; }}}, true},
        {"model", signedIn,
         [](AppState& s) -> QCoro::Task<> { co_await s.phones().setModel(QStringLiteral("ph-1001"), QStringLiteral("Late")); },
         {{"PATCH", "/v1/devices/ph-1001", [] { return QJsonObject{}; }}}, true},
        {"device profile", signedIn,
         [](AppState& s) -> QCoro::Task<> { co_await s.phones().applyDeviceProfile(QStringLiteral("ph-1001"), QStringLiteral("late")); },
         {{"PATCH", "/v1/devices/ph-1001", [] { return QJsonObject{}; }}}, true},
        {"root", signedIn,
         [](AppState& s) -> QCoro::Task<> {
             // This call is not awaited, so the operation ends at once while its request is still
             // out. The case then depends on the log to see the request arrive.
             s.phones().setRoot(QStringLiteral("ph-1001"), true);
             co_return;
         },
         {{"POST", "/v1/devices/ph-1001/root", [] { return QJsonObject{}; }}}, true},
        {"reset", signedIn,
         [](AppState& s) -> QCoro::Task<> { co_await s.phones().resetDevice(QStringLiteral("ph-1001"), ResetMode::factory); },
         {{"POST", "/v1/devices/ph-1001/reset", [] { return QJsonObject{{"mode", "factory"}}; }}}, true},
        {"delete", signedIn, [](AppState& s) -> QCoro::Task<> { co_await s.phones().deleteDevice(QStringLiteral("ph-1001")); },
         {{"DELETE", "/v1/devices/ph-1001", [] { return QJsonObject{}; }}}, true},
    };
}

TEST_F(LifetimeTable, NothingLandsAfterTheStateWasDisposedDeletedOrSignedInAgain) {
    for (const Operation& operation : operations()) {
        for (const Wait& wait : operation.waits) {
            for (const Interruption interruption : {Interruption::disposed, Interruption::deleted, Interruption::signedOutAndIn}) {
                // An operation outside a session skips the third interruption. Password sign-in
                // thus gives 4 waits times 2, or 8 cases, and the phone list 2 times 3, or 6.
                if (interruption == Interruption::signedOutAndIn && !operation.inSession) continue;
                runCase(operation, wait, interruption);
                // A failed ASSERT returns from runCase only. Without this check the remaining
                // cases would go on from a half-finished one.
                if (HasFatalFailure()) return;
            }
        }
    }
}

TEST_F(LifetimeTest, ADisposedStateRefusesEveryRoadIntoASessionWithoutARequest) {
    // Gives the restore something it could take up, so its refusal below means more than an empty
    // vault. The account must still be parked at the end.
    run(vault->park(parkedOther()));
    state->dispose();
    const qsizetype before = logged();
    EXPECT_THROW(run(state->signInArea().signIn(demo, password)), StateDisposed);
    EXPECT_THROW(run(state->signInArea().signInWithGoogle(QStringLiteral("token"))), StateDisposed);
    EXPECT_THROW(run(state->signInArea().signInWithPasskey(demo)), StateDisposed);
    EXPECT_THROW(run(state->signInArea().verifyTwoFactor(QStringLiteral("ch"), QStringLiteral("123456"))), StateDisposed);
    EXPECT_THROW(run(state->signInArea().startDeviceLogin()), StateDisposed);
    EXPECT_THROW(run(state->signInArea().requestPasswordReset(demo)), StateDisposed);
    // Restoring and the two loads after it end quietly instead of throwing: an exception from any
    // of them would fail the test.
    EXPECT_FALSE(run(state->tryRestore()));
    run(state->retryFirstLoad());
    run(state->bootstrapForViewer());
    EXPECT_FALSE(state->signedIn());
    EXPECT_EQ(loggedSince(before), QStringList());
    EXPECT_EQ(run(vault->list()).size(), 1);
}

TEST_F(LifetimeTest, ADisposedStateRefusesEveryPhoneActionWithoutARequest) {
    struct Action {
        const char* what;
        std::function<QCoro::Task<>(AppState&)> start;
    };
    const QString id = QStringLiteral("ph-1001");
    // Unlike the table's start functions, most of these capture the id. A coroutine lambda reads
    // its captures from the lambda object, not from its frame, so the array has to outlive each
    // run, as it does here.
    const Action actions[] = {
        {"start", [id](AppState& s) -> QCoro::Task<> { co_await s.phones().startNow(id); }},
        {"power off", [id](AppState& s) -> QCoro::Task<> { co_await s.phones().powerOffNow(id); }},
        {"restart", [id](AppState& s) -> QCoro::Task<> { co_await s.phones().restart(id); }},
        {"rename", [id](AppState& s) -> QCoro::Task<> { co_await s.phones().rename(id, QStringLiteral("Late")); }},
        {"model", [id](AppState& s) -> QCoro::Task<> { co_await s.phones().setModel(id, QStringLiteral("Late")); }},
        {"device profile", [id](AppState& s) -> QCoro::Task<> { co_await s.phones().applyDeviceProfile(id, QStringLiteral("late")); }},
        {"root",
         [id](AppState& s) -> QCoro::Task<> {
             // Refused inside the call itself. The exception is kept in the task and thrown again
             // by run, so it is caught like that of the awaited actions.
             s.phones().setRoot(id, true);
             co_return;
         }},
        {"reset", [id](AppState& s) -> QCoro::Task<> { co_await s.phones().resetDevice(id, ResetMode::factory); }},
        {"delete", [id](AppState& s) -> QCoro::Task<> { co_await s.phones().deleteDevice(id); }},
        {"purchase",
         [](AppState& s) -> QCoro::Task<> {
             const Plan plan = s.catalogue().phonePlan(QStringLiteral("cloud"));
             const Region region = s.catalogue().phoneRegion(QStringLiteral("US"));
             co_await s.phones().createDevice(QStringLiteral("Android 15"), {}, QStringLiteral("idem_disposed"),
                                              QStringLiteral("Bought"), plan, region, BillingTerm::month);
         }},
    };
    signIn(demo);
    state->dispose();
    const QString expected = fingerprint();
    QStringList statuses;
    // The fingerprint leaves status out, yet an action such as start or power off could change it
    // ahead of the service's answer, so it is compared separately.
    for (const RozorOdive& phone : state->phones().devices()) statuses << phone.id + u':' + QString::number(int(phone.status));
    const qsizetype before = logged();
    for (const Action& action : actions) {
        SCOPED_TRACE(action.what);
        EXPECT_THROW(run(action.start(*state)), StateDisposed);
    }
    settle();
    EXPECT_EQ(loggedSince(before), QStringList());
    EXPECT_EQ(fingerprint(), expected);
    QStringList after;
    for (const RozorOdive& phone : state->phones().devices()) after << phone.id + u':' + QString::number(int(phone.status));
    EXPECT_EQ(after, statuses);
}

TEST_F(LifetimeTest, ADisposedStateSignsOutWithoutTellingTheService) {
    signIn(demo);
    state->dispose();
    const qsizetype before = logged();
    run(state->signOutApp());
    // Gives a request sent in the background time to reach the log before the log is compared.
    settle();
    EXPECT_EQ(loggedSince(before), QStringList());
}

TEST_F(LifetimeTest, ABootstrapOvertakenByASwitchInItsFirstWaveStartsNoListLoad) {
    signIn(other);
    ASSERT_TRUE(run(state->accounts().beginAddAccount()));
    signIn(demo);
    // Run to its end and settled before the log length is noted, so that its requests don't count
    // below.
    run(state->accounts().tendOthers());
    settle();

    // Demo's first load again, held in its first wave while the switch to other runs.
    standin().script("GET", "/v1/plans",
                     QJsonArray{QJsonObject{{"status", 200}, {"body", answerOf("/v1/plans")}, {"delay_ms", heldMs}}});
    const qsizetype before = logged();
    auto retry = state->retryFirstLoad();
    ASSERT_TRUE(waitUntil([&] { return loggedAfter(before, "GET", "/v1/plans"); }, 5s));
    // The switch runs in full while demo's retry still waits for its plans, so that retry resumes
    // in a state that now belongs to another account.
    run(state->accounts().switchAccount(QStringLiteral("acc_other")));
    ASSERT_TRUE(waitUntil([&] { return state->devicesLoaded(); }, 5s));
    run(std::move(retry));
    // The switch and the retry may both end before the hold time is over. Waiting it out gives a
    // phone list wrongly started by demo's load the chance to be logged, which would make the
    // count 2.
    waitUntil([] { return false; }, std::chrono::milliseconds(heldMs));
    settle();

    // One phone list: the one other's own first load asked for.
    EXPECT_EQ(standin().sentCount(QStringLiteral("GET"), QStringLiteral("/v1/devices"), before), 1);
    EXPECT_EQ(state->accounts().accountId(), QStringLiteral("acc_other"));
    QStringList ids;
    for (const RozorOdive& phone : state->phones().devices()) ids << phone.id;
    // A list from demo's load would show ph-1001 here.
    EXPECT_EQ(ids, QStringList{"ph-2001"});
}

}  // namespace lifetime
