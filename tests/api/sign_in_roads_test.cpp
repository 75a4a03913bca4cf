#include "session_fixture.h"

#include "api/client_identity.h"
#include "auth/login_result.h"
#include "records/api_account.h"
#include "records/api_device_login_poll.h"
#include "records/api_device_login_request.h"
#include "records/api_device_login_start.h"
#include "records/auth_session.h"

namespace test {
namespace {

using SignInRoads = SessionTest;

const QString password = QStringLiteral("demo-password");

TEST_F(SignInRoads, APasswordWithASecondFactorOpensASessionOnlyOnceTheCodeIsRight) {
    RozorOdiveApi api;
    const LoginResult first = run(api.login(QStringLiteral("twofactor@orvane.example"), password));
    const auto* second = std::get_if<LoginRequiresTwoFactor>(&first);
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->hasTotp() && second->hasEmail());
    EXPECT_FALSE(api.authTokens());

    run(api.sendTwoFactorCode(second->challenge()));
    EXPECT_THROW(run(api.verifyTwoFactor(QStringLiteral("bogus"), QStringLiteral("123456"))), ApiException);
    EXPECT_FALSE(api.authTokens());

    run(api.verifyTwoFactor(second->challenge(), QStringLiteral("123456")));
    ASSERT_TRUE(api.authTokens());
    EXPECT_EQ(run(api.tokenStore().read()), api.authTokens());
    EXPECT_EQ(run(api.account()).id(), "acc_2fa");
}

TEST_F(SignInRoads, AnotherDeviceApprovesASignInThatThePollerThenAdopts) {
    RozorOdiveApi newcomer;
    const ApiDeviceLoginStart started = run(newcomer.startDeviceLogin(QStringLiteral("desk-7")));
    ASSERT_FALSE(started.requestId().isEmpty());
    EXPECT_EQ(run(newcomer.pollDeviceLogin(started.requestId(), started.deviceSecret())).status(),
              DeviceLoginStatus::pending);

    SessionApi approver;
    run(approver.adopt(signIn()));
    const ApiDeviceLoginRequest asked = run(approver.deviceLoginRequest(started.requestId()));
    EXPECT_EQ(asked.userCode(), started.userCode());
    EXPECT_EQ(asked.clientName(), "desk-7");
    EXPECT_EQ(asked.platformLabel(), "Windows");
    EXPECT_EQ(asked.clientVersion(), ClientIdentity::appVersion());
    run(approver.approveDeviceLogin(started.requestId(), started.userCode()));

    EXPECT_EQ(run(newcomer.pollDeviceLogin(started.requestId(), started.deviceSecret())).status(),
              DeviceLoginStatus::approved);
    ASSERT_TRUE(newcomer.authTokens());
    EXPECT_EQ(run(newcomer.account()).id(), "acc_demo");

    // The session is handed out once; a further approved answer without one is no success.
    const QString held = newcomer.authTokens()->accessToken;
    try {
        run(newcomer.pollDeviceLogin(started.requestId(), started.deviceSecret()));
        ADD_FAILURE() << "an approval without a session succeeded";
    } catch (const ApiException& error) {
        EXPECT_EQ(error.code(), "unknown");
        EXPECT_EQ(error.status(), 200);
    }
    EXPECT_EQ(newcomer.authTokens()->accessToken, held);
}

TEST_F(SignInRoads, ADeniedRequestLeavesThePollerSignedOut) {
    RozorOdiveApi newcomer;
    const ApiDeviceLoginStart started = run(newcomer.startDeviceLogin(QStringLiteral("desk-7")));
    SessionApi approver;
    run(approver.adopt(signIn()));
    run(approver.denyDeviceLogin(started.requestId()));

    EXPECT_EQ(run(newcomer.pollDeviceLogin(started.requestId(), started.deviceSecret())).status(),
              DeviceLoginStatus::denied);
    EXPECT_FALSE(newcomer.authTokens());
    EXPECT_THROW(run(approver.approveDeviceLogin(started.requestId(), started.userCode())), ApiException);
}

}  // namespace
}  // namespace test
