#include "service_test.h"

#include <QDateTime>
#include <QJsonArray>

#include <cstdlib>

using namespace standin_test;

namespace {

class StandinAuth : public ServiceTest {};

TEST_F(StandinAuth, PublicRoutesNeedNoTokenAndTheOthersCheckTheBearer) {
    const Tokens tokens = signIn();
    struct Case {
        const char* path;
        bool needsToken;
    };
    const Case cases[] = {
        {"/v1/plans", false},
        {"/v1/regions", false},
        {"/v1/billing/payment-options", false},
        {"/v1/account", true},
        {"/v1/account/sessions", true},
        {"/v1/devices", true},
        {"/v1/devices/ph-1001", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const Answer anonymous = get(c.path);
        const Answer forged = get(c.path, tokens.access.left(tokens.access.lastIndexOf(u'.')) + ".forged");
        if (c.needsToken) {
            EXPECT_EQ(anonymous.status, 401);
            EXPECT_EQ(anonymous.errorCode(), "unauthorized");
            EXPECT_EQ(forged.status, 401);
        } else {
            EXPECT_EQ(anonymous.status, 200);
        }
        EXPECT_EQ(get(c.path, tokens.access).status, 200);
    }
    const Answer account = get("/v1/account", tokens.access);
    EXPECT_EQ(account.at("account.id").toString(), "acc_demo");
    EXPECT_EQ(account.at("account.email").toString(), demoEmail);
}

TEST_F(StandinAuth, PasswordSignInRefusesWhatItCannotUse) {
    struct Case {
        const char* name;
        QJsonObject body;
        int status;
        const char* code;
    };
    const Case cases[] = {
        {"wrong password", {{"email", demoEmail}, {"password", "nope"}}, 401, "invalid_credentials"},
        {"unknown account", {{"email", "nobody@orvane.example"}, {"password", seedPassword}}, 401, "invalid_credentials"},
        {"account id instead of e-mail", {{"email", "acc_demo"}, {"password", seedPassword}}, 401, "invalid_credentials"},
        {"no password", {{"email", demoEmail}}, 400, "invalid_request"},
        {"password not text", {{"email", demoEmail}, {"password", 7}}, 400, "invalid_request"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Answer answer = post("/v1/auth/login", c.body);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.errorCode(), c.code);
    }
    const Answer spelledAnyhow =
        post("/v1/auth/login", {{"email", " Demo@Orvane.Example "}, {"password", seedPassword}});
    EXPECT_EQ(spelledAnyhow.status, 200);
}

TEST_F(StandinAuth, AccessTokensCarryTheirTimesAndExpire) {
    const Tokens tokens = signIn();
    ASSERT_EQ(tokens.access.split(u'.').size(), 3);
    const QJsonObject payload = tokenPayload(tokens.access);
    ASSERT_TRUE(payload.value("iat").isDouble());
    ASSERT_TRUE(payload.value("exp").isDouble());
    EXPECT_EQ(payload.value("exp").toInteger() - payload.value("iat").toInteger(), 3600);

    standin().configure({{"access_token_ttl_seconds", 100}});
    const Tokens shortLived = signIn();
    const QJsonObject shortPayload = tokenPayload(shortLived.access);
    EXPECT_EQ(shortPayload.value("exp").toInteger() - shortPayload.value("iat").toInteger(), 100);

    standin().advance(std::chrono::seconds(99));
    EXPECT_EQ(get("/v1/account", shortLived.access).status, 200);
    standin().advance(std::chrono::seconds(1));
    const Answer expired = get("/v1/account", shortLived.access);
    EXPECT_EQ(expired.status, 401);
    EXPECT_EQ(expired.errorCode(), "unauthorized");

    // The session outlives its access token: the refresh token still renews it.
    const Answer renewed = post("/v1/auth/refresh", {{"refresh_token", shortLived.refresh}});
    ASSERT_EQ(renewed.status, 200);
    EXPECT_EQ(get("/v1/account", renewed.json.value("access_token").toString()).status, 200);
}

// Tokens issued after a reset are dated by the wall clock, whatever earlier tests advanced.
// Each date is bounded by wall-clock readings taken before the reset and after the sign-in,
// so the check holds however long the machine takes between them.
TEST_F(StandinAuth, AResetDatesTokensByTheWallClockAgain) {
    const auto issuedAt = [this] { return tokenPayload(signIn().access).value("iat").toInteger(); };
    const auto wallNow = [] { return QDateTime::currentSecsSinceEpoch(); };
    constexpr qint64 advanced = std::chrono::seconds(std::chrono::hours(30)).count();

    const qint64 beforeFirst = wallNow();
    standin().reset();
    const qint64 first = issuedAt();
    EXPECT_GE(first, beforeFirst);
    EXPECT_LE(first, wallNow());

    standin().advance(std::chrono::hours(30));
    const qint64 later = issuedAt();
    EXPECT_GE(later, beforeFirst + advanced);
    EXPECT_LE(later, wallNow() + advanced);

    const qint64 beforeAgain = wallNow();
    standin().reset();
    const qint64 again = issuedAt();
    EXPECT_GE(again, beforeAgain);
    EXPECT_LE(again, wallNow());
}

TEST_F(StandinAuth, RefreshTokensRotateAndASpentOneIsRefused) {
    const Tokens first = signIn();
    const Answer second = post("/v1/auth/refresh", {{"refresh_token", first.refresh}});
    ASSERT_EQ(second.status, 200);
    const QString secondRefresh = second.json.value("refresh_token").toString();
    EXPECT_NE(secondRefresh, first.refresh);
    EXPECT_NE(second.json.value("access_token").toString(), first.access);
    const QJsonObject payload = tokenPayload(second.json.value("access_token").toString());
    EXPECT_TRUE(payload.value("iat").isDouble());
    EXPECT_TRUE(payload.value("exp").isDouble());

    const Answer reused = post("/v1/auth/refresh", {{"refresh_token", first.refresh}});
    EXPECT_EQ(reused.status, 401);
    EXPECT_EQ(reused.errorCode(), "invalid_refresh");

    EXPECT_EQ(post("/v1/auth/refresh", {{"refresh_token", secondRefresh}}).status, 200);
    EXPECT_EQ(post("/v1/auth/refresh", {{"refresh_token", "rt_made_up"}}).errorCode(), "invalid_refresh");
    EXPECT_EQ(post("/v1/auth/refresh", {}).errorCode(), "invalid_request");
}

TEST_F(StandinAuth, SecondFactorSignIn) {
    const Answer challenged = post("/v1/auth/login", {{"email", twoFactorEmail}, {"password", seedPassword}});
    ASSERT_EQ(challenged.status, 200);
    EXPECT_EQ(challenged.json.value("requires_2fa"), QJsonValue(true));
    EXPECT_FALSE(challenged.json.contains("access_token"));
    EXPECT_EQ(challenged.json.value("methods").toArray(), (QJsonArray{"totp", "email"}));
    const QString challenge = challenged.json.value("challenge").toString();
    ASSERT_FALSE(challenge.isEmpty());

    EXPECT_EQ(post("/v1/auth/2fa/send-code", {{"challenge", challenge}}).status, 200);
    const Answer wrong = post("/v1/auth/2fa/verify", {{"challenge", challenge}, {"code", "000000"}});
    EXPECT_EQ(wrong.status, 400);
    EXPECT_EQ(wrong.errorCode(), "invalid_code");

    const Answer verified = post("/v1/auth/2fa/verify", {{"challenge", challenge}, {"code", "123456"}});
    ASSERT_EQ(verified.status, 200);
    EXPECT_EQ(get("/v1/account", verified.json.value("access_token").toString()).at("account.id").toString(), "acc_2fa");
    EXPECT_EQ(verified.at("account.twofactor_enabled"), QJsonValue(true));

    // A challenge signs in once, and only for a while.
    EXPECT_EQ(post("/v1/auth/2fa/verify", {{"challenge", challenge}, {"code", "123456"}}).errorCode(),
              "invalid_challenge");
    const QString late = post("/v1/auth/login", {{"email", twoFactorEmail}, {"password", seedPassword}})
                             .json.value("challenge")
                             .toString();
    standin().advance(std::chrono::minutes(5));
    EXPECT_EQ(post("/v1/auth/2fa/verify", {{"challenge", late}, {"code", "123456"}}).errorCode(), "invalid_challenge");
}

TEST_F(StandinAuth, LogoutEndsTheSessionOfItsToken) {
    const Tokens kept = signIn();
    const Tokens ended = signIn();
    EXPECT_EQ(post("/v1/auth/logout", {}).status, 401);

    EXPECT_EQ(post("/v1/auth/logout", {{"push_token", "p1"}}, ended.access).status, 200);
    EXPECT_EQ(get("/v1/account", ended.access).status, 401);
    EXPECT_EQ(post("/v1/auth/refresh", {{"refresh_token", ended.refresh}}).errorCode(), "invalid_refresh");
    EXPECT_EQ(get("/v1/account", kept.access).status, 200);
}

TEST_F(StandinAuth, SessionsAreListedAndRevoked) {
    const Tokens desktop = signIn(demoEmail, "Orvane Cloud/1.12.73 (Windows 11; DESK-7)");
    const Tokens laptop = signIn(demoEmail, "Orvane Cloud/1.12.73 (Windows 10; LAPTOP-2)");
    signIn(otherEmail);

    const QJsonArray sessions = get("/v1/account/sessions", desktop.access).json.value("sessions").toArray();
    ASSERT_EQ(sessions.size(), 2);
    QString laptopSession;
    for (const QJsonValue& session : sessions) {
        const bool current = session["current"].toBool();
        EXPECT_EQ(session["device_label"].toString().contains("DESK-7"), current);
        if (!current) laptopSession = session["id"].toString();
    }

    EXPECT_EQ(call("DELETE", "/v1/account/sessions/ses_unknown", std::nullopt, desktop.access).errorCode(), "not_found");
    EXPECT_EQ(call("DELETE", "/v1/account/sessions/" + laptopSession, std::nullopt, desktop.access).status, 200);
    EXPECT_EQ(get("/v1/account", laptop.access).status, 401);

    const Tokens again = signIn();
    const Answer revoked = call("DELETE", "/v1/account/sessions", std::nullopt, desktop.access);
    EXPECT_EQ(revoked.json.value("revoked").toInt(), 1);
    EXPECT_EQ(get("/v1/account", again.access).status, 401);
    EXPECT_EQ(get("/v1/account", desktop.access).status, 200);
}

}  // namespace
