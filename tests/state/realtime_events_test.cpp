// What the account's realtime events change, applied to the demo account's phones on the stand-in.

#include "phones_fixture.h"

#include "records/api_device_detail.h"

using namespace std::chrono_literals;
using test::DevicesStandinTest;
using test::DevicesState;
using test::run;
using test::waitUntil;

namespace {

// The reloads and read markers the state asked the areas that follow the account for, in order.
struct AskedReloads {
    // The connections capture this object's address and are bound to the state as their context,
    // so the recorder has to stay where it was built while the state can still signal.
    explicit AskedReloads(AppState& state) {
        const auto record = [&state, this](void (AppState::*signal)(), const char* name) {
            QObject::connect(&state, signal, &state, [this, name] { asked.append(QString::fromLatin1(name)); });
        };
        record(&AppState::notificationsReloadWanted, "notifications");
        record(&AppState::supportTicketsReloadWanted, "tickets");
        record(&AppState::invitationsReloadWanted, "invitations");
        record(&AppState::ownershipOffersReloadWanted, "offers");
        record(&AppState::walletReloadWanted, "wallet");
        // A read marker goes into the same list as the reload names, with its frame's type
        // appended, so one comparison checks both content and order.
        QObject::connect(&state, &AppState::readElsewhereWanted, &state, [this](const QJsonObject& frame) {
            asked.append(QStringLiteral("read elsewhere: ") + frame.value("type").toString());
        });
    }
    QStringList asked;
};

class RealtimeEvents : public DevicesStandinTest {
protected:
    // Loading the phones asks for reloads and raises notices of its own, so both records are reset
    // afterwards. The turn is ended before notices is zeroed; otherwise a notice still pending
    // from the load would be counted as the first event's.
    void SetUp() override {
        DevicesStandinTest::SetUp();
        run(state.phones().loadDevices());
        ASSERT_EQ(state.ids(), (QStringList{"ph-1001", "ph-1002", "ph-1003"}));
        reloads.asked.clear();
        test::endTurn(state);
        notices = 0;
    }
    // Requests pile up over a test, so callers take this count before sending an event and compare
    // against it afterwards.
    qsizetype reads(const QString& id) { return requestsTo("GET", "/v1/devices/" + id).size(); }
    // Whether the phone is read again; a read that should come is waited for generously (a loaded
    // machine), one that must not come gets a short look.
    bool rereads(const QString& id, qsizetype before, bool expected) {
        // Returns whether a read beyond the baseline was seen, and callers compare that with the
        // same expected value. A passing negative case therefore spends the full 500 ms.
        return waitUntil([&] { return reads(id) > before; }, expected ? std::chrono::milliseconds(10s) : 500ms);
    }
    const RozorOdive& phone(const QString& id) const { return state.phones().device(id); }
    // The notifications so far, once the turn that changed records has ended.
    int told() {
        // Several changes within one turn count as one notice, which is why the turn must end
        // before the count is read. The count is a running total: it grows across calls until a
        // test sets notices back to 0.
        test::endTurn(state);
        return notices;
    }

    // The state belongs to the base class, so it already exists when this initializer connects to
    // it.
    AskedReloads reloads{state};
};

// One row holds the record as it stood, the event's state and cause, and what must follow. The
// fields before and settingUp are written into the listed phone, while after, notifies and rereads
// are expectations.
struct RealtimeStateCase {
    const char* name;
    const char* id;
    DeviceStatus before;
    bool settingUp;
    const char* state;
    std::optional<QString> cause;
    DeviceStatus after;
    bool notifies;
    bool rereads;
};

// Each row writes a starting record, sends one event and checks the status straight away, before
// the turn ends, so that it is the event's own effect that is seen and not the answer of a
// re-read.
TEST_F(RealtimeEvents, StateEventsSetTheStatusAndReReadWhereTheServiceKnowsMore) {
    // The rows pin the exceptions. "offline" leaves a provisioning phone provisioning and raises
    // no notice, yet the phone is still read again. "stopping" is taken as told without a read. A
    // word the state does not know, here "sleeping", turns an online phone offline, also without a
    // read.
    const RealtimeStateCase cases[] = {
        {"a provisioning phone reported offline", "ph-1002", DeviceStatus::provisioning, true, "offline", std::nullopt,
         DeviceStatus::provisioning, false, true},
        {"a provisioning phone online", "ph-1002", DeviceStatus::provisioning, true, "online", std::nullopt,
         DeviceStatus::online, true, true},
        {"an expired phone starting", "ph-1003", DeviceStatus::expired, false, "starting", std::nullopt,
         DeviceStatus::starting, true, true},
        {"a phone stopping", "ph-1001", DeviceStatus::online, false, "stopping", std::nullopt, DeviceStatus::stopping, true,
         false},
        {"back from a scheduled restart", "ph-1001", DeviceStatus::starting, false, "online", u"scheduled_restart"_qs,
         DeviceStatus::online, true, true},
        {"an unknown state", "ph-1001", DeviceStatus::online, false, "sleeping", std::nullopt, DeviceStatus::offline, true,
         false},
    };
    for (const RealtimeStateCase& c : cases) {
        SCOPED_TRACE(c.name);
        RozorOdive& listed = state.at(c.id);
        listed.status = c.before;
        listed.settingUp = c.settingUp;
        // A value between 0 and 1 shows that the 1.0 expected after "online" was set by the event
        // and was not there before.
        listed.setUpProgress = 0.4;
        // Ends the turn so that notices left from the previous case's reload are delivered before
        // the counter restarts.
        test::endTurn(state);
        notices = 0;
        const qsizetype before = reads(c.id);
        state.handleRealtimeEvent(DeviceStateEvent{0, c.id, c.state, c.cause});
        const RozorOdive& now = phone(c.id);
        EXPECT_EQ(now.status, c.after);
        EXPECT_EQ(told() > 0, c.notifies);
        // Reaching online finishes a set-up whatever the record said: with settingUp true and
        // progress 0.4 before, the phone ends with false and 1.0.
        if (c.after == DeviceStatus::online) {
            EXPECT_FALSE(now.settingUp);
            EXPECT_EQ(now.setUpProgress, 1.0);
        }
        // The ignored "offline" must not clear the set-up flag either.
        if (c.after == DeviceStatus::provisioning) EXPECT_TRUE(now.settingUp);
        EXPECT_EQ(rereads(c.id, before, c.rereads), c.rereads);
        // Without this wait a late answer could land in the next case, which often uses the same
        // phone, and overwrite the values written for it.
        run(state.phones().loadDevices());   // the re-read's answer has arrived
    }
    // State events concern the phones alone, so over the whole table no other area is asked to
    // reload.
    EXPECT_TRUE(reloads.asked.isEmpty());
}

// The event carries too little to build a record from, so nothing changes at first and no notice
// is due. The phone returns to the list when the answer to the read arrives.
TEST_F(RealtimeEvents, AStateEventForAnUnlistedPhoneReadsItInstead) {
    state.phones().forget("ph-1003");
    ASSERT_EQ(state.phones().deviceOrNull("ph-1003"), nullptr);
    test::endTurn(state);
    notices = 0;
    state.handleRealtimeEvent(DeviceStateEvent{0, "ph-1003", "online", std::nullopt});
    EXPECT_EQ(told(), 0);
    EXPECT_TRUE(waitUntil([&] { return state.phones().deviceOrNull("ph-1003") != nullptr; }));
}

// Follows one upgrade through three events: the billing event starts it, "maintenance" must not
// hide it, and "online" ends it.
TEST_F(RealtimeEvents, AnUpgradeShowsAtOnceAndTheNextOnlineEndsItWithAReRead) {
    const qsizetype before = reads("ph-1001");
    // Starting from maintenance makes the switch to upgrading visible as a change of status.
    state.at("ph-1001").status = DeviceStatus::maintenance;
    state.handleRealtimeEvent(BillingEvent{0, "subscription.upgraded", "ph-1001"});
    EXPECT_EQ(phone("ph-1001").status, DeviceStatus::upgrading);
    EXPECT_TRUE(phone("ph-1001").upgrading);
    // The status, the flag and the wallet request are there as soon as the handler returns, and
    // together they make a single notice.
    EXPECT_EQ(reloads.asked, (QStringList{"wallet"}));
    EXPECT_EQ(told(), 1);
    EXPECT_TRUE(waitUntil([&] { return reads("ph-1001") == before + 1; }));
    // The stand-in's phone is online, so its re-read ends the upgrade; the service may still
    // be upgrading, though, as the next events tell.
    ASSERT_TRUE(waitUntil([&] { return phone("ph-1001").status == DeviceStatus::online; }));
    // The re-read has just put the phone back online, so the upgrade is restored by hand for the
    // next two events.
    state.at("ph-1001").status = DeviceStatus::upgrading;
    state.at("ph-1001").upgrading = true;

    // During an upgrade the "maintenance" state is expected as part of it, so the more telling
    // upgrading status stays.
    state.handleRealtimeEvent(DeviceStateEvent{0, "ph-1001", "maintenance", std::nullopt});
    EXPECT_EQ(phone("ph-1001").status, DeviceStatus::upgrading);
    state.handleRealtimeEvent(DeviceStateEvent{0, "ph-1001", "online", std::nullopt});
    EXPECT_EQ(phone("ph-1001").status, DeviceStatus::online);
    EXPECT_FALSE(phone("ph-1001").upgrading);
    // Counted from the start of the test: one read for the upgrade event and one for the "online"
    // that ended it.
    EXPECT_TRUE(waitUntil([&] { return reads("ph-1001") == before + 2; }));
}

// In all five rows the wallet is asked to reload exactly once. Settling a renewal and reading a
// phone again both need a phone id in the event.
TEST_F(RealtimeEvents, BillingEventsSettleRenewalsReReadTheNamedPhoneAndReloadTheWallet) {
    struct Case {
        const char* kind;
        const char* id;
        // The ids expected from renewalSettled, in order; empty where the event settles no
        // renewal.
        QStringList renewals;
        bool rereads;
    };
    // "renewed" and "extended" both settle the renewal of the phone they name. The same "renewed"
    // without an id settles nothing and reads nothing, and a failed payment reads its phone again
    // without settling a renewal.
    const Case cases[] = {
        {"subscription.renewed", "ph-1001", {"ph-1001"}, true},
        {"subscription.extended", "ph-1001", {"ph-1001"}, true},
        {"subscription.renewed", "", {}, false},
        {"payment.failed", "ph-1001", {}, true},
        {"invoice.paid", "", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " for '" + c.id + "'");
        QStringList renewals;
        // The slot writes to a list that lives for one pass of the loop, so the connection is kept
        // and cut right after the event. This also means the signal counts only if it is sent
        // while the event is being handled.
        const auto heard = QObject::connect(&state.phones(), &PhonesArea::renewalSettled, &state,
                                            [&](const QString& id) { renewals.append(id); });
        reloads.asked.clear();
        test::endTurn(state);
        notices = 0;
        const qsizetype before = reads("ph-1001");
        state.handleRealtimeEvent(BillingEvent{0, c.kind, c.id});
        QObject::disconnect(heard);
        EXPECT_EQ(renewals, c.renewals);
        EXPECT_EQ(reloads.asked, (QStringList{"wallet"}));
        // At least once: the reloads of the case before may notify as well.
        EXPECT_GE(told(), 1);
        // The empty-id rows check ph-1001 as well: an event that names no phone must not read this
        // one.
        EXPECT_EQ(rereads("ph-1001", before, c.rereads), c.rereads);
        run(state.phones().loadDevices());
    }
}

// Progress is applied to the record directly, with the percentage stored as a fraction: 95 becomes
// 0.95.
TEST_F(RealtimeEvents, ProgressOfAListedPhoneShowsItsSetUp) {
    state.handleRealtimeEvent(DeviceProgressEvent{0, "ph-1002", "setting_up", 95});
    EXPECT_TRUE(phone("ph-1002").settingUp);
    EXPECT_DOUBLE_EQ(phone("ph-1002").setUpProgress, 0.95);
    EXPECT_EQ(told(), 1);
    // Only the "setting_up" step of the two sent here marks the phone as being set up; "booting"
    // clears the mark again.
    state.handleRealtimeEvent(DeviceProgressEvent{0, "ph-1002", "booting", 40});
    EXPECT_FALSE(phone("ph-1002").settingUp);
    // An unlisted phone gets no record and raises no notice. The total of 2 comes from the two
    // events for ph-1002.
    state.handleRealtimeEvent(DeviceProgressEvent{0, "ph-9", "setting_up", 10});
    EXPECT_EQ(told(), 2);
}

// The diagnosis and the storage figure follow different rules when a value is missing: a missing
// storage figure keeps the last one, while a missing produced rate removes the diagnosis.
TEST_F(RealtimeEvents, MetricsKeepTheFrameDiagnosisAndTheStorageInUse) {
    // Varies just the three optional figures; the fixed numbers before them are not checked here.
    const auto metrics = [](std::optional<double> storage, std::optional<double> produced, std::optional<double> target) {
        return DeviceMetricsEvent{0, "ph-1001", 0.3, 2, 10, storage, produced, target};
    };
    // Bound once and read after each event, so the checks rely on frameDiagnoses() giving the live
    // table.
    const auto& diagnoses = state.phones().frameDiagnoses();
    state.handleRealtimeEvent(metrics(12.5, 58, 60));
    EXPECT_EQ(diagnoses.value("ph-1001"), FrameDiagnosis(58, 60));
    EXPECT_DOUBLE_EQ(phone("ph-1001").storageUsedGb, 12.5);
    EXPECT_TRUE(phone("ph-1001").storageKnown);
    EXPECT_EQ(told(), 1);
    // The same figures again are no news.
    state.handleRealtimeEvent(metrics(12.5, 58, 60));
    EXPECT_EQ(told(), 1);

    // The target is not carried over: 58 of 60 is replaced by 30 with no target. The storage stays
    // at 12.5 because this event has none.
    state.handleRealtimeEvent(metrics(std::nullopt, 30, std::nullopt));
    EXPECT_EQ(diagnoses.value("ph-1001"), FrameDiagnosis(30, std::nullopt));
    EXPECT_DOUBLE_EQ(phone("ph-1001").storageUsedGb, 12.5);
    EXPECT_EQ(told(), 2);

    // A target alone makes no diagnosis, so the entry is dropped, which counts as a change. The
    // same event again finds nothing to drop and stays silent, leaving the total at 3.
    state.handleRealtimeEvent(metrics(std::nullopt, std::nullopt, 60));
    EXPECT_FALSE(diagnoses.contains("ph-1001"));
    EXPECT_EQ(told(), 3);
    state.handleRealtimeEvent(metrics(std::nullopt, std::nullopt, 60));
    EXPECT_EQ(told(), 3);

    // Complete figures for an unlisted phone are still ignored, so the table gains no entry.
    state.handleRealtimeEvent(DeviceMetricsEvent{0, "ph-9", 0, 0, 0, 1, 30, 30});
    EXPECT_FALSE(diagnoses.contains("ph-9"));
    EXPECT_EQ(told(), 3);
}

struct RealtimeNotificationCase {
    const char* kind;
    QStringList reloads;   // what the areas that follow the account are asked for, in order
    // Whether the list of phones must be requested again, seen as a further GET on /v1/devices.
    bool phonesReload;
};

// Each kind ends with the notifications, after whatever areas it concerns. "share.revoked" gives
// invitations, offers, notifications and reloads the phones, while "news" matches no area and
// gives the notifications alone.
TEST_F(RealtimeEvents, NotificationsReloadWhatTheirKindConcernsAndThenTheNotifications) {
    const RealtimeNotificationCase cases[] = {
        {"share.revoked", {"invitations", "offers", "notifications"}, true},
        {"ticket.replied", {"tickets", "notifications"}, false},
        {"subscription.renewed", {"wallet", "notifications"}, true},
        {"payment.action_required", {"wallet", "notifications"}, true},
        {"device.workflow_failed", {"notifications"}, true},
        {"wallet.topped_up", {"wallet", "notifications"}, false},
        {"wallet.refunded", {"wallet", "notifications"}, false},
        {"news", {"notifications"}, false},
    };
    for (const RealtimeNotificationCase& c : cases) {
        SCOPED_TRACE(c.kind);
        // Asking the stand-in turns the event loop, where the last case's reloads may still end.
        const qsizetype lists = requestsTo("GET", "/v1/devices").size();
        reloads.asked.clear();
        test::endTurn(state);
        notices = 0;
        state.handleRealtimeEvent(NotificationEvent{0, "n", c.kind, {}});
        // Compared before the event loop turns again, so the requests have to be made within the
        // handler, and in this order.
        EXPECT_EQ(reloads.asked, c.reloads);
        EXPECT_EQ(told(), 0);   // the reloads notify as they finish
        // A reload that comes is waited for generously (a loaded machine); one that must not come gets a short look.
        const auto wait = c.phonesReload ? std::chrono::milliseconds(10s) : 500ms;
        EXPECT_EQ(waitUntil([&] { return requestsTo("GET", "/v1/devices").size() > lists; }, wait), c.phonesReload);
        // Lets the reload finish here, so that its request is not mistaken for one the next case
        // caused.
        run(state.phones().loadDevices());
    }
}

// An accepted transfer announces the settled offer, drops it from the outgoing ones and reads the
// phone again, because ownership may have changed what the service reports.
TEST_F(RealtimeEvents, ATransferNotificationSettlesTheOfferAndReadsThePhone) {
    // A phone as the service describes it, with a pending transfer nested inside; putting such a
    // record is what makes the offer appear among the outgoing ones.
    const auto offered = [](const char* id, const char* transfer) {
        return QJsonObject{{"id", id},
                           {"name", "Offered"},
                           {"state", "online"},
                           {"pending_transfer", QJsonObject{{"id", transfer}, {"device_id", id}, {"to_email", "b@x.example"},
                                                            {"status", "pending"}}}};
    };
    QStringList settled;
    QObject::connect(&state.phones(), &PhonesArea::offerSettled, &state,
                     [&](const std::optional<QString>& device, const std::optional<QString>& transfer) {
                         // An absent id is written as "-", so a signal with a missing part could
                         // not pass for the complete "transfer ph-1002 t1".
                         settled.append(QStringLiteral("transfer %1 %2").arg(device.value_or("-"), transfer.value_or("-")));
                     });
    state.put(offered("ph-1002", "t1"));
    ASSERT_TRUE(state.phones().outgoingOffers().contains("ph-1002"));
    const qsizetype before = reads("ph-1002");
    // Putting the record may have raised a notice of its own; it is flushed here so that the 1
    // expected below belongs to the event.
    test::endTurn(state);
    notices = 0;
    state.handleRealtimeEvent(
        NotificationEvent{0, "n", "device.transfer.accepted", {{"device_id", "ph-1002"}, {"transfer_id", "t1"}}});
    EXPECT_EQ(settled, (QStringList{"transfer ph-1002 t1"}));
    EXPECT_FALSE(state.phones().outgoingOffers().contains("ph-1002"));
    EXPECT_EQ(told(), 1);
    EXPECT_EQ(reloads.asked, (QStringList{"notifications"}));
    EXPECT_TRUE(waitUntil([&] { return reads("ph-1002") == before + 1; }));

    // A "device_id" that is no text leaves the steps that need it alone.
    state.put(offered("ph-1003", "t2"));
    ASSERT_TRUE(state.phones().outgoingOffers().contains("ph-1003"));
    // The id is the number 1003 and not text, so no phone can be matched and the offer for ph-1003
    // must stay.
    state.handleRealtimeEvent(NotificationEvent{0, "n", "device.transfer.declined", {{"device_id", 1003}}});
    EXPECT_TRUE(state.phones().outgoingOffers().contains("ph-1003"));
}

// The name kept with a failure comes from the payload if it has one, else from the listed phone,
// else from a general wording. The three events below take these in reverse order.
TEST_F(RealtimeEvents, AFailedProvisioningIsRecordedByNameAndARemovedPhoneLeaves) {
    // The id is inserted into the payload last, so it replaces any "device_id" a caller might
    // pass.
    const auto failed = [](const QString& id, QJsonObject payload) {
        payload.insert("device_id", id);
        return NotificationEvent{0, "n", "device.provision_failed", payload};
    };
    const auto& failures = state.phones().provisionFailures();
    const qsizetype before = reads("ph-1002");
    // ph-7 is not listed and the payload has no name, so the general wording is used. Removing a
    // phone that is not there leaves the list as it was.
    state.handleRealtimeEvent(failed("ph-7", {{"removed", true}}));
    EXPECT_EQ(failures.value("ph-7"), (ProvisionFailure{"your cloud phone", true}));
    EXPECT_EQ(state.ids(), (QStringList{"ph-1001", "ph-1002", "ph-1003"}));

    // The flag is also accepted as text in any case shown here, "TRUE". The name "Gaming rig"
    // comes from the listed record, so it has to be looked up before the phone is taken off the
    // list.
    state.handleRealtimeEvent(failed("ph-1003", {{"removed", "TRUE"}}));
    EXPECT_EQ(failures.value("ph-1003"), (ProvisionFailure{"Gaming rig", true}));
    EXPECT_EQ(state.ids(), (QStringList{"ph-1001", "ph-1002"}));

    // With removed false the failure is recorded but the phone stays, and it is read again to
    // learn its present state.
    state.handleRealtimeEvent(failed("ph-1002", {{"device_name", "Shop 2"}, {"removed", false}}));
    EXPECT_EQ(failures.value("ph-1002"), (ProvisionFailure{"Shop 2", false}));
    EXPECT_TRUE(state.phones().deviceOrNull("ph-1002"));
    EXPECT_TRUE(waitUntil([&] { return reads("ph-1002") == before + 1; }));
    EXPECT_EQ(reloads.asked, (QStringList{"notifications", "notifications", "notifications"}));
}

// Both the plural and the singular type are passed on as markers. "probe" adds nothing to the
// list, and none of the three raises a notice, since no phone record changes.
TEST_F(RealtimeEvents, ReadMarkersFromElsewhereGoToTheNotificationsAndOtherTypesAreIgnored) {
    state.handleRealtimeEvent(UnknownEvent{0, "notifications.read", {{"type", "notifications.read"}}});
    state.handleRealtimeEvent(UnknownEvent{0, "notification.read", {{"type", "notification.read"}}});
    state.handleRealtimeEvent(UnknownEvent{0, "probe", {{"type", "probe"}}});
    EXPECT_EQ(reloads.asked,
              (QStringList{"read elsewhere: notifications.read", "read elsewhere: notification.read"}));
    EXPECT_EQ(told(), 0);
}

// Repeats the check for each way a session can end, sending events that would each leave a trace
// in a live one: set-up progress, a diagnosis, an upgrade, a recorded failure, a read marker and a
// device read.
TEST_F(RealtimeEvents, NothingChangesOnceTheSessionHasEnded) {
    for (const test::SessionEnd& end : test::sessionEnds) {
        SCOPED_TRACE(end.what);
        // A client of its own: a sign-out ends the client's session too.
        RozorOdiveApi otherApi;
        run(otherApi.login(QStringLiteral("demo@orvane.example"), QStringLiteral("demo-password")));
        DevicesState other(otherApi);
        signedInWithoutPhones(other);
        run(other.phones().loadDevices());
        // Guards against an empty pass: without phones loaded, the later checks would hold for the
        // wrong reason.
        ASSERT_FALSE(other.phones().devices().isEmpty());
        // Attached after the load, so reloads asked for while signing in and loading are not
        // recorded.
        AskedReloads asked(other);
        end.end(other);
        other.handleRealtimeEvent(DeviceProgressEvent{0, "ph-1002", "setting_up", 95});
        other.handleRealtimeEvent(DeviceMetricsEvent{0, "ph-1001", 0, 0, 0, 3, 30, 30});
        other.handleRealtimeEvent(BillingEvent{0, "subscription.upgraded", "ph-1001"});
        other.handleRealtimeEvent(
            NotificationEvent{0, "n", "device.provision_failed", {{"device_id", "ph-1003"}, {"removed", true}}});
        other.handleRealtimeEvent(UnknownEvent{0, "notifications.read", {{"type", "notifications.read"}}});
        // A phone the list lacks: a live session would read it from the service.
        other.handleRealtimeEvent(DeviceStateEvent{0, "ph-9999", "online", std::nullopt});
        // A request sent after the events and answered: a read they started would be sent by now.
        run(api.device(QStringLiteral("ph-1001")));
        EXPECT_TRUE(requestsTo("GET", "/v1/devices/ph-9999").isEmpty());
        // Ending the session may or may not have cleared the list, so a missing phone passes; one
        // that is still there must not show the event's change.
        const RozorOdive* settingUp = other.phones().deviceOrNull("ph-1002");
        EXPECT_FALSE(settingUp && settingUp->settingUp);
        const RozorOdive* upgraded = other.phones().deviceOrNull("ph-1001");
        EXPECT_FALSE(upgraded && upgraded->upgrading);
        EXPECT_TRUE(other.phones().frameDiagnoses().isEmpty());
        EXPECT_TRUE(other.phones().provisionFailures().isEmpty());
        EXPECT_TRUE(asked.asked.isEmpty());
    }
}

}  // namespace
