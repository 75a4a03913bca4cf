#pragma once

#include "api/api_config.h"
#include "site.h"
#include "support/standin_fixture.h"

namespace test {

// A test whose client talks to the stand-in: the service and its realtime channel are there.
class StandinClientTest : public StandinTest {
protected:
    void SetUp() override {
        StandinTest::SetUp();
        ApiConfig::setBaseUrlOverride(standin().url().toString());
        Site::overrideForTests({.serviceBaseUrl = {}, .realtimeUrl = standin().realtimeUrl().toString(), .webBase = {}});
    }
    void TearDown() override {
        ApiConfig::setBaseUrlOverride({});
        Site::overrideForTests({});
    }
};

}  // namespace test
