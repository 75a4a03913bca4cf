#include "phones_fixture.h"
#include "state_fixture.h"

#include "util/clock.h"

using namespace std::chrono_literals;
using test::DevicesStandinTest;
using test::DevicesState;
using test::run;
using test::StatusTrail;

namespace {

class DeviceActionsTest : public DevicesStandinTest {
protected:
    void SetUp() override {
        DevicesStandinTest::SetUp();
        // Purchases are paid from the wallet.
        standin().control(QStringLiteral("wallet"),
                          QJsonObject{{"account", "demo@orvane.example"}, {"balance_cents", 1'000'000}});
        // The load reads each phone's detail, so the request log already holds one GET per phone.
        // Tests that count these requests start from one, not zero.
        run(state.phones().loadDevices());
    }
    // Changes a phone on the service behind the state's back.
    void onService(QCoro::Task<QJsonObject> (RozorOdiveApi::*action)(QString), const QString& id) {
        // A second client makes the call, so the state has no part in it and still holds its old
        // record when the test goes on.
        RozorOdiveApi other;
        run(other.login(QStringLiteral("demo@orvane.example"), QStringLiteral("demo-password")));
        run((other.*action)(id));
    }
    Plan plan(const QString& id) const { return state.catalogue().phonePlan(id); }
    Region region(const QString& code) const { return state.catalogue().phoneRegion(code); }
    // The default key is fixed. Two calls with the defaults in one test would send the same
    // idempotency key and get the same phone back, so pass another key to buy a second one.
    RozorOdive buy(const QString& name = QStringLiteral("New"), const QString& key = QStringLiteral("idem_test1")) {
        return run(state.phones().createDevice("Android 15", "", key, name, plan("cloud"), region("US"), BillingTerm::month));
    }
};

}  // namespace

// ---- Power

TEST_F(DeviceActionsTest, ABusyStartShowsStartingThenTheServicesStatusAndIsRaised) {
    onService(&RozorOdiveApi::stopDevice, "ph-1001");   // stopping on the service; online here
    // The trail records changes and not the status it starts with, so it has to exist before the
    // action.
    StatusTrail trail(state, "ph-1001");
    // The call has to fail: the task is run to its ApiException, which is handed back for the
    // checks.
    const ApiException error = refusal(state.phones().startNow("ph-1001"));
    test::endTurn(state);
    EXPECT_EQ(error.code(), QStringLiteral("device_busy"));
    ASSERT_FALSE(trail.seen.isEmpty());
    EXPECT_EQ(trail.seen.first(), DeviceStatus::starting);
    // The last status comes from the service. The state held online before the call and starting
    // during it, so stopping can only have been read after the refusal.
    EXPECT_EQ(trail.seen.last(), DeviceStatus::stopping);
    EXPECT_EQ(state.phones().device("ph-1001").status, DeviceStatus::stopping);
}

TEST_F(DeviceActionsTest, PowerActionsShowTheirTargetAtOnce) {
    StatusTrail trail(state, "ph-1002");
    run(state.phones().startNow("ph-1002"));
    // The comparison is exact: the target status is shown, and the successful answer adds no
    // further status.
    EXPECT_EQ(trail.seen, QList<DeviceStatus>{DeviceStatus::starting});
    run(state.phones().powerOffNow("ph-1001"));
    EXPECT_EQ(state.phones().device("ph-1001").status, DeviceStatus::stopping);
    EXPECT_EQ(requestsTo("GET", "/v1/devices/ph-1002").size(), 1);   // the load's only: no re-read
}

// The calls differ in how they report an unknown id. startNow and restart fail when their task is
// run, setRoot throws straight from the call, and start and powerOff, which give the caller no
// task to wait on, swallow the error.
TEST_F(DeviceActionsTest, APhoneThatIsNotListedFailsWithoutARequest) {
    EXPECT_THROW(run(state.phones().startNow("ph-none")), std::out_of_range);
    EXPECT_THROW(run(state.phones().restart("ph-none")), std::out_of_range);
    EXPECT_THROW(state.phones().setRoot("ph-none", true), std::out_of_range);
    EXPECT_NO_THROW(state.phones().start("ph-none"));
    EXPECT_NO_THROW(state.phones().powerOff("ph-none"));
    // Gives a request sent in the background time to reach the log; without this the check below
    // could pass too early.
    test::drainEvents();
    EXPECT_TRUE(requestsTo("POST", "/v1/devices/ph-none/start").isEmpty());
}

TEST_F(DeviceActionsTest, AFailedRestartRestoresTheEarlierStatusOverAnEventMeanwhile) {
    state.at("ph-1002").status = DeviceStatus::online;   // offline on the service: it refuses
    bool eventArrived = false;
    QObject::connect(&state, &AppState::changed, &state, [&] {
        // Only the first notice may write maintenance. A later one would overwrite the status that
        // the failed restart puts back.
        if (eventArrived) return;
        eventArrived = true;
        state.at("ph-1002").status = DeviceStatus::maintenance;   // as a state event would
    });
    StatusTrail trail(state, "ph-1002");
    EXPECT_EQ(refusal(state.phones().restart("ph-1002")).code(), QStringLiteral("device_not_running"));
    test::endTurn(state);
    // The restart began from online. The handler's maintenance is seen first, then the refusal
    // puts online back over it, and the re-read brings the service's offline.
    EXPECT_EQ(trail.seen, (QList<DeviceStatus>{DeviceStatus::maintenance, DeviceStatus::online, DeviceStatus::offline}));
}

TEST_F(DeviceActionsTest, AFailedRestartRestoresTheRecordFoundAnewById) {
    state.at("ph-1002").status = DeviceStatus::online;   // offline on the service: it refuses
    // A QCoro task starts running when it is called, so the restart is already under way while the
    // list changes below.
    auto restarting = state.phones().restart("ph-1002");
    // Meanwhile an earlier phone goes and this one's record is replaced.
    state.phones().forget("ph-1001");
    // With ph-1001 gone, ph-1002 moves from index 1 to index 0 and gets a new record. A reference
    // or index kept across the wait would now be stale, and index 1 would be ph-1003.
    state.put(QJsonObject{{"id", "ph-1002"}, {"name", "Shop"}, {"state", "maintenance"}});
    // Kept to show that the failed restart does not write its earlier status into the neighbour
    // that took the old position.
    const DeviceStatus third = state.phones().device("ph-1003").status;
    StatusTrail trail(state, "ph-1002");
    EXPECT_EQ(refusal(std::move(restarting)).code(), QStringLiteral("device_not_running"));
    test::endTurn(state);
    // The trail starts after the record was replaced, so maintenance is missing from it: online is
    // what the refusal restores, offline what the re-read finds.
    EXPECT_EQ(trail.seen, (QList<DeviceStatus>{DeviceStatus::online, DeviceStatus::offline}));
    EXPECT_EQ(state.phones().device("ph-1003").status, third);
    EXPECT_EQ(state.ids(), (QStringList{"ph-1002", "ph-1003"}));
}

// ---- Name, model and profiles

TEST_F(DeviceActionsTest, ARenameChangesTheRecordOnlyWhenTheServiceAgrees) {
    const int before = notices;
    EXPECT_EQ(refusal(state.phones().rename("ph-1001", QString(65, u'x'))).code(), QStringLiteral("invalid_request"));
    EXPECT_EQ(state.phones().device("ph-1001").name, QStringLiteral("Work phone"));
    EXPECT_EQ(notices, before);

    run(state.phones().rename("ph-1001", "Desk"));
    test::endTurn(state);
    EXPECT_EQ(state.phones().device("ph-1001").name, QStringLiteral("Desk"));
    // The count was taken before the refused rename, so one more notice means none for the
    // refusal, even a late one, and one for the change.
    EXPECT_EQ(notices, before + 1);
}

TEST_F(DeviceActionsTest, AModelRefusedAsUnsupportedSwitchesModelChangesOffWhenItConcernsTheModel) {
    struct Case {
        const char* what;
        QJsonObject details;
        // What modelEditable() has to answer after the refusal.
        bool editable;
    };
    // A refusal concerns the model if fields names it or if supported leaves it out. In the first
    // case neither holds, so editing stays on. In the second, model is in both lists and fields
    // wins. In the third there is no fields list, and its absence from supported is enough.
    const Case cases[] = {
        {"model supported, not listed unsupported", {{"supported", QJsonArray{"model", "name"}}, {"fields", QJsonArray{"x"}}}, true},
        {"model listed unsupported", {{"supported", QJsonArray{"model"}}, {"fields", QJsonArray{"model"}}}, false},
        {"model not supported", {{"supported", QJsonArray{"name"}}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Once off, model changes stay off for the state's life: each case has a state of its own.
        RozorOdiveApi client;
        run(client.login(QStringLiteral("demo@orvane.example"), QStringLiteral("demo-password")));
        DevicesState fresh(client);
        signedInWithoutPhones(fresh);
        run(fresh.phones().loadDevices());
        // One scripted answer for each pass, used up by the setModel call below.
        standin().script("PATCH", "/v1/devices/ph-1001", {error(400, "unsupported_field", c.details)});
        EXPECT_EQ(refusal(fresh.phones().setModel("ph-1001", "Pixel 9")).code(), QStringLiteral("unsupported_field"));
        EXPECT_EQ(fresh.phones().modelEditable(), c.editable);
        EXPECT_EQ(fresh.phones().device("ph-1001").model, QStringLiteral("Pixel 8"));
    }
    // The fixture's own state was not touched by the cases, and no scripted refusal is left, so
    // the same change goes through here.
    run(state.phones().setModel("ph-1001", "Pixel 9"));
    EXPECT_EQ(state.phones().device("ph-1001").model, QStringLiteral("Pixel 9"));
}

TEST_F(DeviceActionsTest, ProfilesLoadOnceAndAPhoneWithoutOneUsesTheDefault) {
    // A service without the route: the feature turns off, for good.
    standin().script("GET", "/v1/device-profiles", {error(404, "unknown")});
    run(state.phones().loadDeviceProfiles());
    EXPECT_FALSE(state.phones().deviceProfilesSupported());
    // Loaded means that the question is settled, not that there are profiles: the 404 settles it,
    // while the 503 below does not.
    EXPECT_TRUE(state.phones().deviceProfilesLoaded());

    RozorOdiveApi client;
    run(client.login(QStringLiteral("demo@orvane.example"), QStringLiteral("demo-password")));
    test::DevicesState fresh(client);
    const QJsonObject profiles{{"profiles", QJsonArray{QJsonObject{{"id", "galaxy"}}, QJsonObject{{"id", "pixel-9"}}}}};
    // The answers are taken in order: the first load gets the 503, the next one the list.
    standin().script("GET", "/v1/device-profiles", {error(503, "unavailable"), QJsonObject{{"body", profiles}}});
    run(fresh.phones().loadDeviceProfiles());   // swallowed, still unloaded
    EXPECT_FALSE(fresh.phones().deviceProfilesLoaded());
    // Started but not yet awaited, so that the second call finds it in flight.
    auto first = fresh.phones().loadDeviceProfiles();
    run(fresh.phones().loadDeviceProfiles());   // shares the load in flight
    run(std::move(first));
    EXPECT_TRUE(fresh.phones().deviceProfilesLoaded());
    // One request for the 404, one for the 503 and one for the list. If the two overlapping calls
    // had not shared a load, there would be four.
    EXPECT_EQ(requestsTo("GET", "/v1/device-profiles").size(), 3);

    RozorOdive phone;
    // The phone names no profile and gets pixel-9, although galaxy stands first in the list: the
    // default is not simply the first entry.
    EXPECT_EQ(fresh.phones().profileOf(phone)->id(), QStringLiteral("pixel-9"));
    EXPECT_EQ(fresh.phones().deviceProfiles().size(), 2);
    phone.modelProfile = QStringLiteral("galaxy");
    EXPECT_EQ(fresh.phones().profileOf(phone)->id(), QStringLiteral("galaxy"));
    // An id that is not in the list gives no profile at all, not the default, so a caller has to
    // handle the empty result.
    phone.modelProfile = QStringLiteral("other");
    EXPECT_FALSE(fresh.phones().profileOf(phone).has_value());
}

TEST_F(DeviceActionsTest, AListenerToAFailedProfileLoadMayStartTheNextOne) {
    RozorOdiveApi client;
    run(client.login(QStringLiteral("demo@orvane.example"), QStringLiteral("demo-password")));
    test::DevicesState fresh(client);
    const QJsonObject profiles{{"profiles", QJsonArray{QJsonObject{{"id", "pixel-9"}}}}};
    standin().script("GET", "/v1/device-profiles", {error(503, "unavailable"), QJsonObject{{"body", profiles}}});
    // Holds the task that the listener starts, so that the test can await it after the first load
    // has ended.
    std::optional<QCoro::Task<>> retry;
    QObject::connect(&fresh, &AppState::changed, &fresh, [&] {
        // The check on retry keeps later notices from starting another load.
        if (!retry && !fresh.phones().deviceProfilesLoaded()) retry.emplace(fresh.phones().loadDeviceProfiles());
    });
    run(fresh.phones().loadDeviceProfiles());
    ASSERT_TRUE(retry.has_value());
    run(std::move(*retry));
    EXPECT_TRUE(fresh.phones().deviceProfilesLoaded());
    // Two requests show that the retry was a load of its own. Had the failed load still counted as
    // in flight when the listener ran, the retry would have joined it and sent nothing.
    EXPECT_EQ(requestsTo("GET", "/v1/device-profiles").size(), 2);
}

TEST_F(DeviceActionsTest, ApplyingAProfileTakesTheAnsweredPhoneOrMarksItAndReReads) {
    // Two answers in order: the first says only that the phone restarts and holds no phone, the
    // second holds the phone and a restart error.
    standin().script("PATCH", "/v1/devices/ph-1001",
                     {QJsonObject{{"body", QJsonObject{{"restarting", true}}}},
                      QJsonObject{{"body", QJsonObject{{"device", QJsonObject{{"id", "ph-1001"}, {"name", "Answered"},
                                                                             {"model_profile", "galaxy"}}},
                                                       {"restart_error", "no power"}}}}});
    QList<std::optional<QString>> profiles;
    // Notes the profile at each notice, because the later re-read may replace the value the action
    // wrote.
    QObject::connect(&state, &AppState::changed, &state, [&] { profiles.append(state.phones().device("ph-1001").modelProfile); });
    const auto [outcome, restartError] = run(state.phones().applyDeviceProfile("ph-1001", "pixel-9"));
    test::endTurn(state);
    EXPECT_EQ(outcome, ProfileApplyOutcome::restarting);
    EXPECT_EQ(restartError, QString());
    ASSERT_FALSE(profiles.isEmpty());
    // With no phone in the answer, the state marks its own record with the requested profile.
    EXPECT_EQ(profiles.first(), QStringLiteral("pixel-9"));
    // The re-read goes on after the action has returned, so it is waited for. Two requests are the
    // load's and this one.
    ASSERT_TRUE(test::waitUntil([&] { return requestsTo("GET", "/v1/devices/ph-1001").size() == 2; }));

    const auto second = run(state.phones().applyDeviceProfile("ph-1001", "galaxy"));
    // The profile was applied and only the restart failed, so this is an outcome with the
    // service's text beside it and not an exception.
    EXPECT_EQ(second.first, ProfileApplyOutcome::restartError);
    EXPECT_EQ(second.second, QStringLiteral("no power"));
    EXPECT_EQ(state.phones().device("ph-1001").name, QStringLiteral("Answered"));
    EXPECT_EQ(state.phones().device("ph-1001").term, BillingTerm::month);   // the subscription carries over
}

// ---- Root, reset and delete

TEST_F(DeviceActionsTest, RootShowsAtOnceAndARefusalRevertsThroughTheReRead) {
    StatusTrail trail(state, "ph-1002");
    state.phones().setRoot("ph-1002", true);   // a lite phone: the service refuses
    // setRoot returns without waiting for the service, so both values are the state's own guess at
    // this point.
    EXPECT_TRUE(state.phones().device("ph-1002").rootEnabled);
    EXPECT_EQ(state.phones().device("ph-1002").status, DeviceStatus::stopping);
    ASSERT_TRUE(test::waitUntil([&] { return !state.phones().device("ph-1002").rootEnabled; }));
    EXPECT_EQ(state.phones().device("ph-1002").status, DeviceStatus::offline);

    state.phones().setRoot("ph-1001", true);
    ASSERT_TRUE(test::waitUntil([&] { return !requestsTo("POST", "/v1/devices/ph-1001/root").isEmpty(); }));
    // A re-read after the accepted change would show up here; the count below stays at the load's
    // one.
    test::drainEvents();
    EXPECT_TRUE(state.phones().device("ph-1001").rootEnabled);
    EXPECT_EQ(requestsTo("GET", "/v1/devices/ph-1001").size(), 1);
}

TEST_F(DeviceActionsTest, AFactoryResetWaitsForTheReRead) {
    EXPECT_EQ(run(state.phones().resetDevice("ph-1001", ResetMode::soft)), ResetMode::soft);
    EXPECT_EQ(requestsTo("GET", "/v1/devices/ph-1001").size(), 1);
    // A soft reset leaves the status alone and reads nothing again.
    EXPECT_EQ(state.phones().device("ph-1001").status, DeviceStatus::online);

    EXPECT_EQ(run(state.phones().resetDevice("ph-1001", ResetMode::factory)), ResetMode::factory);
    // No wait is needed here: the task ends only after its re-read, so the second request is
    // already in the log.
    EXPECT_EQ(requestsTo("GET", "/v1/devices/ph-1001").size(), 2);
    EXPECT_EQ(state.phones().device("ph-1001").status, DeviceStatus::stopping);
}

TEST_F(DeviceActionsTest, DeletingForgetsThePhoneWithoutAGoneNotice) {
    standin().script("DELETE", "/v1/devices/ph-1002", {error(409, "device_in_use")});
    EXPECT_EQ(refusal(state.phones().deleteDevice("ph-1002")).code(), QStringLiteral("device_in_use"));
    EXPECT_TRUE(state.phones().deviceOrNull("ph-1002"));

    // Records what other areas are told. It is added after the refused delete, so its one entry
    // belongs to the delete that succeeds.
    auto& probe = state.addArea(std::make_unique<test::ProbeArea>());
    const QPointer<ClockTimer> watch = state.phones().provision("ph-1002", [] {});
    run(state.phones().deleteDevice("ph-1002"));
    EXPECT_EQ(state.ids(), (QStringList{"ph-1001", "ph-1003"}));
    EXPECT_TRUE(state.phones().goneDeviceIds().isEmpty());
    // The watch's timer is deleted through a deferred delete event. Delivering it here lets the
    // QPointer turn null before the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(watch);
    EXPECT_EQ(probe.calls, QStringList{"forget ph-1002"});
}

// ---- Buying and provisioning

TEST_F(DeviceActionsTest, BuyingSendsTheOrderAsTheServiceReadsIt) {
    // Several arguments have to change on the way: the version loses its Android prefix, the blank
    // name becomes the standard one, twoMonths goes out as month, and the empty coupon is left
    // out.
    const RozorOdive bought =
        run(state.phones().createDevice("Android 15", "", "idem_k1", "   ", plan("pro"), region("US"), BillingTerm::twoMonths));
    const QList<QJsonObject> orders = requestsTo("POST", "/v1/devices");
    ASSERT_EQ(orders.size(), 1);
    const QJsonObject body = orders[0]["body"].toObject();
    EXPECT_EQ(body["android_version"].toString(), QStringLiteral("15"));
    EXPECT_EQ(body["name"].toString(), QStringLiteral("My Cloud Phone"));
    EXPECT_EQ(body["term"].toString(), QStringLiteral("month"));
    EXPECT_EQ(body["plan"].toString(), QStringLiteral("pro"));
    EXPECT_FALSE(body.contains("coupon"));
    EXPECT_EQ(orders[0]["headers"].toObject()["idempotency-key"].toString(), QStringLiteral("idem_k1"));

    EXPECT_EQ(bought.name, QStringLiteral("My Cloud Phone"));
    EXPECT_EQ(bought.status, DeviceStatus::provisioning);
    EXPECT_EQ(bought.priceCents, -1);
    // The record holds the term that was ordered, month, and not the twoMonths passed in.
    EXPECT_EQ(bought.term, BillingTerm::month);
    EXPECT_TRUE(bought.autoRenew);
    EXPECT_EQ(state.phones().devices().last().id, bought.id);
}

TEST_F(DeviceActionsTest, ARefusedPurchaseChangesNothingAndMayBeRepeatedWithItsKey) {
    const int before = notices;
    EXPECT_EQ(refusal(state.phones().createDevice("Android 15", "BOGUS", "idem_k2", "A", plan("cloud"), region("US"),
                                         BillingTerm::month))
                  .code(),
              QStringLiteral("coupon_invalid"));
    EXPECT_EQ(state.phones().devices().size(), 3);
    EXPECT_EQ(notices, before);
    EXPECT_EQ(requestsTo("POST", "/v1/devices")[0]["body"].toObject()["coupon"].toString(), QStringLiteral("BOGUS"));

    const RozorOdive first = buy("A", "idem_k3");
    const RozorOdive again = buy("A", "idem_k3");
    EXPECT_EQ(first.id, again.id);
    // Three loaded phones and one bought. The second purchase with the same key returns the same
    // phone, and the list does not take it twice.
    EXPECT_EQ(state.phones().devices().size(), 4);
}

TEST_F(DeviceActionsTest, TheWatchCallsOnReadyOnceWhenThePhoneIsOnline) {
    // The service moves one setup step for each second of its own time, so the 2 s below make two
    // steps, to 40 percent, which the state shows as 0.4.
    standin().configure({{"provision_step_ms", 1000}});
    const RozorOdive bought = buy();
    int ready = 0;
    state.phones().provision(bought.id, [&] { ++ready; });
    clock.advance(400ms);
    EXPECT_EQ(ready, 0);

    standin().advance(2s);
    run(state.phones().syncDevice(bought.id));
    EXPECT_DOUBLE_EQ(state.phones().device(bought.id).setUpProgress, 0.4);
    clock.advance(400ms);
    EXPECT_EQ(ready, 0);

    standin().advance(4s);   // 60, 80, 95 (setting up), then done
    run(state.phones().syncDevice(bought.id));
    EXPECT_EQ(state.phones().device(bought.id).status, DeviceStatus::online);
    // Set back by hand, so that the 1.0 below can only come from the watch's tick.
    state.at(bought.id).setUpProgress = 0.8;
    clock.advance(400ms);
    EXPECT_EQ(ready, 1);
    EXPECT_DOUBLE_EQ(state.phones().device(bought.id).setUpProgress, 1.0);
    clock.advance(2s);
    EXPECT_EQ(ready, 1);
    // The watch has stopped its own timer after calling onReady.
    EXPECT_EQ(clock.activeTimers(), 0);
}

TEST_F(DeviceActionsTest, ANewWatchReplacesTheOldAndOnlineAtOnceFiresOnTheFirstTick) {
    int first = 0;
    int second = 0;
    // ph-1001 is already online, yet onReady is not called from inside provision; it waits for the
    // first tick at 400 ms.
    const QPointer<ClockTimer> replaced = state.phones().provision("ph-1001", [&] { ++first; });
    const QPointer<ClockTimer> watch = state.phones().provision("ph-1001", [&] { ++second; });
    EXPECT_EQ(clock.activeTimers(), 1);
    clock.advance(400ms);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    // A screen that kept either pointer finds it null once its watch has ended.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(replaced);
    EXPECT_FALSE(watch);
}

TEST_F(DeviceActionsTest, TheWatchOutlastsAShortAbsenceButNotALongOne) {
    // A re-read that misses the phone takes it off the list (only the list); a fetch puts it back.
    const auto missOnce = [this](const QString& id) {
        standin().script("GET", "/v1/devices/" + id, {error(404, "not_found")});
        run(state.phones().syncDevice(id));
        // Inside a lambda a failed ASSERT leaves only the lambda, not the test.
        ASSERT_FALSE(state.phones().deviceOrNull(id));
    };
    int ready = 0;
    state.phones().provision("ph-1003", [&] { ++ready; });
    missOnce("ph-1003");
    clock.advance(1200ms);   // three ticks without it
    ASSERT_TRUE(run(state.phones().ensureDevice("ph-1003")));
    state.at("ph-1003").status = DeviceStatus::online;
    clock.advance(400ms);
    EXPECT_EQ(ready, 1);

    const QPointer<ClockTimer> watch = state.phones().provision("ph-1002", [&] { ++ready; });
    missOnce("ph-1002");
    // Five ticks without the phone. The watch above lived through three; this one has ended by
    // now.
    clock.advance(2s);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(watch);
    ASSERT_TRUE(run(state.phones().ensureDevice("ph-1002")));
    state.at("ph-1002").status = DeviceStatus::online;
    clock.advance(2s);
    // The one call is from ph-1003. ph-1002 is back and online, but its watch is gone, so nothing
    // calls for it.
    EXPECT_EQ(ready, 1);
}

TEST_F(DeviceActionsTest, DisposingStopsEveryWatch) {
    int ready = 0;
    state.phones().provision("ph-1001", [&] { ++ready; });
    state.phones().provision("ph-1002", [&] { ++ready; });
    // ph-1001 is online, so its watch would have called onReady on the next tick; disposing comes
    // before any tick.
    state.dispose();
    test::drainEvents();
    clock.advance(2s);
    EXPECT_EQ(ready, 0);
    EXPECT_EQ(clock.activeTimers(), 0);
}
