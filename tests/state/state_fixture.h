#pragma once

#include "api/api_config.h"
#include "api/rozorodive_api.h"
#include "state/accounts_area.h"
#include "state/app_state.h"
#include "state/catalogue_area.h"
#include "state/phones_area.h"
#include "state/sign_in_area.h"

#include "support/run_task.h"
#include "support/scripted_server.h"
#include "support/test_clock.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace test {

// Counts the state's notifications.
struct Notices {
    explicit Notices(AppState& state) {
        QObject::connect(&state, &AppState::changed, &state, [this] { ++count; });
    }
    int count = 0;
};

// An area of a test's own: what the state asked of its areas, through the areas' interface.
class ProbeArea final : public StateArea {
public:
    QCoro::Task<> loadForSession(LoadWave wave) override {
        const QString name = wave == LoadWave::first ? QStringLiteral("first") : wave == LoadWave::second ? QStringLiteral("second") : QStringLiteral("third");
        calls.append(QStringLiteral("load ") + name);
        if (failWave == wave) throw std::runtime_error("the probe's load failed");
        co_return;
    }
    void resetForSessionEnd() override { calls.append(QStringLiteral("session end")); }
    void resetForAccountChange() override { calls.append(QStringLiteral("account change")); }
    void forgetPhone(const QString& id) override { calls.append(QStringLiteral("forget ") + id); }
    void dispose() override { calls.append(QStringLiteral("dispose")); }

    QStringList calls;
    std::optional<LoadWave> failWave;
};

// A state over a client pointed at a scripted loopback server, on a test clock.
class StateTest : public ::testing::Test {
protected:
    StateTest() { ApiConfig::setBaseUrlOverride(server.url().toString()); }
    ~StateTest() override { ApiConfig::setBaseUrlOverride({}); }

    QString probeAt(const QByteArray& path) const { return server.url().toString() + QString::fromLatin1(path); }
    int requestsTo(const QByteArray& path) const {
        int n = 0;
        for (const auto& request : server.requests()) n += request.path() == path;
        return n;
    }

    TestClock clock;
    LoopTurnAtEnd loopTurn;   // after the state and its client are gone
    ScriptedServer server;
    RozorOdiveApi api;
    AppState state{api};
    Notices notices{state};
};

}  // namespace test
