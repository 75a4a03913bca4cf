#include "phones_fixture.h"
#include "state_fixture.h"

#include "records/api_subscription.h"
#include "state/sharing_area.h"
#include "support/phone_json.h"

using namespace std::chrono_literals;
using test::DevicesStandinTest;
using test::DevicesState;
using test::run;

using test::phoneJson;

namespace {

// The demo account's phones in the order the service lists them. Tests compare it with ids()
// directly, so the order matters as much as the ids.
const QStringList demoPhones{"ph-1001", "ph-1002", "ph-1003"};

// An operation started on a test's state; its answer is still on the way when it returns.
struct Late {
    // Names the row in SCOPED_TRACE, so that a failure inside a loop tells which operation it
    // belongs to.
    const char* what;
    // The task keeps a reference to the state it is given, so that state must live until the task
    // has been run.
    std::function<QCoro::Task<>(DevicesState&)> start;
};

// Changes of ph-1001 that the stand-in accepts.
QList<Late> acceptedChanges() {
    // The lambdas capture nothing and take the state as a parameter. A coroutine's captures live
    // in the lambda object, not in its frame, so a capture here would tie a running task to the
    // life of its Late entry.
    return {
        {"rename", [](DevicesState& s) -> QCoro::Task<> { co_await s.phones().rename("ph-1001", "Desk"); }},
        {"model", [](DevicesState& s) -> QCoro::Task<> { co_await s.phones().setModel("ph-1001", "Pixel 9"); }},
        {"profile", [](DevicesState& s) -> QCoro::Task<> { co_await s.phones().applyDeviceProfile("ph-1001", "pixel-8-pro"); }},
    };
}

// Whether each notification showed a refresh running.
// The refreshing flag as each notification leaves it, repeats folded: other loads that join a refresh
// (incidents) notify too, at moments of their own.
struct RefreshTrail {
    // The connection stores the address of this object, so a trail must not be copied or moved
    // while the state can still notify.
    explicit RefreshTrail(AppState& state) {
        QObject::connect(&state, &AppState::changed, &state, [this, &state] {
            const bool refreshing = state.phones().refreshingDevices();
            // Appends only when the flag differs from the last entry: notifications that show
            // true, true, false leave [true, false].
            if (seen.isEmpty() || seen.last() != refreshing) seen.append(refreshing);
        });
    }
    // Begins with the first notification, not with the flag's value when the trail was made.
    QList<bool> seen;
};

// The record builder and the list operations, without a service.
class DeviceRecordTest : public ::testing::Test {
protected:
    // The clock is not handed to the state, yet the state follows it: the tests expect paidUntil
    // to equal clock.now() exactly.
    TestClock clock;
    // Must stand before the state, which is built on it: members are constructed in this order and
    // destroyed in reverse.
    RozorOdiveApi api;
    DevicesState state{api};
};

}  // namespace

// ---- Loading

TEST_F(DevicesStandinTest, LoadsEveryPageWithItsDetails) {
    // Three phones at two a page come as 2 + 1, which is why two list requests are expected below.
    standin().configure({{"page_size", 2}});
    run(state.phones().loadDevices());
    EXPECT_EQ(state.ids(), demoPhones);   // the other account's phone is not listed
    EXPECT_EQ(requestsTo("GET", "/v1/devices").size(), 2);
    // The list is followed by one detail request for each phone.
    EXPECT_EQ(requestsTo("GET", "/v1/devices/ph-1002").size(), 1);
    const RozorOdive& shop = state.phones().device("ph-1002");
    EXPECT_EQ(shop.name, QStringLiteral("Shop"));
    EXPECT_EQ(shop.status, DeviceStatus::offline);
    EXPECT_EQ(shop.term, BillingTerm::week);
    // A phone without a subscription has a price of -1, so a positive price shows that the
    // subscription was read too.
    EXPECT_GT(shop.priceCents, 0);
    EXPECT_EQ(shop.daysLeft, 4);
    EXPECT_EQ(shop.plan.id, QStringLiteral("lite"));
    EXPECT_EQ(state.phones().device("ph-1001").status, DeviceStatus::online);
    EXPECT_TRUE(state.devicesLoaded());
    // The whole load is told once, not once for each page or phone.
    EXPECT_EQ(notices, 1);
}

TEST_F(DevicesStandinTest, ARepeatedCursorEndsPagingAndADuplicateKeepsItsFirstPlace) {
    // Builds one page of the list answer: a minimal record for each id, and the cursor that leads
    // to the next page.
    const auto page = [](QStringList ids, const char* next) {
        QJsonArray devices;
        for (const QString& id : ids) devices.append(phoneJson(id));
        return QJsonObject{{"body", QJsonObject{{"devices", devices}, {"next_cursor", next}}}};
    };
    // The second page hands out "c2" again, the cursor it was itself asked for with. Following it
    // would ask for the same page without end.
    standin().script("GET", "/v1/devices",
                     {page({"ph-1003", "ph-1001"}, "c2"), page({"ph-1002", "ph-1003"}, "c2")});
    run(state.phones().loadDevices());
    // ph-1003 is listed on both pages and stays at the front, where the first page put it.
    EXPECT_EQ(state.ids(), (QStringList{"ph-1003", "ph-1001", "ph-1002"}));
    EXPECT_EQ(requestsTo("GET", "/v1/devices").size(), 2);
    // The duplicate is dropped before the details are fetched, so it costs no second request.
    EXPECT_EQ(requestsTo("GET", "/v1/devices/ph-1003").size(), 1);
}

TEST_F(DevicesStandinTest, ADetailThatIsNotFoundIsGoneOnlyWhenItWasListed) {
    // Never listed: not a notice.
    standin().script("GET", "/v1/devices/ph-1003", {error(404, "not_found")});
    run(state.phones().loadDevices());
    EXPECT_EQ(state.ids(), (QStringList{"ph-1001", "ph-1002"}));
    EXPECT_TRUE(state.phones().goneDeviceIds().isEmpty());

    // The refusal of ph-1003 is used up, so this load lists all three phones. Only then can the
    // loss of ph-1002 count as the loss of a listed phone.
    run(state.phones().loadDevices());
    standin().script("GET", "/v1/devices/ph-1002", {error(404, "not_found")});
    run(state.phones().loadDevices());
    EXPECT_EQ(state.ids(), (QStringList{"ph-1001", "ph-1003"}));
    // ph-1003 was refused in the same way earlier but is not in the set, because it was not listed
    // at the time.
    EXPECT_EQ(state.phones().goneDeviceIds(), QSet<QString>{"ph-1002"});
}

TEST_F(DevicesStandinTest, AnyOtherFailureFailsTheWholeLoad) {
    // Only one of the three details fails; the other two phones could have been shown.
    standin().script("GET", "/v1/devices/ph-1002", {error(500, "internal")});
    EXPECT_EQ(refusal(state.phones().loadDevices()).code(), QStringLiteral("internal"));
    // A partial list would make ph-1002 look removed, so nothing of the load is kept and no
    // listener is told.
    EXPECT_TRUE(state.phones().devices().isEmpty());
    EXPECT_FALSE(state.devicesLoaded());
    EXPECT_EQ(notices, 0);
}

TEST_F(DevicesStandinTest, ALoadOfAnEndedSessionChangesNothing) {
    for (const test::SessionEnd& c : test::sessionEnds) {
        SCOPED_TRACE(c.what);
        // Each way of ending gets its own client and state, since the end leaves them signed out
        // or disposed for good.
        RozorOdiveApi client;
        run(client.login(QStringLiteral("demo@orvane.example"), QStringLiteral("demo-password")));
        DevicesState fresh(client);
        signedInWithoutPhones(fresh);
        auto load = fresh.phones().loadDevices();   // already sent: tasks start at once
        // The session ends between the request and its answer. The load must then finish without
        // throwing and without storing what it received.
        c.end(fresh);
        run(std::move(load));
        EXPECT_TRUE(fresh.phones().devices().isEmpty());
        EXPECT_FALSE(fresh.devicesLoaded());
    }
}

TEST_F(DevicesStandinTest, ALoadKeepsAPhoneBoughtMeanwhileAndDoesNotBringBackOneRemoved) {
    run(state.phones().loadDevices());
    // Started but not yet run, so the next two steps fall between the request and its answers.
    auto load = state.phones().loadDevices();
    // Both happen while the load's answers are on their way.
    state.put(phoneJson("ph-new", {{"state", "provisioning"}}));
    // The service still lists this phone, so the answers on their way contain it. Forgetting it
    // here must outweigh them.
    state.phones().forget("ph-1002");
    run(std::move(load));
    // ph-new is missing from the answers and ph-1002 is in them, yet both local changes hold, and
    // neither counts as gone.
    EXPECT_EQ(state.ids(), (QStringList{"ph-1001", "ph-1003", "ph-new"}));
    EXPECT_TRUE(state.phones().goneDeviceIds().isEmpty());
    // The next load judges the new phone like any other.
    run(state.phones().loadDevices());
    // Phones already listed keep their places and newcomers go to the end, so ph-1002 comes back
    // behind ph-1003 although the service lists it before.
    EXPECT_EQ(state.ids(), (QStringList{"ph-1001", "ph-1003", "ph-1002"}));
    // The service does not know ph-new. It was listed before this load began, so its absence now
    // makes it gone.
    EXPECT_EQ(state.phones().goneDeviceIds(), QSet<QString>{"ph-new"});
}

TEST_F(DevicesStandinTest, AReloadNamesOnlyTheRecordsItChangedAndAListThatMovedAsAWhole) {
    run(state.phones().loadDevices());
    QList<StateChange> seen;
    // changedIn says what changed, where changed only says that something did.
    QObject::connect(&state, &AppState::changedIn, &state, [&seen](const StateChange& change) { seen.append(change); });
    // Returns the changes told by one load. The turn has to end first, because changes of records
    // are gathered and told together at its end.
    const auto reload = [&] {
        seen.clear();
        run(state.phones().loadDevices());
        test::endTurn(state);
        return seen;
    };
    // An empty set means that the phones were read and no record differs. It is a different value
    // from StateChange::of(phones) below, which names no set at all.
    EXPECT_EQ(reload(), QList<StateChange>{StateChange::phones(QSet<QString>())}) << "nothing new";
    // Changes the phone on the service's side only; the state learns of it with the next load.
    standin().control(QStringLiteral("phone_state"), QJsonObject{{"id", "ph-1001"}, {"state", "offline"}});
    EXPECT_EQ(reload(), QList<StateChange>{StateChange::phones({"ph-1001"})}) << "one phone stopped";
    EXPECT_EQ(state.phones().device("ph-1001").status, DeviceStatus::offline);
    standin().script("GET", "/v1/devices/ph-1002", {error(404, "not_found")});
    // A removal moves the places of other phones, so the list is reported as a whole and not by
    // the id that left.
    EXPECT_EQ(reload(), QList<StateChange>{StateChange::of(StatePart::phones)}) << "a phone gone";
    EXPECT_EQ(state.phones().deviceOrNull("ph-1002"), nullptr);
    // ph-1003 has moved from place 2 to place 1 and must still be found by its id.
    EXPECT_EQ(state.phones().device("ph-1003").id, "ph-1003");
}

TEST_F(DevicesStandinTest, TwoQuickRefreshesMakeOneLoad) {
    RefreshTrail trail(state);
    auto first = state.phones().refreshDevices();
    // The flag is up as soon as the call returns, before any answer has come.
    EXPECT_TRUE(state.phones().refreshingDevices());
    // The second call joins the running load, so it is finished first here and still sends no list
    // request of its own.
    run(state.phones().refreshDevices());
    run(std::move(first));
    EXPECT_FALSE(state.phones().refreshingDevices());
    EXPECT_EQ(requestsTo("GET", "/v1/devices").size(), 1);
    EXPECT_EQ(state.ids(), demoPhones);
    // Stops the test here if nothing was recorded, since first() and last() may not be called on
    // an empty list.
    ASSERT_FALSE(trail.seen.isEmpty());
    EXPECT_TRUE(trail.seen.first());
    EXPECT_FALSE(trail.seen.last());
}

TEST_F(DevicesStandinTest, ARefreshSwallowsItsFailure) {
    RefreshTrail trail(state);
    standin().script("GET", "/v1/devices", {error(503, "unavailable")});
    // A refresh reports its failure to no caller, unlike loadDevices(), which throws it.
    EXPECT_NO_THROW(run(state.phones().refreshDevices()));
    // Lets the last notification arrive before the trail is compared as a whole.
    test::endTurn(state);
    EXPECT_FALSE(state.phones().refreshingDevices());
    EXPECT_FALSE(state.devicesLoaded());
    // The flag falls after a failure too; otherwise a refresh indicator would stay on.
    EXPECT_EQ(trail.seen, (QList<bool>{true, false}));
}

TEST_F(DevicesStandinTest, NothingIsRequestedOutsideASession) {
    struct Case {
        const char* what;
        std::function<void(DevicesState&)> end;
    };
    const Case cases[] = {
        {"signed out", [](DevicesState& s) { run(s.signOutApp(true)); }},
        {"disposed", [](DevicesState& s) { s.dispose(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RozorOdiveApi client;
        run(client.login(QStringLiteral("demo@orvane.example"), QStringLiteral("demo-password")));
        DevicesState fresh(client);
        signedInWithoutPhones(fresh);
        c.end(fresh);
        // Signing in and the refused first list have sent requests of their own. The count starts
        // anew here so that they are left out.
        firstRequest = standin().requests().size();
        run(fresh.phones().loadDevices());
        run(fresh.phones().refreshDevices());
        run(fresh.phones().syncDevice("ph-1001"));
        // Without a session the answer is a plain false, not an exception.
        EXPECT_FALSE(run(fresh.phones().ensureDevice("ph-1001")));
        EXPECT_TRUE(fresh.phones().devices().isEmpty());
        EXPECT_FALSE(fresh.phones().refreshingDevices());
        EXPECT_TRUE(requestsTo("GET", "/v1/devices").isEmpty());
        EXPECT_TRUE(requestsTo("GET", "/v1/devices/ph-1001").isEmpty());
    }
}

// ---- Re-reading one phone

TEST_F(DevicesStandinTest, AReReadThatIsNotFoundNotesTheRightKindOfGone) {
    run(state.phones().loadDevices());
    standin().script("GET", "/v1/devices/ph-1001", {error(404, "not_found")});
    standin().script("GET", "/v1/devices/ph-1002", {error(404, "not_found")});
    standin().script("GET", "/v1/devices/ph-1003", {error(503, "unavailable")});
    // The flag only decides how a missing phone is recorded: as handed over here, as gone in the
    // next call, which leaves it out.
    run(state.phones().syncDevice("ph-1001", /*handedOver=*/true));
    run(state.phones().syncDevice("ph-1002"));
    run(state.phones().syncDevice("ph-1003"));   // swallowed, nothing changes
    // A 404 removes the phone from the list, while a 503 says nothing about the phone and leaves
    // it there.
    EXPECT_EQ(state.ids(), QStringList{"ph-1003"});
    EXPECT_EQ(state.phones().handedOverDeviceIds(), QSet<QString>{"ph-1001"});
    EXPECT_EQ(state.phones().goneDeviceIds(), QSet<QString>{"ph-1002"});
    EXPECT_EQ(state.phones().consumeGoneNotice("ph-1001"), PhonesArea::GoneNotice::handedOver);
    // Asking takes the notice away, so each one is given once and the second call finds none.
    EXPECT_EQ(state.phones().consumeGoneNotice("ph-1001"), PhonesArea::GoneNotice::none);
    EXPECT_EQ(state.phones().consumeGoneNotice("ph-1002"), PhonesArea::GoneNotice::gone);
    EXPECT_EQ(state.phones().consumeGoneNotice("ph-1003"), PhonesArea::GoneNotice::none);
    // Both sets are empty because the notices were consumed above, not because of another load.
    EXPECT_TRUE(state.phones().handedOverDeviceIds().isEmpty());
    EXPECT_TRUE(state.phones().goneDeviceIds().isEmpty());
}

TEST_F(DevicesStandinTest, AReReadOfAPhoneBeingDeletedForgetsIt) {
    run(state.phones().loadDevices());
    // An extra area that writes down what it is told, to show that a removal reaches areas beyond
    // the phone area.
    auto& probe = state.addArea(std::make_unique<test::ProbeArea>());
    // A provisioning watch on the phone. The QPointer turns null when the timer is destroyed,
    // which makes its end visible without owning it.
    const QPointer<ClockTimer> watch = state.phones().provision("ph-1002", [] {});
    // The request succeeds, but the record says the phone is being deleted. That has to count the
    // same as a 404.
    standin().script("GET", "/v1/devices/ph-1002",
                     {QJsonObject{{"body", QJsonObject{{"device", phoneJson("ph-1002", {{"deleting", true}})}}}}});
    run(state.phones().syncDevice("ph-1002"));
    EXPECT_EQ(state.ids(), (QStringList{"ph-1001", "ph-1003"}));
    EXPECT_EQ(state.phones().goneDeviceIds(), QSet<QString>{"ph-1002"});
    // An object given to deleteLater() lives until its deferred-delete event is handled. The
    // events are sent here so that the QPointer below tells whether the watch has ended.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(watch);
    // Every area heard the phone is gone.
    EXPECT_EQ(probe.calls, QStringList{"forget ph-1002"});
}

TEST_F(DevicesStandinTest, EnsureDeviceFetchesOnlyWhatTheAccountMaySee) {
    // Works without a loaded list: the one phone is fetched and listed by itself.
    EXPECT_TRUE(run(state.phones().ensureDevice("ph-1003")));
    EXPECT_EQ(state.ids(), QStringList{"ph-1003"});
    EXPECT_TRUE(run(state.phones().ensureDevice("ph-1003")));
    // Still one request after two calls: a phone already listed is answered from the list.
    EXPECT_EQ(requestsTo("GET", "/v1/devices/ph-1003").size(), 1);

    EXPECT_FALSE(run(state.phones().ensureDevice("ph-2001")));   // another account's: not_found
    standin().script("GET", "/v1/devices/ph-1001", {error(403, "forbidden")});
    // A 403 is treated like a 404: the phone is not for this account, and the caller gets false.
    EXPECT_FALSE(run(state.phones().ensureDevice("ph-1001")));
    standin().script("GET", "/v1/devices/ph-1001", {error(500, "internal")});
    // A 500 does not tell whether the phone may be seen, so it is thrown instead of being turned
    // into false.
    EXPECT_EQ(refusal(state.phones().ensureDevice("ph-1001")).code(), QStringLiteral("internal"));
    EXPECT_EQ(state.ids(), QStringList{"ph-1003"});
}

// ---- Answers that come too late

TEST_F(DevicesStandinTest, AnAnswerForAnEndedSessionIsDropped) {
    // These two ask for ph-1002, which is not listed, so a late answer that was kept would show as
    // a phone in an empty list.
    QList<Late> operations{
        {"re-read", [](DevicesState& s) -> QCoro::Task<> { co_await s.phones().syncDevice("ph-1002"); }},
        {"fetch", [](DevicesState& s) -> QCoro::Task<> { EXPECT_FALSE(co_await s.phones().ensureDevice("ph-1002")); }},
    };
    operations += acceptedChanges();
    for (const Late& operation : operations) {
        SCOPED_TRACE(operation.what);
        RozorOdiveApi client;
        run(client.login(QStringLiteral("demo@orvane.example"), QStringLiteral("demo-password")));
        DevicesState fresh(client);
        signedInWithoutPhones(fresh);
        // The changes need a listed phone to work on. Its local name differs from the one the
        // service holds.
        fresh.put(phoneJson("ph-1001", {{"name", "Local"}}));
        auto late = operation.start(fresh);
        run(fresh.signOutApp(true));
        // Counting begins after the sign-out, whose own notifications are expected and must not be
        // mixed with those of the late answer.
        int after = 0;
        QObject::connect(&fresh, &AppState::changed, &fresh, [&] { ++after; });
        // Reset after the operation was sent, so only requests that follow from its answer are
        // counted.
        firstRequest = standin().requests().size();
        EXPECT_NO_THROW(run(std::move(late)));
        // A notification may still be queued when the task ends; this delivers it while the
        // counter is watching.
        test::drainEvents();
        // The session's end emptied the list; the late answer put nothing back and told no one.
        EXPECT_TRUE(fresh.phones().devices().isEmpty());
        EXPECT_EQ(after, 0);
        EXPECT_TRUE(requestsTo("GET", "/v1/devices/ph-1001").isEmpty());   // nor did a re-read follow
    }
}

TEST_F(DevicesStandinTest, AnAcceptedChangeOfAPhoneRemovedMeanwhileEndsQuietly) {
    for (const Late& change : acceptedChanges()) {
        SCOPED_TRACE(change.what);
        // Put back for each change, because the round before removed it.
        state.put(phoneJson("ph-1001"));
        auto late = change.start(state);
        // The service has not refused anything; the phone is simply no longer there when the
        // accepted change returns.
        state.phones().forget("ph-1001");
        EXPECT_NO_THROW(run(std::move(late)));
        // The late answer must not list the phone again.
        EXPECT_TRUE(state.phones().devices().isEmpty());
    }
}

// ---- Building a record

TEST_F(DeviceRecordTest, FillsNameCodeAndStatusFromTheRawRecord) {
    // Each row lays its extra fields over the record phoneJson makes, which by itself is named
    // "Phone p", has the code "X" and is online.
    struct Case {
        const char* what;
        QJsonObject extra;
        const char* name;
        const char* code;
        DeviceStatus status;
    };
    // An empty name and one that is not text get the same fallback. An empty code falls back to
    // the region in capitals, so "eu" gives "EU". States are compared exactly: "Online" is not
    // "online" and ends as offline, as does a missing state.
    const Case cases[] = {
        {"empty name", {{"name", ""}}, "Cloud Phone", "X", DeviceStatus::online},
        {"name not text", {{"name", 5}}, "Cloud Phone", "X", DeviceStatus::online},
        {"empty code in eu", {{"device_code", ""}, {"region", "eu"}}, "Phone p", "EU", DeviceStatus::online},
        {"capital Online", {{"state", "Online"}}, "Phone p", "X", DeviceStatus::offline},
        {"no state", {{"state", QJsonValue::Null}}, "Phone p", "X", DeviceStatus::offline},
        {"maintenance", {{"state", "maintenance"}}, "Phone p", "X", DeviceStatus::maintenance},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A record takes values over from the one it replaces, so each row starts without one.
        state.phones().forget("p");
        QJsonObject json = phoneJson("p", c.extra);
        // A null in the table stands for a missing field, so the key is taken out and the record
        // has no state at all.
        if (c.extra.value("state").isNull() && c.extra.contains("state")) json.remove("state");
        const RozorOdive phone = state.put(json);
        EXPECT_EQ(phone.name, QString::fromUtf8(c.name));
        EXPECT_EQ(phone.deviceCode, QString::fromUtf8(c.code));
        EXPECT_EQ(phone.status, c.status);
    }
}

TEST_F(DeviceRecordTest, SettingUpFollowsTheProgressOfProvisioning) {
    // One row is a record that arrives while settingUp already has the value given in before.
    struct Case {
        const char* what;
        bool before;
        QJsonObject extra;
        bool settingUp;
        double progress;
    };
    // From 95 % on the flag is set. Below that it keeps its value, so 94 gives false or true
    // depending on what was there. Being online clears it and makes the progress 1.0, even though
    // this record still says 40.
    const Case cases[] = {
        {"94 % keeps false", false, {{"state", "provisioning"}, {"state_progress", 94}}, false, 0.94},
        {"94 % keeps true", true, {{"state", "provisioning"}, {"state_progress", 94}}, true, 0.94},
        {"95 % sets it", false, {{"state", "provisioning"}, {"state_progress", 95}}, true, 0.95},
        {"no progress", false, {{"state", "provisioning"}}, false, 0.0},
        {"online clears it", true, {{"state", "online"}, {"state_progress", 40}}, false, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        state.phones().forget("p");
        // Brings the flag to its starting value through the same rule: 96 is over the limit and
        // sets it, while 10 leaves a new phone at false.
        state.put(phoneJson("p", {{"state", "provisioning"}, {"state_progress", c.before ? 96 : 10}}));
        // If this does not hold, the row would test something else than it says, so the test
        // stops.
        ASSERT_EQ(state.phones().device("p").settingUp, c.before);
        const RozorOdive phone = state.put(phoneJson("p", c.extra));
        EXPECT_EQ(phone.settingUp, c.settingUp);
        EXPECT_DOUBLE_EQ(phone.setUpProgress, c.progress);
    }
}

TEST_F(DeviceRecordTest, TheSubscriptionWinsAndIsOtherwiseCarriedOver) {
    // Copied, not bound to the reference that put() returns, so that the values stay comparable
    // after later puts for the same phone.
    const RozorOdive bought = state.put(phoneJson("p"));
    // -1 stands for a price not known. Zero cannot, since it is a valid price, as the subscription
    // below shows.
    EXPECT_EQ(bought.priceCents, -1);
    EXPECT_EQ(bought.term, BillingTerm::month);
    EXPECT_TRUE(bought.autoRenew);
    // With no subscription the paid time ends now, which gives the 0 days checked next.
    EXPECT_EQ(bought.paidUntil, clock.now());
    EXPECT_EQ(bought.daysLeft, 0);

    // Every value differs from the defaults above, so each check below shows that the subscription
    // was used. The price of 0 must not be taken for a missing one.
    const QJsonObject subscription{{"term", "week"},     {"price_cents", 0},  {"auto_renew", false},
                                   {"coupon", QJsonObject{{"code", "HALF"}}},
                                   {"renews_on", clock.now().addSecs(30 * 3600).toString(Qt::ISODate)},
                                   {"retained_until", clock.now().addDays(40).toString(Qt::ISODate)}};
    const RozorOdive paid = state.put(phoneJson("p"), subscription);
    EXPECT_EQ(paid.priceCents, 0);
    EXPECT_EQ(paid.term, BillingTerm::week);
    EXPECT_FALSE(paid.autoRenew);
    EXPECT_EQ(paid.couponCode, QStringLiteral("HALF"));
    // 30 hours are 1.25 days; only whole days count, so 1 is left.
    EXPECT_EQ(paid.daysLeft, 1);
    EXPECT_TRUE(paid.retainedUntil.has_value());

    // A record that comes without its subscription must not throw the known billing data back to
    // the defaults.
    const RozorOdive reread = state.put(phoneJson("p"));
    EXPECT_EQ(reread.priceCents, 0);
    EXPECT_EQ(reread.term, BillingTerm::week);
    EXPECT_FALSE(reread.autoRenew);
    EXPECT_EQ(reread.paidUntil, paid.paidUntil);
    EXPECT_FALSE(reread.retainedUntil.has_value());   // never carried over

    const QJsonObject ended{{"renews_on", clock.now().addSecs(-3600).toString(Qt::ISODate)}};
    // The renewal was an hour ago; the days left stop at 0 and do not become -1.
    EXPECT_EQ(state.put(phoneJson("p"), ended).daysLeft, 0);
}

TEST_F(DeviceRecordTest, TheRestartScheduleFlagFollowsTheLatestRecord) {
    const QJsonObject schedule{{"enabled", true}, {"time", "04:30"}, {"days", QJsonArray{1, 2}}};
    state.put(phoneJson("p", {{"restart_schedule", schedule}}));
    ASSERT_TRUE(state.phones().device("p").restartSchedule.has_value());
    EXPECT_TRUE(state.phones().restartScheduleSupported());

    // A missing key and a null mean different things. Without the key the service says nothing
    // about schedules, so the flag goes off and the known schedule stays.
    QJsonObject without = phoneJson("p");
    without.remove("restart_schedule");
    state.put(without);
    EXPECT_TRUE(state.phones().device("p").restartSchedule.has_value());
    EXPECT_FALSE(state.phones().restartScheduleSupported());

    state.put(phoneJson("p"));   // "restart_schedule": null
    // The null says that schedules exist but this phone has none, so the old one is cleared and
    // the flag comes back on.
    EXPECT_FALSE(state.phones().device("p").restartSchedule.has_value());
    EXPECT_TRUE(state.phones().restartScheduleSupported());
}

TEST_F(DeviceRecordTest, ARecordWithoutModelOrStreamSwitchesTheirSettingsOff) {
    state.put(phoneJson("p"));
    EXPECT_TRUE(state.phones().modelEditable());
    EXPECT_TRUE(state.phones().streamSettingsStored());
    // Both keys are removed, not set to null: here too it is their absence that counts.
    QJsonObject bare = phoneJson("p");
    bare.remove("model");
    bare.remove("stream");
    state.put(bare);
    EXPECT_FALSE(state.phones().modelEditable());
    EXPECT_FALSE(state.phones().streamSettingsStored());
    state.put(phoneJson("p"));
    // One record without the field is enough for good, unlike the restart schedule flag, which
    // follows the latest record.
    EXPECT_FALSE(state.phones().modelEditable());   // never set back
}

TEST_F(DeviceRecordTest, KeepsPicturesAndFetchesOnlyANewOne) {
    int previewFetches = 0;
    int lastScreenLoads = 0;
    // No service is connected, so these counters stand in for the fetches that the signals ask
    // for.
    QObject::connect(&state.phones(), &PhonesArea::previewWanted, &state, [&] { ++previewFetches; });
    QObject::connect(&state.phones(), &PhonesArea::lastScreenWanted, &state, [&] { ++lastScreenLoads; });
    // A record only describes the picture. The bytes come separately, and the etag tells whether
    // those held are still the right ones.
    const QJsonObject thumbnail{{"etag", "e1"}, {"width", 9}, {"height", 16}, {"captured_at", "2025-03-01T11:00:00Z"}};
    state.put(phoneJson("p", {{"thumbnail", thumbnail}}));
    EXPECT_EQ(previewFetches, 1);   // nothing held yet
    EXPECT_EQ(lastScreenLoads, 1);

    // Writes into the listed record what a finished fetch would leave there, so that the next put
    // finds a picture with a matching etag.
    RozorOdive& held = state.at("p");
    held.thumbnail = QByteArray(1024, 'x');
    held.thumbnailEtag = QStringLiteral("e1");
    held.thumbnailAt = clock.now().addSecs(-7200);
    held.recentUse = 77;
    // A QByteArray shares its bytes between copies until one is written to. constData() does not
    // detach, so the same address later proves that nothing was copied.
    const char* bytes = held.thumbnail->constData();

    state.put(phoneJson("p", {{"thumbnail", thumbnail}}));
    // The etag is still "e1", so the picture held is current and no second fetch is asked for.
    EXPECT_EQ(previewFetches, 1);
    // Looked up again, since put() may have replaced the record that held refers to.
    const RozorOdive& same = state.phones().device("p");
    EXPECT_EQ(same.thumbnail->constData(), bytes);   // shared, not copied
    EXPECT_EQ(same.recentUse, 77);
    // The shape comes from the record's width and height, 9 / 16 = 0.5625, not from the bytes,
    // which are no real picture here.
    EXPECT_DOUBLE_EQ(*same.thumbnailAspect, 9.0 / 16.0);

    QJsonObject changed = thumbnail;
    // A new etag is what asks for a fetch.
    changed["etag"] = "e2";
    changed["captured_at"] = "2025-03-01T11:59:00Z";
    state.put(phoneJson("p", {{"thumbnail", changed}}));
    EXPECT_EQ(previewFetches, 2);
    // The old picture keeps its own time until the new one arrives.
    EXPECT_EQ(state.phones().device("p").thumbnailAt, QDateTime::fromString("2025-03-01T11:00:00Z", Qt::ISODate));

    // A record without a thumbnail means there is none any more, so the picture and its etag go
    // together.
    state.put(phoneJson("p"));
    EXPECT_FALSE(state.phones().device("p").thumbnail.has_value());
    EXPECT_FALSE(state.phones().device("p").thumbnailEtag.has_value());
}

TEST_F(DeviceRecordTest, TheUpgradeRuleShowsMaintenanceAsUpgrading) {
    // With the flag set, maintenance is shown as upgrading; without it, the same state stays
    // maintenance.
    state.put(phoneJson("p", {{"state", "maintenance"}, {"upgrading", true}}));
    EXPECT_EQ(state.phones().device("p").status, DeviceStatus::upgrading);
    // The service still says so: the flag stays through a settled state.
    state.put(phoneJson("p", {{"state", "online"}, {"upgrading", true}}));
    EXPECT_TRUE(state.phones().device("p").upgrading);
    // This record does not set the flag, but the phone is still starting, so the upgrade is not
    // over yet.
    state.put(phoneJson("p", {{"state", "starting"}}));
    EXPECT_TRUE(state.phones().device("p").upgrading);
    // Only a settled state without the flag ends the upgrade.
    state.put(phoneJson("p", {{"state", "online"}}));
    EXPECT_FALSE(state.phones().device("p").upgrading);
    EXPECT_EQ(state.phones().device("p").status, DeviceStatus::online);
}

TEST_F(DeviceRecordTest, AnOwnershipOfferFollowsTheRecord) {
    const QJsonObject offer{{"id", "t1"}, {"device_id", "p"}, {"to_email", "b@x.example"}, {"status", "pending"}};
    state.put(phoneJson("p", {{"pending_transfer", offer}}));
    ASSERT_TRUE(state.phones().outgoingOffers().contains("p"));
    // The offer brings no name for the phone, so it shows the general fallback and not the
    // record's own "Phone p".
    EXPECT_EQ(state.phones().outgoingOffers()["p"].deviceName, QStringLiteral("Cloud Phone"));
    // A record without an offer withdraws the one kept, so no separate removal is needed.
    state.put(phoneJson("p"));
    EXPECT_FALSE(state.phones().outgoingOffers().contains("p"));
}

TEST_F(DeviceRecordTest, AReplacedRecordKeepsItsPlace) {
    for (const char* id : {"a", "b", "c"}) state.put(phoneJson(id));
    // Replacing must not take the phone out and append it again, which would give a, c, b.
    state.put(phoneJson("b", {{"name", "renamed"}}));
    EXPECT_EQ(state.ids(), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(state.phones().device("b").name, QStringLiteral("renamed"));
    // Of the two lookups, device() is for ids known to be listed and throws otherwise;
    // deviceOrNull() answers null instead.
    EXPECT_THROW(state.phones().device("zz"), std::out_of_range);
    EXPECT_EQ(state.phones().deviceOrNull("zz"), nullptr);
}

// ---- Recently used and notices

TEST_F(DeviceRecordTest, MarkUsedPutsPhonesOnTopInReverseOrderOfUse) {
    // All start with the same time of use, so the order below comes from markUsed() alone.
    for (const char* id : {"a", "b", "c", "d"}) state.put(phoneJson(id, {{"last_used_at", "2025-02-01T00:00:00Z"}}));
    int notices = 0;
    // Connected after the phones were put, so only the uses below are counted.
    QObject::connect(&state, &AppState::changed, &state, [&] { ++notices; });
    // Each in a turn of its own: changes of records in one turn are told together.
    for (const char* id : {"b", "d", "a", "unknown"}) {
        state.phones().markUsed(id);
        test::endTurn(state);
    }
    // Four calls give three notifications: an id that is not listed changes nothing and stays
    // silent.
    EXPECT_EQ(notices, 3);
    QStringList order;
    for (const RozorOdive& phone : state.phones().byRecentlyUsed()) order.append(phone.id);
    // The last one used, a, comes first, then d and b; c was never marked and stays behind them.
    EXPECT_EQ(order, (QStringList{"a", "d", "b", "c"}));
    // The order of use is a view of its own and leaves the list in place.
    EXPECT_EQ(state.ids(), (QStringList{"a", "b", "c", "d"}));
}

TEST_F(DeviceRecordTest, SettlingNoticesReachTheirArea) {
    struct Case {
        const char* kind;
        QJsonObject payload;
        const char* settled;   // "" for none
    };
    // An id given as the number 12 is read as text, and an empty one counts as missing, shown as
    // "-". A transfer is settled even without ids, but a renewal needs its phone, so an empty
    // payload gives no signal. A kind that settles nothing gives none either.
    const Case cases[] = {
        {"device.transfer.declined", {{"device_id", 12}, {"transfer_id", "t9"}}, "transfer 12 t9"},
        {"device.transfer.cancelled", {{"device_id", ""}}, "transfer - -"},
        {"share.expired", {{"device_id", "p"}, {"share_id", "s1"}}, "share p s1"},
        {"subscription.renewed", {{"device_id", "p"}}, "renewal p"},
        {"subscription.renewed", {}, ""},
        {"device.state", {{"device_id", "p"}}, ""},
    };
    QStringList settled;
    // Makes a missing id visible as "-", so it can be told from an empty one in the compared text.
    const auto text = [](const std::optional<QString>& id) { return id.value_or(QStringLiteral("-")); };
    QObject::connect(&state.phones(), &PhonesArea::offerSettled, &state,
                     [&](const std::optional<QString>& device, const std::optional<QString>& transfer) {
                         settled.append(QStringLiteral("transfer %1 %2").arg(text(device), text(transfer)));
                     });
    QObject::connect(&state.phones(), &PhonesArea::invitationSettled, &state,
                     [&](const std::optional<QString>& device, const std::optional<QString>& share) {
                         settled.append(QStringLiteral("share %1 %2").arg(text(device), text(share)));
                     });
    QObject::connect(&state.phones(), &PhonesArea::renewalSettled, &state,
                     [&](const QString& device) { settled.append(QStringLiteral("renewal ") + device); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        settled.clear();
        state.phones().settledBy(QString::fromUtf8(c.kind), c.payload);
        // Compares the whole list, so a signal sent twice or to a second area fails as well. An
        // empty expected text becomes an empty list.
        EXPECT_EQ(settled,
                  *c.settled ? QStringList{QString::fromUtf8(c.settled)} : QStringList{});
    }
}

// ---- Outgoing ownership offers

TEST_F(DeviceRecordTest, AnOutgoingOfferCountsWhileItLastsAndOnlyForAnOwnPhone) {
    // The expiry is counted from the test clock; a negative number of days gives an offer that has
    // already lapsed.
    const auto offer = [&](int daysLeft) {
        return QJsonObject{{"id", "tr-1"},
                           {"device_id", "ph-1"},
                           {"to_email", "ann@orvane.example"},
                           {"status", "pending"},
                           {"expires_at", clock.now().addDays(daysLeft).toUTC().toString(Qt::ISODate)}};
    };
    // Marks the phone as one that another account shares with this one. Such a phone cannot be
    // offered from here, even if its record carries an offer.
    const QJsonObject shared{{"share_id", "sh-1"}, {"owner_email", "bo@orvane.example"}};
    struct Case {
        const char* what;
        QJsonObject device;
        bool offered;
    };
    const Case cases[] = {
        {"own, pending", phoneJson("ph-1", {{"pending_transfer", offer(3)}}), true},
        {"own, lapsed", phoneJson("ph-1", {{"pending_transfer", offer(-1)}}), false},
        {"shared with us", phoneJson("ph-1", {{"pending_transfer", offer(3)}, {"shared_from", shared}}), false},
        {"own, none", phoneJson("ph-1"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        state.put(c.device);
        // The phone area keeps the offer and the sharing area decides whether it still counts;
        // this asks the latter.
        EXPECT_EQ(state.sharing().outgoingOffer("ph-1").has_value(), c.offered);
    }
    // The last row left the phone without an offer, so one is put back for the checks that follow.
    state.put(phoneJson("ph-1", {{"pending_transfer", offer(3)}}));
    EXPECT_EQ(state.sharing().outgoingOffer("ph-1")->toEmail, QStringLiteral("ann@orvane.example"));
    EXPECT_FALSE(state.sharing().outgoingOffer("ph-unknown"));
    // The offer stays kept when it lapses; it is only no longer given.
    clock.advance(std::chrono::hours(24 * 4));
    // Four days pass on an offer of three, and no new record arrives, so the expiry must be
    // checked at each call and not when the record is stored.
    EXPECT_FALSE(state.sharing().outgoingOffer("ph-1"));
    EXPECT_TRUE(state.phones().outgoingOffers().contains("ph-1"));
}
