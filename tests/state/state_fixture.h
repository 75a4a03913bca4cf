#pragma once

#include "api/api_config.h"
#include "api/rozorodive_api.h"
#include "state/app_state.h"
#include "stream/webrtc_session.h"

#include "support/run_task.h"
#include "support/scripted_server.h"
#include "support/test_clock.h"

#include <gtest/gtest.h>

namespace test {

// Reaches what screens cannot: the state's own fields and the rules the areas build on.
class TestState : public AppState {
public:
    using AppState::AppState;

    using AppState::lifeGuard;
    using AppState::loadAccount;
    using AppState::loadCatalog;
    using AppState::loadDevices;
    using AppState::syncDevice;
    using AppState::optimistic;
    using AppState::sessionGuard;
    using AppState::unlessRouteMissing;

    using AppState::accountEmail_;
    using AppState::accountName_;
    using AppState::emailVerified_;
    using AppState::plans_;
    using AppState::realtimeChannel_;
    using AppState::realtimeSubscription_;
    using AppState::regionLatency_;
    using AppState::regions_;
    using AppState::releaseLoads_;
    using AppState::release_;
    using AppState::sessionEpoch_;
    using AppState::signedIn_;

    using AppState::accountId_;
    using AppState::avatarBytesEtag_;
    using AppState::avatarBytes_;
    using AppState::cardLabel_;
    using AppState::devicesLoaded_;
    using AppState::handleSessionRevoked;
    using AppState::outgoingOffers_;
    using AppState::parkedAccounts_;
    using AppState::pushToken_;
    using AppState::reloadOthers;
    using AppState::showCard;
    using AppState::stubCalls_;
    using AppState::tendOthers;
    using AppState::writeCard;

    void endSession() {
        signedIn_ = false;
        ++sessionEpoch_;
    }
};

// Counts the state's notifications.
struct Notices {
    explicit Notices(AppState& state) {
        QObject::connect(&state, &AppState::changed, &state, [this] { ++count; });
    }
    int count = 0;
};

// A state over a client pointed at a scripted loopback server, on a test clock.
class StateTest : public ::testing::Test {
protected:
    StateTest() { ApiConfig::setBaseUrlOverride(server.url().toString()); }
    ~StateTest() override {
        ApiConfig::setBaseUrlOverride({});
        WebRtcSession::resetIceSeedForTests();
    }

    static Region region(const QString& code, std::optional<QString> probeUrl, bool available = true) {
        return Region{.code = code, .name = code, .available = available, .probeUrl = std::move(probeUrl)};
    }
    QString probeAt(const QByteArray& path) const { return server.url().toString() + QString::fromLatin1(path); }
    int requestsTo(const QByteArray& path) const {
        int n = 0;
        for (const auto& request : server.requests()) n += request.path() == path;
        return n;
    }

    TestClock clock;
    ScriptedServer server;
    RozorOdiveApi api;
    TestState state{api};
    Notices notices{state};
};

}  // namespace test
