#pragma once

#include "api/api_config.h"
#include "api/api_exception.h"
#include "api/rozorodive_api.h"
#include "auth/auth_tokens.h"

#include "support/run_task.h"
#include "support/standin_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace test {

// Reaches what the REST operations use: the pipeline and adopting a signed-in pair.
class SessionApi : public RozorOdiveApi {
public:
    using RozorOdiveApi::RozorOdiveApi;
    using RozorOdiveApi::adopt;
    using RozorOdiveApi::request;

    QJsonObject account() { return run(request("GET", QStringLiteral("/v1/account"))); }
};

// An access token of the JWT shape with the given times (seconds since the epoch).
inline QString jwt(std::optional<qint64> issuedAt, qint64 expires) {
    QJsonObject payload{{"exp", static_cast<double>(expires)}, {"sub", "acc_demo"}};
    if (issuedAt) payload.insert("iat", static_cast<double>(*issuedAt));
    const auto part = [](const QByteArray& bytes) {
        return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    };
    return part(R"({"alg":"HS256","typ":"JWT"})") + u'.' + part(QJsonDocument(payload).toJson(QJsonDocument::Compact)) +
           QStringLiteral(".c2lnbmF0dXJl");
}

// Clients of the stand-in, signed in as its seed accounts.
class SessionTest : public StandinTest {
protected:
    void SetUp() override {
        StandinTest::SetUp();
        ApiConfig::setBaseUrlOverride(standin().url().toString());
    }
    void TearDown() override { ApiConfig::setBaseUrlOverride({}); }

    // A fresh session of the account, straight from the sign-in route.
    static AuthTokens signIn(const QString& email = QStringLiteral("demo@orvane.example")) {
        SessionApi api;
        const QJsonObject body{{"email", email}, {"password", "demo-password"}};
        const QJsonObject answer = run(api.request("POST", QStringLiteral("/v1/auth/login"), {.auth = false, .body = body}));
        return AuthTokens::fromJson(QJsonObject{{"access_token", answer.value("access_token")},
                                                {"refresh_token", answer.value("refresh_token")}})
            .withAccount(answer.value("account").toObject().value("id").toString());
    }

    // The stand-in's requests to `path`, with their answers' statuses, since the last reset.
    static QList<int> statusesOf(const QString& method, const QString& path) {
        QList<int> statuses;
        for (const QJsonObject& request : standin().sent(method, path)) statuses.append(request.value("status").toInt());
        return statuses;

    }
    static qsizetype refreshCount() { return statusesOf("POST", QStringLiteral("/v1/auth/refresh")).size(); }

    // The stand-in's access tokens run out; the client's clock does not move.
    static void expireAccessTokens() { standin().advance(std::chrono::seconds(3601)); }

    // The ApiException a call fails with; a failed expectation when it succeeds.
    static std::optional<ApiException> failure(QCoro::Task<QJsonObject> call) {
        try {
            run(std::move(call));
        } catch (const ApiException& error) {
            return error;
        }
        ADD_FAILURE() << "the call succeeded";
        return std::nullopt;
    }
};

}  // namespace test
