// The main window's state over the account's realtime channel: the real one at the stand-in,
// and a channel the test drives.

#include "api/rozorodive_api.h"
#include "site.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "state/sign_in_area.h"

#include "support/fake_realtime_channel.h"
#include "support/run_task.h"
#include "support/silent_server.h"
#include "support/standin_client_fixture.h"
#include "support/temp_app_data.h"

#include <QPointer>

using namespace test;

namespace {

class RealtimeEndToEnd : public StandinClientTest {
protected:
    static int pushProgress(int pct) {
        const QJsonObject event{{"type", "device.progress"}, {"device_id", "ph-1002"}, {"step", "booting"}, {"pct", pct}};
        return standin().control("realtime/push", QJsonObject{{"event", event}}).value("delivered").toInt();
    }
    static void signIn(AppState& state) {
        ASSERT_FALSE(run(state.signInArea().signIn(QStringLiteral("demo@orvane.example"), QStringLiteral("demo-password"))));
        ASSERT_TRUE(waitUntil([&] { return state.devicesLoaded() && state.phones().deviceOrNull("ph-1002"); }));
    }
    // The test's state and client are gone by now: the work they cut off resumes on this turn.
    void TearDown() override {
        drainEvents();
        StandinClientTest::TearDown();
    }

    TempAppData appData;
};

TEST_F(RealtimeEndToEnd, ASignedInStateFollowsTheAccountUntilItSignsOut) {
    RozorOdiveApi api;
    AppState state(api);
    signIn(state);

    ASSERT_TRUE(waitUntil([&] { return pushProgress(40) > 0; }));
    ASSERT_TRUE(waitUntil([&] { return state.phones().device("ph-1002").setUpProgress == 0.4; }));
    EXPECT_TRUE(state.realtimeConnected());

    run(state.signOutApp());
    EXPECT_TRUE(waitUntil([&] { return pushProgress(50) == 0; }));
}

// Out the moment the sign-in ends, while the channel is still dialling (here a service that
// never answers the upgrade): the sign-out abandons the dial and leaves no connection behind.
TEST_F(RealtimeEndToEnd, ASignOutWhileTheChannelDialsAbandonsTheDial) {
    SilentServer silent;
    Site::overrideForTests({.serviceBaseUrl = {}, .realtimeUrl = silent.url("/v1"), .webBase = {}});
    RozorOdiveApi api;
    AppState state(api);
    ASSERT_FALSE(run(state.signInArea().signIn(QStringLiteral("demo@orvane.example"), QStringLiteral("demo-password"))));
    ASSERT_TRUE(waitUntil([&] { return silent.accepted() == 1; }));
    run(state.signOutApp());
    EXPECT_FALSE(state.signedIn());
    EXPECT_TRUE(waitUntil([&] { return silent.open() == 0; }));
}

TEST_F(RealtimeEndToEnd, TheSessionsChannelFeedsItsEventsToTheStateUntilDisposed) {
    RozorOdiveApi api;
    AppState state(api);
    QPointer<FakeRealtimeChannel> fake;
    state.setRealtimeChannelMaker([&](RealtimeChannel::Handlers handlers) {
        auto channel = std::make_unique<FakeRealtimeChannel>(std::move(handlers));
        fake = channel.get();
        return channel;
    });
    signIn(state);
    ASSERT_TRUE(waitUntil([&] { return !fake.isNull(); }));
    fake->push(DeviceProgressEvent{0, "ph-1002", "setting_up", 50});
    EXPECT_DOUBLE_EQ(state.phones().device("ph-1002").setUpProgress, 0.5);

    state.dispose();
    if (fake) fake->push(DeviceProgressEvent{0, "ph-1002", "setting_up", 70});
    EXPECT_DOUBLE_EQ(state.phones().device("ph-1002").setUpProgress, 0.5);
}

}  // namespace
