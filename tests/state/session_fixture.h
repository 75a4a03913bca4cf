#pragma once

#include "state_fixture.h"
#include "support/memory_secure_store.h"

#include "auth/account_vault.h"
#include "auth/auth_tokens.h"

#include "util/named_channel.h"

#include "support/fake_realtime_channel.h"
#include "support/log_capture.h"
#include "support/temp_app_data.h"

#include <QHash>
#include <QPointer>
#include <QVariantMap>

namespace test {

// A state over a scripted service that signs in as "acc_a" and loads nothing else, with a
// fake realtime channel and its own app-data folder.
class SessionStateTest : public StateTest {
protected:
    SessionStateTest() {
        server.setDefault("/v1/plans", ScriptedResponse::json(200, R"({"plans": []})"));
        server.setDefault("/v1/regions", ScriptedResponse::json(200, R"({"regions": []})"));
        server.setDefault("/v1/account", ScriptedResponse::json(200, R"({"id": "acc_a", "email": "a@orvane.example", "name": "Ann"})"));
        server.setDefault("/v1/devices", ScriptedResponse::json(200, R"({"devices": []})"));
        server.setDefault("/v1/notifications", ScriptedResponse::json(200, R"({"notifications": []})"));
        server.setDefault("/v1/billing/payment-methods",
                          ScriptedResponse::json(200, R"({"payment_methods": [{"id": "pm", "brand": "VISA", "last4": "4242"}]})"));
        server.setDefault("/v1/auth/login", ScriptedResponse::json(200, R"({"access_token": "at-a", "refresh_token": "rt-a"})"));
        server.setDefault("/v1/auth/logout", ScriptedResponse::json(200, "{}"));
        // Local storage under tests lives behind the host's channel: answer it from memory.
        test::answerSecureStoreFrom(stored);
        state.setRealtimeChannelMaker(fakeChannels());
    }
    // Fake channels, each kept in `channels` as it is made.
    AppState::RealtimeChannelMaker fakeChannels() {
        return [this](RealtimeChannel::Handlers handlers) {
            auto channel = std::make_unique<FakeRealtimeChannel>(std::move(handlers));
            channels.append(channel.get());
            return channel;
        };
    }

    ~SessionStateTest() override { NamedChannels::setHostHandler(NamedChannels::secureStore, {}); }

    static ParkedAccount parked(const QString& id, const QString& email = {}) {
        return ParkedAccount{.id = id, .email = email.isEmpty() ? id + QStringLiteral("@orvane.example") : email,
                             .name = QString(), .tokens = AuthTokens{QStringLiteral("at-") + id, QStringLiteral("rt-") + id, id},
                             .refreshedAt = std::nullopt};
    }

    // Signs in by password and waits for the first load to end.
    void signInNow() {
        ASSERT_FALSE(run(state.signInArea().signIn(QStringLiteral("a@orvane.example"), QStringLiteral("pw"))));
        ASSERT_TRUE(state.signedIn());
    }

    QList<RecordedRequest> requestsOf(const QByteArray& path) const {
        QList<RecordedRequest> found;
        for (const auto& request : server.requests()) {
            if (request.path() == path) found.append(request);
        }
        return found;
    }

    TempAppData appData;
    LogCapture log;
    QList<QPointer<FakeRealtimeChannel>> channels;
    QHash<QString, QString> stored;   // the host's values by key
};

}  // namespace test
