/*
 * Checks the device, proxy and file calls of the API against a scripted local server. Two tables
 * pin the method, target and body that go out. The remaining tests queue answers by path and check
 * how they are decoded, which malformed ones raise DecodingFault, and how a call behaves when the
 * first answer is a refusal. Answers for one path are used up in the order they were queued,
 * whatever the method, and the multi-request tests rely on that.
 */
#include "ops_fixture.h"

#include "api/rest_types.h"
#include "models/reset_mode.h"
#include "records/api_device.h"
#include "records/api_device_detail.h"
#include "records/api_device_profile.h"
#include "records/api_file_entry.h"
#include "records/api_file_op_result.h"
#include "records/api_profile_apply.h"
#include "records/api_proxy.h"
#include "records/api_proxy_import.h"
#include "records/api_proxy_result.h"
#include "records/api_screenshot.h"
#include "records/api_thumbnail.h"
#include "records/wire_rules.h"

#include <QJsonArray>

namespace test {
namespace {

using DeviceOps = OpsTest;

// The second path has a space so that the copy, move and delete rows show paths going into JSON
// bodies unchanged, whereas the file listing escapes its path in the query.
const QStringList twoPaths{QStringLiteral("/sdcard/a.txt"), QStringLiteral("/sdcard/b c.txt")};

// The phone's id appears in the targets as a%2Fb, so its slash must be escaped. Several operations
// share one PATCH route and differ only in the body, which makes the exact set of keys the thing
// that tells them apart.
TEST_F(DeviceOps, EveryPhoneOperationGoesOutInItsShape) {
    // The last value is the coupon. It is empty here, and the expected body has no coupon key at
    // all instead of an empty string.
    const NewDevice order{"pro", "US", "14", "month", "Work phone", ""};
    const OpShape cases[] = {
        {"devices", [](PipelineApi& a) { return discard(a.devices()); }, "GET", "/v1/devices?limit=100", nullptr},
        {"devices from a cursor", [](PipelineApi& a) { return discard(a.devices(QStringLiteral("c/2"))); }, "GET",
         "/v1/devices?cursor=c%2F2&limit=100", nullptr},
        {"device", [](PipelineApi& a) { return discard(a.device(phone)); }, "GET", "/v1/devices/a%2Fb", nullptr},
        {"create without coupon", [&](PipelineApi& a) { return discard(a.createDevice(order, QStringLiteral("idem_mine"))); },
         "POST", "/v1/devices",
         R"({"plan":"pro","region":"US","android_version":"14","term":"month","name":"Work phone"})", true, true,
         R"({"device":{"id":"d1"}})"},
        {"delete", [](PipelineApi& a) { return discard(a.deleteDevice(phone)); }, "DELETE", "/v1/devices/a%2Fb", nullptr,
         true},
        {"rename", [](PipelineApi& a) { return discard(a.renameDevice(phone, QStringLiteral("N"))); }, "PATCH",
         "/v1/devices/a%2Fb", R"({"name":"N"})"},
        {"model", [](PipelineApi& a) { return discard(a.setDeviceModel(phone, QStringLiteral("Pixel 8"))); }, "PATCH",
         "/v1/devices/a%2Fb", R"({"model":"Pixel 8"})"},
        {"profile", [](PipelineApi& a) { return discard(a.applyDeviceProfile(phone, QStringLiteral("p8"))); }, "PATCH",
         "/v1/devices/a%2Fb", R"({"model_profile":"p8","model_on_device":true,"restart":true})"},
        {"stream cleared", [](PipelineApi& a) {
             // Clearing wins over a quality given in the same call: "hd" is ignored and null is
             // sent, which is how the stored value is removed. Leaving the key out would mean no
             // change.
             return discard(a.updateDeviceStream(phone, {.clear = true, .quality = QStringLiteral("hd")}));
         },
         "PATCH", "/v1/devices/a%2Fb", R"({"stream_quality":null})"},
        {"stream with a width only", [](PipelineApi& a) { return discard(a.updateDeviceStream(phone, {.width = 720})); },
         "PATCH", "/v1/devices/a%2Fb", "{}"},
        {"stream quality and size", [](PipelineApi& a) {
             // A resolution is sent when both sides are given. The row above sets just a width of
             // 720, and its body is an empty object, with no half-filled resolution.
             return discard(a.updateDeviceStream(phone, {.quality = QStringLiteral("hd"), .width = 720, .height = 1280}));
         },
         "PATCH", "/v1/devices/a%2Fb", R"({"stream_quality":"hd","resolution":{"width":720,"height":1280}})"},
        {"start", [](PipelineApi& a) { return discard(a.startDevice(phone)); }, "POST", "/v1/devices/a%2Fb/start", nullptr,
         true},
        {"stop", [](PipelineApi& a) { return discard(a.stopDevice(phone)); }, "POST", "/v1/devices/a%2Fb/stop", nullptr,
         true},
        {"restart", [](PipelineApi& a) { return discard(a.restartDevice(phone)); }, "POST", "/v1/devices/a%2Fb/restart",
         nullptr, true},
        {"reset", [](PipelineApi& a) { return discard(a.resetDevice(phone, ResetMode::factory)); }, "POST",
         "/v1/devices/a%2Fb/reset", R"({"mode":"factory"})", true},
        {"root", [](PipelineApi& a) { return discard(a.setRoot(phone, false)); }, "POST", "/v1/devices/a%2Fb/root",
         R"({"enabled":false})", true},
        {"screenshot", [](PipelineApi& a) { return discard(a.screenshot(phone)); }, "POST",
         "/v1/devices/a%2Fb/screenshot", nullptr, true},
        {"thumbnail refresh", [](PipelineApi& a) { return discard(a.refreshThumbnail(phone)); }, "POST",
         "/v1/devices/a%2Fb/thumbnail/refresh", nullptr},
        {"restart schedule", [](PipelineApi& a) {
             // The schedule object is passed on as the caller built it. Clearing is a separate
             // DELETE on the same route, not a schedule with enabled set to false.
             return discard(a.setRestartSchedule(phone, {{"enabled", true}, {"time", "04:00"}}));
         },
         "PUT", "/v1/devices/a%2Fb/restart-schedule", R"({"enabled":true,"time":"04:00"})"},
        {"restart schedule cleared", [](PipelineApi& a) { return discard(a.clearRestartSchedule(phone)); }, "DELETE",
         "/v1/devices/a%2Fb/restart-schedule", nullptr},
        {"profiles", [](PipelineApi& a) { return discard(a.deviceProfiles()); }, "GET", "/v1/device-profiles", nullptr},
    };
    expectShapes(cases);
}

// Setting a proxy on a phone and storing one in the saved list take similar fields but treat
// missing credentials differently, so compare both groups of rows before sharing code between
// them.
TEST_F(DeviceOps, EveryProxyAndFileOperationGoesOutInItsShape) {
    const OpShape cases[] = {
        {"proxy", [](PipelineApi& a) { return discard(a.deviceProxy(phone)); }, "GET", "/v1/devices/a%2Fb/proxy", nullptr},
        {"proxy without a user name", [](PipelineApi& a) {
             // Without a user name the body says "username": null and has no password key. An
             // explicit null differs from a missing key, and this route expects the null.
             return discard(a.setDeviceProxy(phone, {"socks5", "p.example", 1080, {}, {}, {QStringLiteral("*.lan")}}));
         },
         "PUT", "/v1/devices/a%2Fb/proxy",
         R"({"scheme":"socks5","host":"p.example","port":1080,"username":null,"bypass":["*.lan"]})"},
        {"proxy with credentials", [](PipelineApi& a) {
             // No bypass list is given, yet the body still has "bypass": []. The saved proxy row
             // below sends the empty list too.
             return discard(a.setDeviceProxy(phone, {"http", "p.example", 8080, QStringLiteral("u"), QStringLiteral("pw")}));
         },
         "PUT", "/v1/devices/a%2Fb/proxy",
         R"({"scheme":"http","host":"p.example","port":8080,"username":"u","password":"pw","bypass":[]})"},
        {"saved proxy", [](PipelineApi& a) { return discard(a.useSavedProxy(phone, {}, QStringLiteral("px_1"))); }, "PUT",
         "/v1/devices/a%2Fb/proxy", R"({"proxy_id":"px_1","bypass":[]})"},
        {"proxy switch", [](PipelineApi& a) { return discard(a.setDeviceProxyEnabled(phone, true)); }, "PATCH",
         "/v1/devices/a%2Fb/proxy", R"({"enabled":true})"},
        {"proxy cleared", [](PipelineApi& a) { return discard(a.clearDeviceProxy(phone)); }, "DELETE",
         "/v1/devices/a%2Fb/proxy", nullptr},
        {"saved proxies", [](PipelineApi& a) { return discard(a.savedProxies()); }, "GET", "/v1/proxies", nullptr},
        {"saved proxy made without a user name", [](PipelineApi& a) {
             // Here a missing user name leaves the key out entirely, unlike the null sent when a
             // proxy is set on a phone. There is no bypass key either.
             return discard(a.createSavedProxy({"Home", "http", "h.example", 3128}));
         },
         "POST", "/v1/proxies", R"({"name":"Home","scheme":"http","host":"h.example","port":3128})"},
        {"saved proxy changed", [](PipelineApi& a) {
             // An update sends the complete proxy although the method is PATCH, so a caller must
             // fill in the fields it doesn't mean to change. The id p/1 is escaped in the path.
             return discard(a.updateSavedProxy(QStringLiteral("p/1"),
                                               {"Home", "http", "h.example", 3128, QStringLiteral("u"), QStringLiteral("pw")}));
         },
         "PATCH", "/v1/proxies/p%2F1",
         R"({"name":"Home","scheme":"http","host":"h.example","port":3128,"username":"u","password":"pw"})"},
        {"saved proxy removed", [](PipelineApi& a) { return discard(a.deleteSavedProxy(QStringLiteral("p1"), false)); },
         "DELETE", "/v1/proxies/p1", nullptr},
        {"saved proxy removed and detached",
         [](PipelineApi& a) { return discard(a.deleteSavedProxy(QStringLiteral("p1"), true)); }, "DELETE",
         "/v1/proxies/p1?detach=true", nullptr},
        {"import", [](PipelineApi& a) {
             // The entries are wrapped under "proxies" and otherwise left as they are, with no
             // name or credentials added.
             return discard(a.importSavedProxies({QJsonObject{{"scheme", "http"}, {"host", "h"}, {"port", 1}}}));
         },
         "POST", "/v1/proxies/import", R"({"proxies":[{"scheme":"http","host":"h","port":1}]})"},
        {"list files", [](PipelineApi& a) { return discard(a.listFiles(phone, QStringLiteral("/sdcard/My Files"))); }, "GET",
         "/v1/devices/a%2Fb/files?path=%2Fsdcard%2FMy%20Files", nullptr},
        {"rename file", [](PipelineApi& a) {
             // The old location goes as a full path and the new name as a bare file name, so this
             // call can't be used to move a file to another folder; moving has its own route.
             return discard(a.renameFile(phone, QStringLiteral("/sdcard/a.txt"), QStringLiteral("b.txt")));
         },
         "POST", "/v1/devices/a%2Fb/files/rename", R"({"path":"/sdcard/a.txt","name":"b.txt"})", true},
        {"delete files", [](PipelineApi& a) { return discard(a.deleteFiles(phone, twoPaths)); }, "POST",
         "/v1/devices/a%2Fb/files/delete", R"({"paths":["/sdcard/a.txt","/sdcard/b c.txt"]})", true},
        {"make folder", [](PipelineApi& a) { return discard(a.makeFolder(phone, QStringLiteral("/sdcard/New"))); }, "POST",
         "/v1/devices/a%2Fb/files/mkdir", R"({"path":"/sdcard/New"})", true},
        {"copy files", [](PipelineApi& a) { return discard(a.copyFiles(phone, twoPaths, QStringLiteral("/sdcard/Docs"))); },
         "POST", "/v1/devices/a%2Fb/files/copy", R"({"paths":["/sdcard/a.txt","/sdcard/b c.txt"],"to":"/sdcard/Docs"})",
         true},
        {"move files", [](PipelineApi& a) { return discard(a.moveFiles(phone, twoPaths, QStringLiteral("/sdcard/Docs"))); },
         "POST", "/v1/devices/a%2Fb/files/move", R"({"paths":["/sdcard/a.txt","/sdcard/b c.txt"],"to":"/sdcard/Docs"})",
         true},
    };
    expectShapes(cases);
}

// The caller supplies the idempotency key for a purchase, so that it can repeat the same order
// under the same key after an unclear outcome without buying twice.
TEST_F(DeviceOps, APurchaseCarriesTheCallersKeyAndNeedsTheDeviceObject) {
    const NewDevice order{"pro", "US", "14", "month", "Work phone", "SPRING"};
    server.enqueue("/v1/devices", ScriptedResponse::json(200, R"({"device":{"id":"d1","name":"Work phone"}})"));
    EXPECT_EQ(run(api.createDevice(order, QStringLiteral("idem_kept"))).id(), "d1");
    // The key has to arrive exactly as given. A freshly generated one would make a repeated order
    // look like a new one.
    EXPECT_EQ(last().header("idempotency-key"), "idem_kept");
    // With a coupon set the key is present, the counterpart of the empty coupon in the first
    // table.
    EXPECT_EQ(sent().value("coupon").toString(), "SPRING");

    // A bare device without the "device" wrapper is refused, even though it has an id. Unlike some
    // other answers, this one doesn't fall back to the whole object.
    server.enqueue("/v1/devices", ScriptedResponse::json(200, R"({"id":"d1"})"));
    EXPECT_THROW(run(api.createDevice(order, QStringLiteral("idem_kept"))), DecodingFault);
}

// The cursor is optional text: a string is kept, null means there is no next page, and any other
// type is an error.
TEST_F(DeviceOps, APhonePageReadsItsCursor) {
    server.enqueue("/v1/devices", ScriptedResponse::json(200, R"({"devices":[{"id":"d1"},{"id":"d2"}],"next_cursor":"c2"})"));
    const Page<ApiDevice> page = run(api.devices());
    ASSERT_EQ(page.items.size(), 2);
    EXPECT_EQ(page.nextCursor, "c2");

    // An empty page with a null cursor is a valid end of the list, so a loop over pages can stop
    // on the missing cursor.
    server.enqueue("/v1/devices", ScriptedResponse::json(200, R"({"devices":[],"next_cursor":null})"));
    EXPECT_FALSE(run(api.devices()).nextCursor);
    // The number 5 is not turned into the string "5". Failing is better than treating it as no
    // cursor, which would end the list early.
    server.enqueue("/v1/devices", ScriptedResponse::json(200, R"({"devices":[],"next_cursor":5})"));
    EXPECT_THROW(run(api.devices()), DecodingFault);
}

TEST_F(DeviceOps, AnswersThatYieldNoneOrAReadValue) {
    // A thumbnail that isn't an object gives no value instead of an error.
    server.enqueue("/v1/devices/d1/thumbnail/refresh", ScriptedResponse::json(200, R"({"thumbnail":"stale"})"));
    EXPECT_FALSE(run(api.refreshThumbnail(QStringLiteral("d1"))));
    server.enqueue("/v1/devices/d1/thumbnail/refresh", ScriptedResponse::json(200, R"({"thumbnail":{"etag":"e1"}})"));
    EXPECT_EQ(run(api.refreshThumbnail(QStringLiteral("d1")))->etag(), "e1");

    // For the proxy, null means that none is set. A plain string in the same place, queued further
    // down, raises an error, so this reader is stricter than the one for thumbnails.
    server.enqueue("/v1/devices/d1/proxy", ScriptedResponse::json(200, R"({"proxy":null})"));
    EXPECT_FALSE(run(api.deviceProxy(QStringLiteral("d1"))));
    server.enqueue("/v1/devices/d1/proxy", ScriptedResponse::json(200, R"({"proxy":{"host":"h.example"}})"));
    EXPECT_EQ(run(api.deviceProxy(QStringLiteral("d1")))->host(), "h.example");
    server.enqueue("/v1/devices/d1/proxy", ScriptedResponse::json(200, R"({"proxy":"h.example"})"));
    EXPECT_THROW(run(api.deviceProxy(QStringLiteral("d1"))), DecodingFault);

    // The result is the mode the answer reports, not the one requested: each round asks for soft.
    // The match is case-sensitive, so "Soft" isn't recognised, and both an unrecognised and a
    // missing mode read as factory, the more drastic of the two.
    for (const auto& [answer, expected] : {std::pair{R"({"mode":"soft"})", ResetMode::soft},
                                           std::pair{R"({"mode":"Soft"})", ResetMode::factory},
                                           std::pair{"{}", ResetMode::factory}}) {
        SCOPED_TRACE(answer);
        server.enqueue("/v1/devices/d1/reset", ScriptedResponse::json(200, answer));
        EXPECT_EQ(run(api.resetDevice(QStringLiteral("d1"), ResetMode::soft)), expected);
    }
}

// The file listing fails on the stray "b", while the saved proxies skip "p2" and keep the rest.
TEST_F(DeviceOps, ListsFailOnAStrayElementUnlessTheyKeepObjectsOnly) {
    server.enqueue("/v1/devices/d1/files", ScriptedResponse::json(200, R"({"entries":[{"name":"a"},"b"]})"));
    EXPECT_THROW(run(api.listFiles(QStringLiteral("d1"), QStringLiteral("/"))), DecodingFault);

    server.enqueue("/v1/proxies", ScriptedResponse::json(200, R"({"items":[{"id":"p1"},"p2",{"id":"p3"}]})"));
    const QList<ApiSavedProxy> saved = run(api.savedProxies());
    ASSERT_EQ(saved.size(), 2);
    // Index 1 is p3, which shows that the stray element left no gap and that the order is kept.
    EXPECT_EQ(saved[1].id(), "p3");
}

// Without a "proxy" key the proxy comes back empty. The id "outer" belongs to the surrounding
// answer and must not be taken for the proxy's own.
TEST_F(DeviceOps, AChangedSavedProxyIsReadOnlyFromItsKey) {
    server.enqueue("/v1/proxies/p1", ScriptedResponse::json(200, R"({"id":"outer","devices":[{"device_id":"d1","applied":true},7]})"));
    const SavedProxyUpdate update = run(api.updateSavedProxy(QStringLiteral("p1"), {"Home", "http", "h", 1}));
    EXPECT_EQ(update.proxy.id(), "");
    // The 7 in the device list is dropped without an error, so one entry remains.
    ASSERT_EQ(update.devices.size(), 1);
    EXPECT_EQ(update.devices[0].deviceId(), "d1");

    server.enqueue("/v1/proxies/p1", ScriptedResponse::json(200, R"({"proxy":{"id":"p1","name":"Home"}})"));
    EXPECT_EQ(run(api.updateSavedProxy(QStringLiteral("p1"), {"Home", "http", "h", 1})).proxy.name(), "Home");
}

// Clearing first sends DELETE. If the service doesn't offer that route, an empty proxy is written
// with PUT instead. Other failures must reach the caller, or a missing phone would be hidden
// behind a second request.
TEST_F(DeviceOps, ClearingAProxyFallsBackToTheEmptyProxyOnlyWhereTheRouteIsMissing) {
    struct Case {
        const char* name;
        int status;
        QByteArray error;
        bool fallsBack;
    };
    // The status alone doesn't decide. A 405 falls back even with an empty body, but a 404 does so
    // only when its error code doesn't name a cause: "unknown" falls back, "device_not_found" is
    // thrown.
    const Case cases[] = {
        {"method not allowed", 405, "", true},
        {"route missing", 404, R"({"error":{"code":"unknown","message":"Not found"}})", true},
        {"no such phone", 404, R"({"error":{"code":"device_not_found","message":"Gone"}})", false},
        {"server failure", 500, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases that don't fall back leave their second answer unused. Without this reset the next
        // case would receive that 200 first, and the request counts below would include earlier
        // rounds.
        server.clear();
        server.enqueue("/v1/devices/d1/proxy", ScriptedResponse::json(c.status, c.error));
        // Both methods use the same path, so this second answer is there for the PUT and is
        // reached only if the fallback happens.
        server.enqueue("/v1/devices/d1/proxy", ScriptedResponse::json(200, R"({"proxy":null,"applied":true})"));
        if (c.fallsBack) {
            run(api.clearDeviceProxy(QStringLiteral("d1")));
            ASSERT_EQ(server.requests().size(), 2);
            EXPECT_EQ(last().method, "PUT");
            // The empty proxy is spelled out with blank strings and port 0. Unlike an ordinary
            // proxy without a user name, it has no username key.
            EXPECT_EQ(sent(), object(R"({"scheme":"","host":"","port":0,"bypass":[]})"));
            EXPECT_TRUE(last().header("idempotency-key").isEmpty());
        } else {
            EXPECT_THROW(run(api.clearDeviceProxy(QStringLiteral("d1"))), ApiException);
            // A single request proves that no PUT followed and that the failed DELETE wasn't
            // repeated.
            EXPECT_EQ(server.requests().size(), 1);
        }
    }
}

// A repeat made inside one call must keep its idempotency key, so that the service can recognise
// it as the same start. Two separate calls must have different keys, or the second could be taken
// for a repeat of the first.
TEST_F(DeviceOps, ARepeatAfterARefusedTokenReusesTheCallsKey) {
    // The first call takes the 401, gets new tokens from the refresh route and repeats itself,
    // taking the first 200. The second call takes the remaining 200. That makes three requests to
    // the start route.
    server.enqueue("/v1/devices/d1/start", ScriptedResponse::json(401, R"({"error":{"code":"unauthorized"}})"));
    server.enqueue("/v1/devices/d1/start", ScriptedResponse::json(200, "{}"));
    server.enqueue("/v1/auth/refresh", ScriptedResponse::json(200, R"({"access_token":"tok_b","refresh_token":"ref_b"})"));
    server.enqueue("/v1/devices/d1/start", ScriptedResponse::json(200, "{}"));

    run(api.startDevice(QStringLiteral("d1")));
    run(api.startDevice(QStringLiteral("d1")));

    QList<RecordedRequest> starts;
    for (const RecordedRequest& r : server.requests()) {
        // The refresh request is recorded in the same list, so it is filtered out to make the
        // indexes below count start requests only.
        if (r.path() == "/v1/devices/d1/start") starts.append(r);
    }
    ASSERT_EQ(starts.size(), 3);
    // The repeat must carry the new token from the refresh, not the refused one.
    EXPECT_EQ(starts[1].header("authorization"), "Bearer tok_b");
    EXPECT_EQ(starts[0].header("idempotency-key"), starts[1].header("idempotency-key"));
    EXPECT_NE(starts[1].header("idempotency-key"), starts[2].header("idempotency-key"));
}

}  // namespace
}  // namespace test
