#pragma once

#include "api/api_config.h"
#include "api/api_exception.h"
#include "api/rozorodive_api.h"
#include "records/api_device.h"
#include "records/api_subscription.h"
#include "state/app_state.h"
#include "state/catalogue_area.h"
#include "state/phones_area.h"

#include "support/run_task.h"
#include "support/standin_fixture.h"
#include "support/test_clock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace test {

// A state with the shorthands the phone tests use, all over the phone area's interface.
class DevicesState : public AppState {
public:
    using AppState::AppState;

    // Builds and notifies, as the loaders do.
    const RozorOdive& put(const QJsonObject& device, std::optional<QJsonObject> subscription = std::nullopt) {
        const RozorOdive& phone =
            phones().upsert(ApiDevice(device), subscription ? std::optional(ApiSubscription(*subscription)) : std::nullopt);
        notifyListeners();
        return phone;
    }
    RozorOdive& at(const QString& id) {
        if (RozorOdive* phone = phones().findDevice(id)) return *phone;
        throw std::out_of_range("not listed");
    }
    QStringList ids() const {
        QStringList out;
        for (const RozorOdive& phone : phones().devices()) out.append(phone.id);
        return out;
    }
};

// The ways a session ends under a running load (a session that ends and another that begins
// is a row of the lifetime table, lifetime_test.cpp).
struct SessionEnd {
    const char* what;
    std::function<void(DevicesState&)> end;
};
inline const SessionEnd sessionEnds[] = {
    // The epoch rises as the call begins; the rest of the sign-out runs to its end here.
    {"signed out", [](DevicesState& s) { run(s.signOutApp(true)); }},
    {"disposed", [](DevicesState& s) { s.dispose(); }},
};

// Every status the state showed, one per notification, for one phone.
struct StatusTrail {
    StatusTrail(DevicesState& state, QString id) {
        QObject::connect(&state, &AppState::changed, &state, [this, &state, id] {
            if (const RozorOdive* phone = state.phones().deviceOrNull(id)) seen.append(phone->status);
        });
    }
    QList<DeviceStatus> seen;
};

// A state signed in to the stand-in as its demo account, on a test clock.
class DevicesStandinTest : public StandinTest {
protected:
    void SetUp() override {
        StandinTest::SetUp();
        ApiConfig::setBaseUrlOverride(standin().url().toString());
        // Both clocks read the same time, so paid periods come out in whole days.
        const QJsonObject at = standin().control(QStringLiteral("advance"), QJsonObject{{"ms", 0}});
        clock.setNow(QDateTime::fromString(at["now"].toString(), Qt::ISODateWithMs));
        run(api.login(QStringLiteral("demo@orvane.example"), QStringLiteral("demo-password")));
        signedInWithoutPhones(state);
        QObject::connect(&state, &AppState::changed, &state, [this] { ++notices; });
        // Only what the test itself asks counts.
        firstRequest = standin().requests().size();
    }
    void TearDown() override { ApiConfig::setBaseUrlOverride({}); }

    static QJsonObject error(int status, const char* code, QJsonObject details = {}) {
        QJsonObject error{{"code", code}, {"message", "refused"}};
        if (!details.isEmpty()) error.insert("details", details);
        return {{"status", status}, {"body", QJsonObject{{"error", error}}}};
    }
    // Signed in as a phone window enters a session (the catalogue and the list, nothing of the
    // account), its first list refused: no phones yet, none loaded.
    static void signedInWithoutPhones(DevicesState& state) {
        standin().script("GET", "/v1/devices", QJsonArray{error(503, "unavailable")});
        EXPECT_THROW(run(state.bootstrapForViewer()), ApiException);
        ASSERT_TRUE(state.signedIn());
        ASSERT_FALSE(state.devicesLoaded());
    }
    // The stand-in's requests with that method and path since the test's own steps began.
    QList<QJsonObject> requestsTo(const QString& method, const QString& path) const {
        return standin().sent(method, path, firstRequest);
    }
    template <typename T>
    static ApiException refusal(QCoro::Task<T> task) {
        try {
            run(std::move(task));
        } catch (const ApiException& error) {
            return error;
        }
        ADD_FAILURE() << "the call succeeded";
        return ApiException(QStringLiteral("none"), QString(), false, 0);
    }

    TestClock clock;
    RozorOdiveApi api;
    DevicesState state{api};
    int notices = 0;
    qsizetype firstRequest = 0;
};

}  // namespace test
