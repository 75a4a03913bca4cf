#include "ops_fixture.h"

#include "api/api_payment_options.h"
#include "api/api_plan.h"
#include "api/api_region.h"
#include "api/decoding_fault.h"

#include <QJsonArray>

namespace test {
namespace {

using BillingOps = OpsTest;

TEST_F(BillingOps, TheCatalogueIsAskedWithoutTheSessionsToken) {
    const OpShape cases[] = {
        {"plans", [](PipelineApi& a) { return discard(a.plans()); }, "GET", "/v1/plans", nullptr, false, false},
        {"regions", [](PipelineApi& a) { return discard(a.regions()); }, "GET", "/v1/regions", nullptr, false, false},
        {"payment options", [](PipelineApi& a) { return discard(a.paymentOptions()); }, "GET",
         "/v1/billing/payment-options", nullptr, false, false},
    };
    expectShapes(cases);
}

TEST_F(BillingOps, RegionsKeepTheIceServerObjectsAndClearThemWhenNoneAreAdvertised) {
    server.enqueue("/v1/regions", ScriptedResponse::json(200, R"({"regions":[{"code":"US"},{"code":"EU"}],
        "ice_servers":[{"urls":["stun:stun.example:3478"]},7,{"urls":"turn:t.example","username":"u"}]})"));
    const QList<ApiRegion> regions = run(api.regions());
    ASSERT_EQ(regions.size(), 2);
    EXPECT_EQ(regions[1].code(), "EU");
    ASSERT_TRUE(api.iceServers());
    ASSERT_EQ(api.iceServers()->size(), 2);
    EXPECT_EQ(api.iceServers()->at(1).value("username").toString(), "u");

    // A failed call leaves them as they were.
    server.enqueue("/v1/regions", ScriptedResponse::json(503, "{}"));
    EXPECT_THROW(run(api.regions()), ApiException);
    EXPECT_EQ(api.iceServers()->size(), 2);

    for (const QByteArray& servers : {QByteArray(), QByteArray(R"(,"ice_servers":null)"),
                                     QByteArray(R"(,"ice_servers":{"urls":"stun:x"})")}) {
        SCOPED_TRACE(servers.toStdString());
        server.enqueue("/v1/regions", ScriptedResponse::json(200, R"({"ice_servers":[{"urls":"stun:y"}]})"));
        run(api.regions());
        ASSERT_TRUE(api.iceServers());
        server.enqueue("/v1/regions", ScriptedResponse::json(200, R"({"regions":[])" + servers + "}"));
        EXPECT_TRUE(run(api.regions()).isEmpty());
        EXPECT_FALSE(api.iceServers());
    }
}

TEST_F(BillingOps, AFaultyRegionListStillReplacesTheIceServers) {
    server.enqueue("/v1/regions", ScriptedResponse::json(200, R"({"regions":["US"],"ice_servers":[]})"));
    EXPECT_THROW(run(api.regions()), DecodingFault);
    ASSERT_TRUE(api.iceServers());
    EXPECT_TRUE(api.iceServers()->isEmpty());
}

TEST_F(BillingOps, PlansAreReadFromTheirKey) {
    server.enqueue("/v1/plans", ScriptedResponse::json(200, R"({"plans":[{"id":"basic","price_cents":999}]})"));
    const QList<ApiPlan> plans = run(api.plans());
    ASSERT_EQ(plans.size(), 1);
    EXPECT_EQ(plans[0].priceCents(), 999);
}

}  // namespace
}  // namespace test
