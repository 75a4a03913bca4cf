// Phone loads whose answers a test holds back, and the phone list across a session's end,
// over a scripted loopback service.

#include "phones_fixture.h"
#include "session_fixture.h"

#include "util/clock.h"

using namespace std::chrono_literals;
using test::DevicesState;
using test::run;
using test::ScriptedResponse;
using test::ScriptedServer;
using test::waitUntil;

namespace {

// The list gives only ids, so what a test sees of a phone beyond its id comes from the detail
// answers.
QByteArray listOf(const QStringList& ids) {
    QJsonArray devices;
    for (const QString& id : ids) devices.append(QJsonObject{{"id", id}});
    return QJsonDocument(QJsonObject{{"devices", devices}}).toJson(QJsonDocument::Compact);
}

// The extra fields go in last, so one with the same key replaces the standard value.
QByteArray detailOf(const QString& id, QJsonObject extra = {}) {
    QJsonObject device{{"id", id}, {"name", "Phone " + id}, {"state", "online"}, {"region", "US"}, {"plan", "cloud"}};
    for (auto it = extra.begin(); it != extra.end(); ++it) device.insert(it.key(), it.value());
    return QJsonDocument(QJsonObject{{"device", device}}).toJson(QJsonDocument::Compact);
}

// The code is pasted into the JSON without escaping, so it must hold no quotes or backslashes. For
// example, failure(503, "unavailable") gives an error object with the code unavailable and the
// message refused.
ScriptedResponse failure(int status, const char* code) {
    return ScriptedResponse::json(status, QByteArray(R"({"error": {"code": ")") + code + R"(", "message": "refused"}})");
}

// A signed-in state whose service lists ph-1, ph-2 and ph-3.
class HeldDevicesTest : public ::testing::Test {
protected:
    HeldDevicesTest() {
        // The override is shared by the whole process, so it is set before a test makes its
        // clients and cleared again in the destructor.
        ApiConfig::setBaseUrlOverride(server.url().toString());
        server.setDefault("/v1/auth/login", ScriptedResponse::json(200, R"({"access_token": "at", "refresh_token": "rt"})"));
        server.setDefault("/v1/devices", ScriptedResponse::json(200, listOf({"ph-1", "ph-2", "ph-3"})));
        for (const char* id : {"ph-1", "ph-2", "ph-3"})
            server.setDefault(QByteArray("/v1/devices/") + id, ScriptedResponse::json(200, detailOf(id)));
        server.setDefault("/v1/plans", ScriptedResponse::json(200, R"({"plans": []})"));
        server.setDefault("/v1/regions", ScriptedResponse::json(200, R"({"regions": []})"));
    }

    // Signed in as a phone window enters a session (catalogue and list), its first list
    // refused: no phones yet, none loaded.
    void enterWithoutPhones(DevicesState& state) {
        // A queued answer is used once and before the default, so this list request fails and the
        // next one gets the three phones.
        server.enqueue("/v1/devices", failure(503, "unavailable"));
        EXPECT_THROW(run(state.bootstrapForViewer()), ApiException);
        ASSERT_TRUE(state.signedIn());
        ASSERT_FALSE(state.devicesLoaded());
    }
    ~HeldDevicesTest() override { ApiConfig::setBaseUrlOverride({}); }

    // A client of its own, signed in, so each state installs its callbacks on its own client.
    std::unique_ptr<RozorOdiveApi> signedInClient() {
        auto client = std::make_unique<RozorOdiveApi>();
        run(client->login(QStringLiteral("a@orvane.example"), QStringLiteral("pw")));
        return client;
    }
    // Counts from the start of the test, not from the last call. A test that repeats its steps has
    // to compare with an earlier count.
    qsizetype requestsTo(const QByteArray& path) const {
        qsizetype count = 0;
        for (const auto& request : server.requests())
            if (request.path() == path) ++count;
        return count;
    }

    TestClock clock;
    ScriptedServer server;
};

TEST_F(HeldDevicesTest, AFailedDetailFailsTheLoadWithoutWaitingForTheOthers) {
    // Declared before the state, which works through it, so it is destroyed after it.
    const auto client = signedInClient();
    DevicesState state(*client);
    enterWithoutPhones(state);
    // ph-1 stays unanswered while ph-3 is refused: a load that waited for all its details would
    // never end here.
    server.hold("/v1/devices/ph-1");
    server.enqueue("/v1/devices/ph-3", failure(400, "invalid_request"));
    try {
        run(state.phones().loadDevices());
        // Without this, a load that succeeds would pass the test unnoticed.
        ADD_FAILURE() << "the load succeeded";
    } catch (const ApiException& error) {
        EXPECT_EQ(error.code(), QStringLiteral("invalid_request"));
    }
    EXPECT_EQ(requestsTo("/v1/devices/ph-1"), 1);   // still unanswered
    // The late answer arrives after the load has failed and must not bring ph-1 into the list.
    server.release("/v1/devices/ph-1");
    test::drainEvents();
    EXPECT_TRUE(state.phones().devices().isEmpty());
    EXPECT_FALSE(state.devicesLoaded());
}

TEST_F(HeldDevicesTest, ALoadWhoseSessionEndsDuringItsDetailsChangesNothing) {
    for (const test::SessionEnd& c : test::sessionEnds) {
        SCOPED_TRACE(c.what);
        const auto client = signedInClient();
        DevicesState state(*client);
        enterWithoutPhones(state);
        server.hold("/v1/devices/ph-2");
        // The server is shared by all passes, so the wait below looks for a request beyond those
        // of earlier passes.
        const qsizetype before = requestsTo("/v1/devices/ph-2");
        auto load = state.phones().loadDevices();
        // The list has answered and the details are out; ph-1 and ph-3 may already be back.
        ASSERT_TRUE(waitUntil([&] { return requestsTo("/v1/devices/ph-2") > before; }));
        c.end(state);
        server.release("/v1/devices/ph-2");
        // The load ends without an exception although its session is over; it only drops what it
        // fetched.
        run(std::move(load));
        EXPECT_TRUE(state.phones().devices().isEmpty());
        EXPECT_FALSE(state.devicesLoaded());
    }
}

// ---- Across a session's end

class DeviceSessionTest : public test::SessionStateTest {
protected:
    DeviceSessionTest() {
        server.setDefault("/v1/devices", ScriptedResponse::json(200, listOf({"ph-1", "ph-2"})));
        const QJsonObject offer{{"id", "tr-1"}, {"device_id", "ph-1"}, {"to_email", "b@orvane.example"}};
        // The offer is part of the phone's own detail, and loading that detail is what fills
        // outgoingOffers.
        server.setDefault("/v1/devices/ph-1", ScriptedResponse::json(200, detailOf("ph-1", {{"pending_transfer", offer}})));
        server.setDefault("/v1/devices/ph-2", ScriptedResponse::json(200, detailOf("ph-2")));
        server.setDefault("/v1/devices/ph-3", ScriptedResponse::json(200, detailOf("ph-3")));
    }
    QStringList ids() const {
        QStringList out;
        for (const RozorOdive& phone : state.phones().devices()) out.append(phone.id);
        return out;
    }
};

TEST_F(DeviceSessionTest, SigningOutEmptiesThePhonesAndOffersButKeepsTheNotices) {
    signInNow();
    ASSERT_EQ(ids(), (QStringList{"ph-1", "ph-2"}));
    ASSERT_TRUE(state.phones().outgoingOffers().contains("ph-1"));
    // The list still names ph-2 and only its detail is missing; that alone makes the refresh
    // report it as gone.
    server.enqueue("/v1/devices/ph-2", failure(404, "not_found"));
    run(state.phones().refreshDevices());
    ASSERT_EQ(state.phones().goneDeviceIds(), QSet<QString>{"ph-2"});
    // The watch is set on the phone that remains, so it is the sign-out that ends it.
    const QPointer<ClockTimer> watch = state.phones().provision("ph-1", [] {});

    run(state.signOutApp());
    EXPECT_TRUE(state.phones().devices().isEmpty());
    EXPECT_TRUE(state.phones().outgoingOffers().isEmpty());
    EXPECT_EQ(state.phones().goneDeviceIds(), QSet<QString>{"ph-2"});
    // The ended timer is deleted by a deferred event, which has to be delivered before the pointer
    // turns null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(watch);

    // The next account's first load finds none of the last one's phones to call gone.
    server.setDefault("/v1/devices", ScriptedResponse::json(200, listOf({"ph-3"})));
    signInNow();
    EXPECT_EQ(ids(), QStringList{"ph-3"});
    // Only the earlier notice is left. ph-1 is missing from the new account's list too, but the
    // sign-out had already emptied the phones, so it is not taken for one that vanished.
    EXPECT_EQ(state.phones().goneDeviceIds(), QSet<QString>{"ph-2"});
}

}  // namespace
