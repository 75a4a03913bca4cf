#include "phone_actions_fixture.h"

#include "files/transfer_sheets.h"
#include "widgets/app_text_field.h"

#include <QLineEdit>

#include "phones/batch_actions.h"
#include "phones/batch_outcome_sheet.h"
#include "phones/phone_menus.h"
#include "widgets/section_label.h"
#include "widgets/settings_row.h"
#include "widgets/styled_text.h"

using namespace test;

namespace {

class BatchActions : public PhoneActionsTest {
protected:
    // Adds `count` phones to the demo account ("gen-0001", …) and reads the list again.
    QStringList addPhones(int count, const char* status) {
        const QJsonObject made = standin().control("phones/generate", QJsonObject{{"account", "demo@orvane.example"}, {"count", count}});
        QStringList ids;
        for (const QJsonValue& id : made["ids"].toArray()) ids << id.toString();
        for (const QString& id : ids) standin().control("phone_state", QJsonObject{{"id", id}, {"state", status}});
        // A refresh already under way may have been answered before the states above were set, so
        // it is waited out and a new one is run.
        EXPECT_TRUE(waitUntil([&] { return !state.phones().refreshingDevices(); }));
        run(state.phones().refreshDevices());
        return ids;
    }
    // Null while no outcome sheet is up, which is what the tests wait on.
    BatchOutcomeSheet* outcome() const { return shown<BatchOutcomeSheet>(); }
    // Collects the texts at any depth below root, so the tests check wording without depending on
    // the layout.
    static QStringList texts(const QWidget* root) {
        QStringList out;
        for (const StyledText* text : root->findChildren<StyledText*>()) out << text->text();
        return out;
    }
    static RozorOdive phone(const QString& id, DeviceStatus status, std::optional<SuspensionReason> reason = std::nullopt) {
        RozorOdive made;
        made.id = id;
        made.name = id;
        made.status = status;
        made.suspensionReason = reason;
        return made;
    }
};

}  // namespace

TEST_F(BatchActions, PhonesLabelCountsInThePluralButForOne) {
    // Zero takes the plural as well; only exactly one is singular.
    EXPECT_EQ(phonesLabel(0), "0 phones");
    EXPECT_EQ(phonesLabel(1), "1 phone");
    EXPECT_EQ(phonesLabel(12), "12 phones");
}

TEST_F(BatchActions, TheNoteCountsEachReasonInTheOrderItFirstCame) {
    BatchSplit split;
    // With nothing left out there is no note at all, not an empty one.
    EXPECT_FALSE(split.note().has_value());
    // Busy comes first because phone a brought it up first; c then raises its count to 2 without
    // adding a second entry.
    split.leftOut = {{phone("a", DeviceStatus::starting), "busy"},
                     {phone("b", DeviceStatus::online), "shared with you"},
                     {phone("c", DeviceStatus::stopping), "busy"}};
    EXPECT_EQ(split.note(), "Left out: 2 busy, 1 shared with you.");
}

TEST_F(BatchActions, EachActionTakesThePhonesItCanAndSaysWhyNotTheOthers) {
    struct Case {
        BatchAction action;
        RozorOdive phone;
        std::optional<QString> why;
    };
    // No reason means the action takes the phone. The same status can read differently by action:
    // reconnecting is "already on" for power on but "busy" for restart, and an expired phone
    // cannot be started but can be renewed. A suspended phone may be started unless the reason is
    // an owing wallet.
    const Case cases[] = {
        {BatchAction::powerOn, phone("offline", DeviceStatus::offline), std::nullopt},
        {BatchAction::powerOn, phone("suspended", DeviceStatus::suspended), std::nullopt},
        {BatchAction::powerOn, phone("owing", DeviceStatus::suspended, SuspensionReason::walletOwing), "not paid"},
        {BatchAction::powerOn, phone("expired", DeviceStatus::expired), "expired"},
        {BatchAction::powerOn, phone("reconnecting", DeviceStatus::reconnecting), "already on"},
        {BatchAction::powerOn, phone("maintenance", DeviceStatus::maintenance), "in maintenance"},
        {BatchAction::powerOn, phone("provisioning", DeviceStatus::provisioning), "still setting up"},
        {BatchAction::restart, phone("online", DeviceStatus::online), std::nullopt},
        {BatchAction::restart, phone("reconnecting", DeviceStatus::reconnecting), "busy"},
        {BatchAction::powerOff, phone("offline", DeviceStatus::offline), "not running"},
        {BatchAction::renew, phone("expired", DeviceStatus::expired), std::nullopt},
        {BatchAction::renew, phone("provisioning", DeviceStatus::provisioning), "still setting up"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(batchActionName(c.action).toStdString() + " " + c.phone.id.toStdString());
        EXPECT_EQ(whyNot(state, c.action, c.phone), c.why);
    }
    // This phone is online and only its sharing stands in the way: renewing, transferring and
    // sharing are refused for a phone that came from another account.
    RozorOdive shared = phone("shared", DeviceStatus::online);
    shared.sharedFrom = SharedFrom{"sh-1", "owner@example.com", false, std::nullopt};
    for (BatchAction action : {BatchAction::renew, BatchAction::transfer, BatchAction::share})
        EXPECT_EQ(whyNot(state, action, shared), "shared with you");
}

TEST_F(BatchActions, NothingToRestartSaysWhyAndSendsNothing) {
    // Both phones are off, so no one is left to ask about: the toast gives the reason and no
    // question opens.
    run(batchRestart(pane(), {shop, gaming}));
    EXPECT_EQ(toastText(), "Nothing to restart. Left out: 2 not running.");
    EXPECT_FALSE(question());
}

TEST_F(BatchActions, OneEligiblePhoneIsNamedAndSeveralAreCounted) {
    // Work is the one phone that can restart, so the question uses its name and speaks of one
    // phone, while shop appears only in the note.
    detach(batchRestart(pane(), {work, shop}), "test");
    ASSERT_TRUE(waitUntil([&] { return question() != nullptr; }));
    EXPECT_TRUE(texts(question()).contains("Restart Work phone?"));
    EXPECT_TRUE(texts(question()).contains("Your cloud phone will be unavailable for about a minute. Nothing is erased."));
    EXPECT_TRUE(texts(question()).contains("Left out: 1 not running."));
    closeModals();
    // With shop online too, both phones qualify and the question changes to a count and to "They".
    phoneState(shop, {{"state", "online"}});
    detach(batchPowerOff(pane(), {work, shop}), "test");
    ASSERT_TRUE(waitUntil([&] { return question() != nullptr; }));
    EXPECT_TRUE(texts(question()).contains("Power off 2 phones?"));
    EXPECT_TRUE(texts(question()).contains("They stop running until you start them again. Apps and data stay where they are."));
    closeModals();
    // Lets pending events run first, so that a stop request sent by mistake would have its chance
    // to show up in the count.
    drainEvents();
    EXPECT_EQ(requestsTo("POST", "/v1/devices/ph-1001/stop"), 0);   // declined
}

TEST_F(BatchActions, TheToastCountsThePhonesRestartedAndLeavesOutGoneOnes) {
    const QString extra = addPhones(1, "online").first();
    struct Case {
        QStringList online;
        QString busy;
        QStringList ids;
        QString toast;
    };
    // The id ph-none belongs to no phone. It is neither restarted nor named among those left out,
    // so the first case counts 1 restarted and 1 busy out of three ids.
    const Case cases[] = {
        {{work}, shop, {work, shop, "ph-none"}, "Restarting 1 phone. Left out: 1 busy."},
        {{work, shop, extra}, gaming, {work, shop, "ph-none", extra, gaming}, "Restarting 3 phones. Left out: 1 busy."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toast.toStdString());
        // Set again in each round: the second case needs shop online, which the first one left
        // starting, and work online after its restart.
        for (const QString& id : c.online) phoneState(id, {{"state", "online"}});
        phoneState(c.busy, {{"state", "starting"}});
        detach(batchRestart(pane(), c.ids), "test");
        confirm();
        ASSERT_TRUE(waitUntil([&] { return toastText() == c.toast; })) << toastText().toStdString();
    }
    EXPECT_EQ(requestsTo("POST", "/v1/devices/ph-none/restart"), 0);
}

TEST_F(BatchActions, APhoneNamedTwiceRunsAndCountsOnce) {
    // Repeats are dropped on both sides of the split: work is to run once, and shop, which is off,
    // is left out once.
    const BatchSplit split = batchSplit(state, BatchAction::restart, {work, work, shop, shop});
    EXPECT_EQ(split.ids(), QStringList{work});
    EXPECT_EQ(split.leftOut.size(), 1);
    detach(batchRestart(pane(), {work, work}), "test");
    confirm();
    ASSERT_TRUE(waitUntil([&] { return toastText() == "Restarting 1 phone."; })) << toastText().toStdString();
    // The toast alone would not show a second call to the same phone, so the requests are counted
    // too.
    EXPECT_EQ(requestsTo("POST", "/v1/devices/ph-1001/restart"), 1);
}

TEST_F(BatchActions, StartTakesOfflineAndUnexplainedSuspendedPhonesWithoutAsking) {
    // A null reason leaves the suspension unexplained, and such a phone may be started; the owing
    // one may not.
    phoneState(shop, {{"state", "suspended"}, {"suspension_reason", QJsonValue()}});
    phoneState(gaming, {{"state", "suspended"}, {"suspension_reason", "wallet_owing"}});
    // Starting asks nothing, so the action can be run straight to its end. It returns true
    // although two of the three phones were left out, because one was started.
    EXPECT_TRUE(run(batchPowerOn(pane(), {work, shop, gaming})));
    ASSERT_TRUE(waitUntil([&] { return !toastText().isEmpty(); }));
    EXPECT_EQ(toastText(), "Starting 1 phone. Left out: 1 already on, 1 not paid.");
    EXPECT_EQ(requestsTo("POST", "/v1/devices/ph-1002/start"), 1);
    EXPECT_EQ(requestsTo("POST", "/v1/devices/ph-1003/start"), 0);
}

TEST_F(BatchActions, AtMostThreeCallsRunAtOnce) {
    life.set(LifeCycle::State::hidden);   // no poll of the pane among the calls
    const QStringList more = addPhones(3, "online");
    for (const QString& id : {shop, gaming}) phoneState(id, {{"state", "online"}});
    const QStringList ids = QStringList{work, shop, gaming} + more;
    // Each answer is held back for a second so that the calls overlap; with instant answers the
    // limit might not be reached at all.
    for (const QString& id : ids)
        standin().script("POST", "/v1/devices/" + id + "/restart",
                         QJsonArray{QJsonObject{{"status", 200}, {"body", QJsonObject{}}, {"delay_ms", 1000}}});
    const BatchFailures failures = run(runEach(ids, [this](QString id) { return state.phones().restart(id); }));
    EXPECT_TRUE(failures.isEmpty());
    const QList<QJsonObject> restarts = standin().sent("POST", "/v1/devices/*/restart");
    // Each recorded request carries the number of calls open at that time. The highest must be
    // exactly 3: more would break the limit, and fewer would mean the six calls were not run side
    // by side as far as allowed.
    int most = 0;
    for (const QJsonObject& request : restarts) most = std::max(most, request["in_flight"].toInt());
    EXPECT_EQ(restarts.size(), 6);
    EXPECT_EQ(most, 3);
}

TEST_F(BatchActions, RefusalsAreReportedPerPhoneWithTheLeftOutPhones) {
    const QStringList more = addPhones(3, "online");
    for (const QString& id : {shop, gaming}) phoneState(id, {{"state", "online"}});
    // One of the six phones is made busy, and the list is read again so that the app knows it
    // before the split.
    standin().control("phone_state", QJsonObject{{"id", more[2]}, {"state", "starting"}});
    run(state.phones().refreshDevices());
    standin().script("POST", "/v1/devices/ph-1002/restart", QJsonArray{refusal(409, "device_busy", "Shop is busy.")});
    standin().script("POST", "/v1/devices/ph-1003/restart", QJsonArray{refusal(409, "device_busy", "Rig is busy.")});
    detach(batchRestart(pane(), QStringList{work, shop, gaming} + more), "test");
    confirm();
    ASSERT_TRUE(waitUntil([&] { return outcome() != nullptr; }));
    // Six ids less the busy one make 5 tried, and two refusals leave 3 restarted. The phone left
    // out does not count in the total.
    EXPECT_EQ(outcome()->accessibleName(), "Restarted 3 of 5");
    const QStringList shown = texts(outcome());
    // The server's own message stands beside the name of the phone it refused, and the reason for
    // the phone left out starts with a capital here, unlike in a toast.
    for (const char* text : {"Shop", "Shop is busy.", "Gaming rig", "Rig is busy.", "Busy"}) EXPECT_TRUE(shown.contains(text)) << text;
    QStringList sections;
    // Compared in small letters, so the case in which the label shows its text does not matter.
    // Refused phones come before those left out.
    for (const SectionLabel* label : outcome()->findChildren<SectionLabel*>()) sections << label->shownText().toLower();
    EXPECT_EQ(sections, (QStringList{"not restarted", "left out"}));
}

TEST_F(BatchActions, TwoFailedPhonesOfOneNameAreBothListed) {
    // Two phones with the same name must keep separate entries; a list of failures keyed by name
    // would lose one of the two messages.
    for (const QString& id : {shop, gaming}) {
        run(state.phones().rename(id, "Twin"));
        phoneState(id, {{"state", "online"}});
    }
    standin().script("POST", "/v1/devices/ph-1002/restart", QJsonArray{refusal(409, "device_busy", "First refusal.")});
    standin().script("POST", "/v1/devices/ph-1003/restart", QJsonArray{refusal(409, "device_busy", "Second refusal.")});
    detach(batchRestart(pane(), {shop, gaming}), "test");
    confirm();
    ASSERT_TRUE(waitUntil([&] { return outcome() != nullptr; }));
    EXPECT_EQ(outcome()->accessibleName(), "Restarted 0 of 2");
    const QStringList shown = texts(outcome());
    EXPECT_EQ(shown.count("Twin"), 2) << shown.join(" | ").toStdString();
    EXPECT_TRUE(shown.contains("First refusal."));
    EXPECT_TRUE(shown.contains("Second refusal."));
}

TEST_F(BatchActions, TheOutcomesDoneClosesIt) {
    // The sheet is opened directly with one failure and nobody left out, so no batch has to run
    // first.
    detach(showBatchOutcome(pane(), {{"a", "A", "No."}}, "Not started", {}, "Started 0 of 1"), "test");
    ASSERT_TRUE(waitUntil([&] { return outcome() != nullptr; }));
    click(findNamed(*outcome(), "Done"));
    // No modal may remain on top, which also rules out another one opening after the sheet.
    ASSERT_TRUE(waitUntil([&] { return top() == nullptr; }));
}

TEST_F(BatchActions, ATransferWithNothingToTransferSaysSo) {
    // The team phone comes from another account, so the transfer has nothing to offer. It returns
    // false without opening a sheet that would wait for an answer.
    shareTeamPhone();
    EXPECT_FALSE(run(batchTransfer(pane(), {team})));
    EXPECT_EQ(toastText(), "Nothing to transfer. Left out: 1 shared with you.");
}

TEST_F(BatchActions, ATransferEndsTheChoiceOnlyWhenEveryOfferWasSent) {
    for (const bool sent : {false, true}) {
        SCOPED_TRACE(sent ? "all sent" : "dismissed");
        // Two flags are needed: ran tells that the action has ended, done that its callback was
        // called. After a dismissal done stays false, so it could not be waited on.
        bool done = false;
        bool ran = false;
        // The captures live in the lambda object and not in the coroutine, so the lambda has a
        // name and is kept while the action runs; a temporary would be gone after the first
        // suspension.
        const auto action = [&]() -> QCoro::Task<> {
            co_await runBatchAction(pane(), BatchAction::transfer, {shop, gaming}, [&] { done = true; });
            ran = true;
        };
        detach(action(), "test");
        TransferSheet* sheet = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (sheet = shown<TransferSheet>()) != nullptr; }));
        if (sent) {
            auto* editor = qobject_cast<QLineEdit*>(sheet->recipientField()->editor());
            ASSERT_TRUE(editor);
            editor->setText("other@orvane.example");
            click(sheet->sendButton());
            confirm();
        } else {
            // Closing the sheet unsent ends the action as well, but must leave the choice of
            // phones as it was.
            closeModals();
        }
        ASSERT_TRUE(waitUntil([&] { return ran; }));
        EXPECT_EQ(done, sent);
        // Clears whatever is still open and waits until the sheet is gone; otherwise the next
        // round could take the old sheet for its own.
        closeModals();
        ASSERT_TRUE(waitUntil([&] { return shown<TransferSheet>() == nullptr; }));
    }
}
