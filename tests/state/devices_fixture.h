#pragma once

#include "api/api_config.h"
#include "api/api_exception.h"
#include "api/rozorodive_api.h"
#include "records/api_device.h"
#include "records/api_subscription.h"
#include "state/app_state.h"

#include "support/run_task.h"
#include "support/standin_fixture.h"
#include "support/test_clock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace test {

// Reaches the phone area's own steps and fields.
class DevicesState : public AppState {
public:
    using AppState::AppState;

    using AppState::cancelProvisionWatches;
    using AppState::forget;
    using AppState::loadDevices;
    using AppState::settledBy;
    using AppState::settleUpgrade;
    using AppState::syncDevice;
    using AppState::upsert;

    using AppState::devices_;
    using AppState::forgetHooks_;
    using AppState::lastScreenLoads_;
    using AppState::modelEditable_;
    using AppState::outgoingOffers_;
    using AppState::previewFetches_;
    using AppState::provisionTimers_;
    using AppState::sessionEpoch_;
    using AppState::settledNotices_;
    using AppState::signedIn_;
    using AppState::stubCalls_;

    // Builds and notifies, as the loaders do.
    const RozorOdive& put(const QJsonObject& device, std::optional<QJsonObject> subscription = std::nullopt) {
        // The phone is in place before the listeners are told, so they already see it.
        const RozorOdive& phone =
            upsert(ApiDevice(device), subscription ? std::optional(ApiSubscription(*subscription)) : std::nullopt);
        notifyListeners();
        return phone;
    }
    // Gives the phone itself and not a copy, so tests can set its fields. The reference holds only
    // while devices_ keeps that element where it is. An unknown id throws.
    RozorOdive& at(const QString& id) {
        for (RozorOdive& phone : devices_)
            if (phone.id == id) return phone;
        throw std::out_of_range("not listed");
    }
    QStringList ids() const {
        QStringList out;
        for (const RozorOdive& phone : devices()) out.append(phone.id);
        return out;
    }
};

// The ways a session ends under a running load.
struct SessionEnd {
    const char* what;
    std::function<void(DevicesState&)> end;
};
// The first ending clears the flag and keeps the epoch, the second raises the epoch and keeps the
// flag. A load that checks only one of the two after waiting would miss the other.
inline const SessionEnd sessionEnds[] = {
    {"signed out", [](DevicesState& s) { s.signedIn_ = false; }},
    {"another session", [](DevicesState& s) { ++s.sessionEpoch_; }},
    {"disposed", [](DevicesState& s) { s.dispose(); }},
};

// Every status the state showed, one per notification, for one phone.
struct StatusTrail {
    StatusTrail(DevicesState& state, QString id) {
        // The lambda keeps the trail's address and the connection is tied to the state, so a trail
        // must neither move nor go before the state's last notification.
        QObject::connect(&state, &AppState::changed, &state, [this, &state, id] {
            // While the phone is not listed nothing is added, and an unchanged status is added
            // again with every notification.
            if (const RozorOdive* phone = state.deviceOrNull(id)) seen.append(phone->status);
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
        // The login went through the api alone, so the state has to be told by hand.
        state.signedIn_ = true;
        // Connected last, so the count leaves out the setup above.
        QObject::connect(&state, &AppState::changed, &state, [this] { ++notices; });
    }
    void TearDown() override { ApiConfig::setBaseUrlOverride({}); }

    static QJsonObject error(int status, const char* code, QJsonObject details = {}) {
        QJsonObject error{{"code", code}, {"message", "refused"}};
        if (!details.isEmpty()) error.insert("details", details);
        return {{"status", status}, {"body", QJsonObject{{"error", error}}}};
    }
    // The stand-in's requests with that method and path since the test began.
    static QList<QJsonObject> requestsTo(const QString& method, const QString& path) {
        QList<QJsonObject> out;
        for (const QJsonValue& entry : standin().requests()) {
            const QJsonObject request = entry.toObject();
            if (request["method"].toString() == method && request["path"].toString() == path) out.append(request);
        }
        return out;
    }
    // Runs a task that is expected to be refused and hands back the exception for its code and
    // status to be checked. If the task succeeds, the test is marked failed and a placeholder with
    // status 0 is returned. Other exception types pass through.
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
};

}  // namespace test
