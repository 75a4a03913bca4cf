/*
 * Runs the phone actions in the signed-in shell against the test service, from the call to its
 * visible result. A test first puts the service in the state it needs, by changing a phone or the
 * wallet or by scripting answers to a route, then calls the action and answers the sheet it opens.
 * The outcome is read from the toast, the page that opens, the phone list or the number of
 * requests sent. Scripted answers are used up in order, so they are set before the read or request
 * they are meant for. Actions that wait for an answer are detached, which leaves the test free to
 * give it.
 */
#include "phone_actions_fixture.h"

#include "billing/subscription_screen.h"
#include "billing/top_up_sheet.h"
#include "desktop/exit_hold.h"
#include "desktop/phone_window_scope.h"
#include "models/restart_schedule.h"
#include "phones/danger_zone_screen.h"
#include "phones/device_proxy_screen.h"
#include "phones/grid_action.h"
#include "phones/phone_actions.h"
#include "phones/proxy_tile.h"
#include "phones/restart_schedule_sheet.h"
#include "phones/show_danger_zone.h"
#include "state/proxies_area.h"
#include "state/wallet_area.h"
#include "theme/app_colors.h"
#include "util/clock_format.h"
#include "widgets/side_panel.h"
#include "widgets/styled_text.h"
#include "widgets/toast_card.h"

#include <QAccessible>
#include <QLocale>

using namespace test;

namespace {


// Adds the wallet, suspension and toast helpers that the actions' outcomes depend on.
class PhoneActions : public PhoneActionsTest {
protected:
    void setBalance(qint64 cents) {
        standin().control("wallet", QJsonObject{{"account", "demo@orvane.example"}, {"balance_cents", cents}});
        // Changing the balance at the service is not enough: the app acts on its own copy, which
        // stays as it was until it is loaded again.
        run(state.wallet().loadWallet());
    }
    void suspend(const QString& id, const char* reason) {
        // A null reason is sent as an explicit JSON null, which gives a suspended phone with no
        // stated cause.
        phoneState(id, {{"state", "suspended"}, {"suspension_reason", reason ? QJsonValue(reason) : QJsonValue()}});
    }
    static QStringList texts(const QWidget* root) {
        QStringList out;
        // Searches the whole subtree, hidden widgets included, so a match shows that the text
        // exists, not that it can be seen.
        for (const StyledText* text : root->findChildren<StyledText*>()) out << text->text();
        return out;
    }
    // Null when no toast is up or when the current one is not a ToastCard.
    ToastCard* toast() const { return qobject_cast<ToastCard*>(Toast::current()); }
};

}  // namespace

// ---- Start

TEST_F(PhoneActions, APhoneTheWalletOwesForExplainsTheAmountAndPresetsIt) {
    suspend(shop, "wallet_owing");
    // Cents below zero. The same debt appears as $12.50 in the explanation and as a positive
    // shortfall of 1250 in the top-up sheet.
    setBalance(-1250);
    startPhone(pane(), state, state.phones().device(shop));
    ASSERT_TRUE(waitUntil([&] { return question() != nullptr; }));
    EXPECT_TRUE(texts(question()).contains("Shop is stopped: not paid"));
    EXPECT_TRUE(texts(question()).contains("Your balance is $12.50 below zero because a payment was taken back. Add money "
                                           "and Shop starts again on its own within a minute."));
    EXPECT_EQ(question()->confirmButton()->label(), "Add money");
    confirm();
    ASSERT_TRUE(waitUntil([&] { return shown<TopUpSheet>() != nullptr; }));
    EXPECT_EQ(shown<TopUpSheet>()->shortfallCents(), 1250);
    // Confirming leads to the payment and sends no start request. The explanation promises that
    // the phone starts by itself once the money is there.
    EXPECT_EQ(requestsTo("POST", "/v1/devices/ph-1002/start"), 0);
}

TEST_F(PhoneActions, WithNothingOwedOrNoBalanceTheExplanationPresetsNothing) {
    suspend(shop, "wallet_owing");
    // The unread case has to come first: setBalance() loads the wallet into the shared state, and
    // nothing here can make it unknown again.
    for (const bool read : {false, true}) {
        SCOPED_TRACE(read ? "balance 0" : "balance unknown");
        if (read) setBalance(0);
        startPhone(pane(), state, state.phones().device(shop));
        ASSERT_TRUE(waitUntil([&] { return question() != nullptr; }));
        EXPECT_TRUE(texts(question()).contains("Your balance went below zero because a payment was taken back. Add money and "
                                               "Shop starts again on its own within a minute."));
        confirm();
        ASSERT_TRUE(waitUntil([&] { return shown<TopUpSheet>() != nullptr; }));
        // Both passes must give no value at all, not a shortfall of zero.
        EXPECT_FALSE(shown<TopUpSheet>()->shortfallCents().has_value());
        // Clears the sheet away, so that the next pass cannot take this one for its own.
        closeModals();
    }
}

TEST_F(PhoneActions, APhoneWhoseRenewalsFailedOpensItsSubscriptionPage) {
    // The suspension reason decides the route: failed renewals lead straight to the subscription
    // page, with no question in between.
    suspend(shop, "dunning_exhausted");
    startPhone(pane(), state, state.phones().device(shop));
    ASSERT_TRUE(waitUntil([&] { return shown<SubscriptionScreen>() != nullptr; }));
    EXPECT_EQ(shown<SubscriptionScreen>()->phoneId(), shop);
    EXPECT_FALSE(shown<SubscriptionScreen>()->openExtend());
}

TEST_F(PhoneActions, ASharedPhoneStoppedForNonPaymentOnlySaysWhoseBalanceItIs) {
    // The phone has to be in the list before it can be suspended and looked up, and this helper
    // checks that it is.
    shareTeamPhone();
    suspend(team, "wallet_owing");
    startPhone(pane(), state, state.phones().device(team));
    drainEvents();
    // Someone who only shares the phone cannot pay for it, so a notice takes the place of the
    // question and the top-up.
    EXPECT_EQ(toastText(), "Someone else's is stopped: the owner's balance is not paid");
    EXPECT_EQ(toast()->accent().resolve(), AppColors::warning());
    EXPECT_FALSE(question());
}

TEST_F(PhoneActions, ASuspendedPhoneWithoutAReasonStarts) {
    suspend(shop, nullptr);
    startPhone(pane(), state, state.phones().device(shop));
    // Checked before any waiting: the new status must be set by the call itself and not by the
    // service's answer.
    EXPECT_EQ(state.phones().device(shop).status, DeviceStatus::starting);   // at once
    ASSERT_TRUE(waitUntil([&] { return requestsTo("POST", "/v1/devices/ph-1002/start") == 1; }));
}

// ---- Restart, power off

TEST_F(PhoneActions, ARefusedRestartIsShownAsAnError) {
    standin().script("POST", "/v1/devices/ph-1001/restart",
                     QJsonArray{refusal(409, "device_busy", "The phone is busy. Try again in a moment.")});
    // The task stays suspended until its question is answered, which happens further down in this
    // same test.
    detach(confirmRestart(pane(), state, state.phones().device(work)), "test");
    ASSERT_TRUE(waitUntil([&] { return question() != nullptr; }));
    EXPECT_TRUE(texts(question()).contains("Restart Work phone?"));
    confirm();
    // The toast carries the message from the service's error body, not its code.
    ASSERT_TRUE(waitUntil([&] { return toastText() == "The phone is busy. Try again in a moment."; }));
    EXPECT_EQ(toast()->accent().resolve(), AppColors::error());
}

TEST_F(PhoneActions, PowerOffShowsStoppingAtOnceOnlyWhenConfirmed) {
    detach(confirmPowerOff(pane(), state, state.phones().device(work)), "test");
    ASSERT_TRUE(waitUntil([&] { return question() != nullptr; }));
    closeModals();
    // Gives the dismissed action time to resume, so that a request sent by mistake would show up
    // in the count below.
    drainEvents();
    EXPECT_EQ(requestsTo("POST", "/v1/devices/ph-1001/stop"), 0);
    detach(confirmPowerOff(pane(), state, state.phones().device(work)), "test");
    // confirm() waits for the question itself and skips sheets already answered, so no separate
    // wait is needed here.
    confirm();
    EXPECT_EQ(state.phones().device(work).status, DeviceStatus::stopping);
    // The count covers the whole test, so exactly one also confirms that the dismissed question
    // sent nothing.
    ASSERT_TRUE(waitUntil([&] { return requestsTo("POST", "/v1/devices/ph-1001/stop") == 1; }));
}

// ---- Leaving a shared phone

TEST_F(PhoneActions, LeavingAPhoneElsewhereGoesBackWithAToast) {
    shareTeamPhone();
    detach(leaveSharedDevice(pane(), team), "test");
    ASSERT_TRUE(waitUntil([&] { return question() != nullptr; }));
    EXPECT_TRUE(texts(question()).contains("Leave Someone else's?"));
    EXPECT_TRUE(texts(question()).contains(
        "It leaves your Devices and Other is told. Nothing on the phone changes; they can share it with you again."));
    confirm();
    ASSERT_TRUE(waitUntil([&] { return toastText() == "You left Someone else's"; }));
    EXPECT_EQ(requestsTo("DELETE", "/v1/shares/sh-ph-2001"), 1);
    // Leaving takes the phone out of the list as well as ending the share at the service.
    EXPECT_FALSE(state.phones().deviceOrNull(team));
}

TEST_F(PhoneActions, ARefusedLeaveKeepsThePhoneAndWarns) {
    shareTeamPhone();
    standin().script("DELETE", "/v1/shares/sh-ph-2001", QJsonArray{refusal(503, "unavailable", "Try again soon.")});
    detach(leaveSharedDevice(pane(), team), "test");
    confirm();
    ASSERT_TRUE(waitUntil([&] { return toastText() == "Try again soon."; }));
    // A refused leave is coloured as a warning, while a refused restart is coloured as an error.
    EXPECT_EQ(toast()->accent().resolve(), AppColors::warning());
    // The phone may leave the list only after the service has agreed.
    EXPECT_TRUE(state.phones().deviceOrNull(team));
}

TEST_F(PhoneActions, LeavingThePhoneAPhoneWindowShowsClosesThatWindow) {
    shareTeamPhone();
    // The hold and the counter are handed to the scope inside the frame, so both are declared
    // before the frame and outlive it.
    ExitHold hold;
    int closed = 0;
    auto frame = std::make_unique<QWidget>();
    // The action is given just a widget and a phone id, so this separate window needs its own
    // scope through which the state can be found.
    new AppScope(state, frame.get());
    auto* page = new QWidget;
    auto* navigator = new Navigator(page);
    // The close callback only counts, so the frame is still there when the test looks at it
    // afterwards.
    auto* scope = new PhoneWindowScope(team, [&] { ++closed; }, hold, navigator, frame.get());
    auto* layout = new QVBoxLayout(frame.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scope);
    frame->resize(800, 600);
    frame->show();
    drainEvents();
    detach(leaveSharedDevice(page, team), "test");
    ConfirmationSheet* sheet = nullptr;
    // The sheet opens inside this frame, while question() and confirm() search the shell's window
    // and would not find it.
    ASSERT_TRUE(waitUntil([&] { return (sheet = frame->findChild<ConfirmationSheet*>()) != nullptr; }));
    click(sheet->confirmButton());
    ASSERT_TRUE(waitUntil([&] { return closed == 1; }));
    // Closing the window is the feedback here, so the toast used elsewhere must not appear too.
    EXPECT_NE(toastText(), "You left Someone else's");
}

TEST_F(PhoneActions, LeavingAnOwnPhoneAsksNothing) {
    // An own phone has no share to give up, so the action ends before asking.
    detach(leaveSharedDevice(pane(), work), "test");
    drainEvents();
    EXPECT_FALSE(question());
}

// ---- Restart schedule

TEST_F(PhoneActions, TheScheduleSummaryWritesTheTimeInThePlatformsClock) {
    const RestartSchedule daily(QStringLiteral("03:30"));
    // Days count from Monday as 1, so {1, 4} reads Mon, Thu. A schedule given no days, like the
    // one above, runs every day.
    const RestartSchedule evening(QStringLiteral("21:05"), {1, 4});
    ClockFormat::setTwelveHour(true);
    EXPECT_EQ(restartScheduleSummary(daily), "Every day at 3:30 AM");
    EXPECT_EQ(restartScheduleSummary(evening), "Mon, Thu at 9:05 PM");
    ClockFormat::setTwelveHour(false);
    EXPECT_EQ(restartScheduleSummary(daily), "Every day at 03:30");
    EXPECT_EQ(restartScheduleSummary(evening), "Mon, Thu at 21:05");
    // Takes the override off again. It is static, so later tests in the same process would
    // otherwise still be using it.
    ClockFormat::setTwelveHour(std::nullopt);
}

// ---- Proxy tile

TEST_F(PhoneActions, TheProxyTileShowsTheHostOnlyWhileTheProxyIsOn) {
    struct Case {
        const char* what;
        QJsonValue proxy;
        QString value;
        bool accent;
    };
    // Has no "enabled" key and is still expected to show its host: a proxy counts as on unless the
    // service says otherwise.
    const QJsonObject on{{"scheme", "http"}, {"host", "gate.example"}, {"port", 8080}};
    QJsonObject off = on;
    off.insert("enabled", false);
    const Case cases[] = {
        {"none", QJsonValue::Null, "Direct", false},
        {"set but off", off, "Direct", false},
        {"set and on", on, "gate.example", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Scripted before the tile is built, because the tile starts reading by itself.
        standin().script("GET", "/v1/devices/ph-1001/proxy", QJsonArray{QJsonObject{{"body", QJsonObject{{"proxy", c.proxy}}}}});
        auto* tile = new ProxyTile(work, pane());
        tile->show();
        ASSERT_TRUE(waitUntil([&] { return !tile->loading(); }));
        EXPECT_EQ(tile->action()->value(), c.value);
        // Compares two booleans, so a value without an accent fails when it has the accent colour
        // just as the reverse does.
        EXPECT_EQ(tile->action()->valueColor() == AppColors::accent(), c.accent);
        delete tile;
    }
}

TEST_F(PhoneActions, AMissingProxyRouteHidesTheTileAndAFailedReadShowsNoValue) {
    // The first tile gets the 404 and the second the 503. That pairing holds because the second
    // tile is created after the first has finished loading.
    standin().script("GET", "/v1/devices/ph-1001/proxy",
                     QJsonArray{refusal(404, "unknown", "There is no such route."), refusal(503, "unavailable", "Later.")});
    auto* hidden = new ProxyTile(work, pane());
    hidden->show();
    ASSERT_TRUE(waitUntil([&] { return !hidden->loading(); }));
    EXPECT_TRUE(hidden->hidden());
    EXPECT_FALSE(hidden->action()->isVisible());
    auto* failed = new ProxyTile(work, pane());
    failed->show();
    ASSERT_TRUE(waitUntil([&] { return !failed->loading(); }));
    EXPECT_FALSE(failed->hidden());
    // A failed read leaves the value empty instead of "Direct", which would claim that no proxy is
    // set.
    EXPECT_FALSE(failed->action()->value().has_value());
    delete hidden;
    delete failed;
}

TEST_F(PhoneActions, TheProxyTileOpensTheProxyPageAndReadsAgainWhenItCloses) {
    auto* tile = new ProxyTile(work, pane());
    tile->show();
    ASSERT_TRUE(waitUntil([&] { return !tile->loading(); }));
    click(tile->action());
    ASSERT_TRUE(waitUntil([&] { return shown<DeviceProxyScreen>() != nullptr; }));
    // The page reads the proxy itself: the scripted answer is for the tile's read after it.
    ASSERT_TRUE(waitUntil([&] { return !shown<DeviceProxyScreen>()->loading(); }));
    const QJsonObject on{{"scheme", "http"}, {"host", "gate.example"}, {"port", 8080}};
    standin().script("GET", "/v1/devices/ph-1001/proxy", QJsonArray{QJsonObject{{"body", QJsonObject{{"proxy", on}}}}});
    // Popping the page is what makes the tile read again, and that read receives the answer
    // scripted just above.
    Navigator::of(shown<DeviceProxyScreen>())->pop();
    ASSERT_TRUE(waitUntil([&] { return tile->action()->value() == QStringLiteral("gate.example"); }));
    delete tile;
}

TEST_F(PhoneActions, AnEarlierProxyReadAnsweringLateIsIgnored) {
    // "enabled" is spelled out here because the state learns from it that the switch is supported,
    // and the test uses that to tell when the late answer has arrived.
    const QJsonObject on{{"scheme", "http"}, {"host", "gate.example"}, {"port", 8080}, {"enabled", true}};
    standin().script("GET", "/v1/devices/ph-1001/proxy",
                     QJsonArray{QJsonObject{{"body", QJsonObject{{"proxy", on}}}, {"delay_ms", 400}},
                                QJsonObject{{"body", QJsonObject{{"proxy", QJsonValue::Null}}}}});
    auto* tile = new ProxyTile(work, pane());
    tile->show();
    // Once this request is counted, the delayed answer belongs to the tile's first read. Opening
    // the page earlier could let the page's own read take it.
    ASSERT_TRUE(waitUntil([&] { return requestsTo("GET", "/v1/devices/ph-1001/proxy") == 1; }));
    click(tile->action());
    ASSERT_TRUE(waitUntil([&] { return shown<DeviceProxyScreen>() != nullptr; }));
    Navigator::of(shown<DeviceProxyScreen>())->pop();
    ASSERT_TRUE(waitUntil([&] { return tile->action()->value() == QStringLiteral("Direct"); }));
    // The first answer has come in once the state has learned the switch from it.
    ASSERT_FALSE(state.proxies().proxyToggleSupported().has_value());
    ASSERT_TRUE(waitUntil([&] { return state.proxies().proxyToggleSupported() == true; }));
    // Lets the tile handle the late answer. Without this the last check could pass before the tile
    // had a chance to overwrite its value.
    drainEvents();
    EXPECT_EQ(tile->action()->value(), QStringLiteral("Direct"));
    delete tile;
}

// ---- Pages the phone's menus open

TEST_F(PhoneActions, TheDangerZoneOpensInASidePanelNamedForClosingIt) {
    detach(showDangerZone(pane(), work), "test");
    ASSERT_TRUE(waitUntil([&] { return shown<DangerZoneScreen>() != nullptr; }));
    EXPECT_EQ(shown<DangerZoneScreen>()->deviceId(), work);
    auto* route = qobject_cast<SidePanelRoute*>(top());
    ASSERT_TRUE(route);
    QStringList names;
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(route);
    // Looks at the route's direct children only. If there is no accessible interface the list
    // stays empty and the check below fails with a message instead of crashing.
    for (int i = 0; face && i < face->childCount(); ++i)
        if (QAccessibleInterface* child = face->child(i); child && child->role() == QAccessible::Button)
            names << child->text(QAccessible::Name);
    EXPECT_TRUE(names.contains("Close reset & delete")) << names.join(" | ").toStdString();
}

TEST_F(PhoneActions, TheRestartScheduleSheetIsHandedThePhoneAndItsOpener) {
    detach(showRestartScheduleSheet(pane(), shop), "test");
    ASSERT_TRUE(waitUntil([&] { return shown<RestartScheduleSheet>() != nullptr; }));
    EXPECT_EQ(shown<RestartScheduleSheet>()->deviceId(), shop);
    EXPECT_EQ(shown<RestartScheduleSheet>()->opener(), pane());
}
