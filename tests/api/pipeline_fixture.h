#pragma once

#include "api/api_config.h"
#include "api/api_exception.h"
#include "api/client_identity.h"
#include "api/rozorodive_api.h"
#include "platform/platform_info.h"

#include "support/run_task.h"
#include "support/scripted_server.h"

#include <gtest/gtest.h>

namespace test {

// Reaches the pipeline that the REST operations are built on.
class PipelineApi : public RozorOdiveApi {
public:
    using RozorOdiveApi::RozorOdiveApi;
    using RozorOdiveApi::adopt;
    using RozorOdiveApi::request;
    using RozorOdiveApi::requestOnce;
};

class FixedPlatform final : public PlatformInfo {
public:
    QString host = QStringLiteral("desk-7");
    QString version = QStringLiteral("Windows 11 Version 23H2");
    QString guid;

    QString hostName() const override { return host; }
    QString osVersion() const override { return version; }
    QString machineGuid() const override { return guid; }
};

// A client pointed at a scripted loopback server.
class PipelineTest : public ::testing::Test {
protected:
    void SetUp() override { pointAt(server.url()); }
    // Here rather than at the end of a test, which a failed ASSERT skips.
    void TearDown() override {
        ApiConfig::setBaseUrlOverride({});
        PlatformInfo::setCurrent(nullptr);
        ClientIdentity::resetForTests();
    }

    static void pointAt(const QUrl& base) { ApiConfig::setBaseUrlOverride(base.toString()); }
    static void pointAt(const QString& base) { ApiConfig::setBaseUrlOverride(base); }

    // Loads the client identity from `platform`, whose machine GUID becomes the device id.
    void identify() {
        platform.guid = QStringLiteral("6c3f1e2a-94b0-4d1e-8f0a-2b7c9d1e3f40");
        PlatformInfo::setCurrent(&platform);
        run(ClientIdentity::load());
    }

    QJsonObject get(const QString& path, RequestOptions options = {}) {
        return run(api.request("GET", path, std::move(options)));
    }

    // The ApiException the call fails with; a failed expectation when it succeeds.
    static std::optional<ApiException> failure(QCoro::Task<QJsonObject> call) {
        try {
            run(std::move(call));
        } catch (const ApiException& error) {
            return error;
        }
        ADD_FAILURE() << "the call succeeded";
        return std::nullopt;
    }

    const RecordedRequest& last() const { return server.requests().constLast(); }

    FixedPlatform platform;
    ScriptedServer server;
    PipelineApi api;
};

}  // namespace test
