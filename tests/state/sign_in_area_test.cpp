// The roads into a session (SignInArea), over a scripted service.

#include "session_fixture.h"

#include "platform/passkey_authenticator.h"

#include <QJsonDocument>

using namespace test;

namespace {

using SignInTest = SessionStateTest;

TEST_F(SignInTest, ASecondFactorAnswersTheChallengeWithoutSigningIn) {
    server.enqueue("/v1/auth/login",
                   ScriptedResponse::json(200, R"({"requires_2fa": true, "challenge": "ch-1", "methods": ["totp"]})"));
    const auto second = run(state.signInArea().signIn(QStringLiteral("a@orvane.example"), QStringLiteral("pw")));
    // A value here means a second factor is still owed. The assertion stops the test before the
    // dereferences below.
    ASSERT_TRUE(second);
    EXPECT_EQ(second->challenge(), "ch-1");
    // The login answer carries a challenge and no tokens, so neither the state nor the client may
    // count as signed in until the code is verified.
    EXPECT_FALSE(state.signedIn());
    EXPECT_FALSE(api.authTokens());

    server.setDefault("/v1/auth/2fa/verify", ScriptedResponse::json(200, R"({"access_token": "at-a", "refresh_token": "rt-a"})"));
    run(state.signInArea().verifyTwoFactor(second->challenge(), QStringLiteral("123456")));
    EXPECT_TRUE(state.signedIn());
    EXPECT_TRUE(state.accounts().accountLoaded());
}

TEST_F(SignInTest, AFailedSignInLeavesEverythingSignedOut) {
    server.enqueue("/v1/auth/login", ScriptedResponse::json(401, R"({"error": {"code": "invalid_credentials"}})"));
    EXPECT_THROW(run(state.signInArea().signIn(QStringLiteral("a@orvane.example"), QStringLiteral("bad"))), ApiException);
    EXPECT_FALSE(state.signedIn());
    EXPECT_FALSE(state.devicesLoaded());
    // The account is read once a session has begun, so the absence of this request shows that the
    // refusal ended the sign-in before the account load.
    EXPECT_TRUE(requestsOf("/v1/account").isEmpty());
}

TEST_F(SignInTest, ThePasskeyRoadSendsTheHandedInAuthenticatorsCredential) {
    // The maker is installed before the sign-in, so the credential comes from the development
    // authenticator, whose id is expected below as "mock:" plus the address.
    state.signInArea().setAuthenticatorMaker([](const QString& email) { return std::make_unique<DevPasskeyAuthenticator>(email); });
    server.setDefault("/v1/auth/passkeys/challenge",
                      ScriptedResponse::json(200, R"({"challenge_id": "pk-1", "options": {"challenge": "abc"}})"));
    server.setDefault("/v1/auth/passkeys/verify", ScriptedResponse::json(200, R"({"access_token": "at-a", "refresh_token": "rt-a"})"));
    // The spaces are part of the case: the address is expected without them both in the challenge
    // request and inside the credential id.
    run(state.signInArea().signInWithPasskey(QStringLiteral("  a@orvane.example ")));
    EXPECT_TRUE(state.signedIn());
    const auto asked = requestsOf("/v1/auth/passkeys/challenge");
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(QJsonDocument::fromJson(asked[0].body).object().value("email").toString(), "a@orvane.example");
    const auto verified = requestsOf("/v1/auth/passkeys/verify");
    ASSERT_EQ(verified.size(), 1);
    const QJsonObject body = QJsonDocument::fromJson(verified[0].body).object();
    // The verify request has to echo the id from the challenge answer, "pk-1", which ties the two
    // requests together.
    EXPECT_EQ(body.value("challenge_id").toString(), "pk-1");
    EXPECT_EQ(body.value("credential").toObject().value("id").toString(), "mock:a@orvane.example");
}

TEST_F(SignInTest, DeviceLoginIsNamedAfterTheComputer) {
    EXPECT_TRUE(SignInArea::deviceLoginName().startsWith("Orvane Cloud"));
}

}  // namespace
