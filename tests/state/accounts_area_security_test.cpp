#include "api/rozorodive_api.h"
#include "records/two_factor_setup.h"
#include "state/accounts_area.h"
#include "state/app_state.h"
#include "state/sign_in_area.h"

#include "support/run_task.h"
#include "support/standin_client_fixture.h"
#include "support/test_clock.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace test;

namespace {

const QString securityPassword = QStringLiteral("demo-password");

class AccountSecurity : public StandinClientTest {
protected:
    // An empty result means the sign-in is complete; a value would be a request for a second
    // factor. The account's record arrives on its own, hence the wait.
    void signIn(const QString& email) {
        ASSERT_FALSE(run(state.signInArea().signIn(email, securityPassword)));
        ASSERT_TRUE(waitUntil([&] { return state.accounts().accountLoaded(); }, std::chrono::seconds(10)));
    }
    static QStringList mailKinds() {
        QStringList kinds;
        for (const QJsonValue& mail : standin().control(QStringLiteral("mails"), std::nullopt)["mails"].toArray())
            kinds << mail["kind"].toString() + u' ' + mail["to"].toString();
        return kinds;
    }
    // Copies the exception out so that the test can ask for its kind. If the call goes through,
    // the test is marked failed and a network error is returned to let it carry on.
    static ApiException refusalOf(const std::function<void()>& call) {
        try {
            call();
        } catch (const ApiException& error) {
            return error;
        }
        ADD_FAILURE() << "no refusal";
        return ApiException::network();
    }

    TestClock clock;
    // Members are destroyed from the last to the first, so state goes before the api it was built
    // on, and turn after both.
    LoopTurnAtEnd turn;
    RozorOdiveApi api;
    AppState state{api};
};

}  // namespace

TEST_F(AccountSecurity, AConfirmationCodeConfirmsTheAddress) {
    signIn(QStringLiteral("unverified@orvane.example"));
    ASSERT_FALSE(state.accounts().emailVerified());
    run(state.accounts().resendEmailVerification());
    EXPECT_EQ(mailKinds(), QStringList{"verify_email unverified@orvane.example"});
    // Within the minute the service keeps the code it sent.
    EXPECT_TRUE(refusalOf([&] { run(state.accounts().resendEmailVerification()); }).isCodeRecentlySent());

    EXPECT_TRUE(refusalOf([&] { run(state.accounts().verifyEmail(QStringLiteral("000000"))); }).isInvalidCode());
    EXPECT_FALSE(state.accounts().emailVerified());
    // Created after the refused code, so it counts only signals that come with the accepted one.
    QSignalSpy changed(&state, &AppState::changed);
    run(state.accounts().verifyEmail(QStringLiteral("123456")));
    EXPECT_TRUE(state.accounts().emailVerified());
    EXPECT_GE(changed.count(), 1);
}

TEST_F(AccountSecurity, AnAlreadyConfirmedAnswerCountsAsConfirmed) {
    signIn(QStringLiteral("unverified@orvane.example"));
    // Confirmed behind the state's back, as on another device.
    run(api.verifyEmail(QStringLiteral("unverified@orvane.example"), QStringLiteral("123456")));
    ASSERT_FALSE(state.accounts().emailVerified());
    // The service's answer that the address is already confirmed ends the call without an
    // exception, and no mail goes out.
    run(state.accounts().resendEmailVerification());
    EXPECT_TRUE(state.accounts().emailVerified());
    EXPECT_TRUE(mailKinds().isEmpty());

    // The same for a code checked once more.
    run(state.accounts().verifyEmail(QStringLiteral("999999")));
    EXPECT_TRUE(state.accounts().emailVerified());
}

TEST_F(AccountSecurity, TheVerifyCallSendsThePresentAddressWithoutTheToken) {
    signIn(QStringLiteral("unverified@orvane.example"));
    run(state.accounts().verifyEmail(QStringLiteral("123456")));
    // An empty list would skip every check in the loop, so the flag proves that a request was
    // made.
    bool found = false;
    for (const QJsonObject& request : standin().sent({}, QStringLiteral("/v1/auth/verify-email"))) {
        found = true;

        EXPECT_EQ(request["body"].toObject()["email"].toString(), QStringLiteral("unverified@orvane.example"));
        EXPECT_FALSE(request["headers"].toObject().contains("authorization"));
    }
    EXPECT_TRUE(found);
}

TEST_F(AccountSecurity, TheAuthenticatorIsOnOnlyOnceItsCodeIsAccepted) {
    signIn(QStringLiteral("demo@orvane.example"));
    const TwoFactorSetup setup = run(state.accounts().beginTwoFactorSetup());
    // Base32 carries five bits a character: 16 characters hold 80 bits, or 10 bytes, and 26 hold
    // 130, enough for 16 bytes.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^([A-Z2-7]{16}|[A-Z2-7]{26})$")).match(setup.secret()).hasMatch())
        << setup.secret().toStdString();
    EXPECT_TRUE(setup.otpauthUrl().startsWith(u"otpauth://totp/"));
    EXPECT_TRUE(setup.otpauthUrl().contains(QStringLiteral("secret=") + setup.secret()));
    // A second set-up hands out a key of its own.
    const TwoFactorSetup again = run(state.accounts().beginTwoFactorSetup());
    EXPECT_NE(again.secret(), setup.secret());

    // Only the code is handed over, not the secret; a wrong one leaves the authenticator off and
    // the set-up usable.
    EXPECT_TRUE(refusalOf([&] { run(state.accounts().enableTwoFactor(QStringLiteral("000000"))); }).isInvalidCode());
    EXPECT_FALSE(state.accounts().twoFactorEnabled());
    run(state.accounts().enableTwoFactor(QStringLiteral("123456")));
    EXPECT_TRUE(state.accounts().twoFactorEnabled());

    // The service now asks this account for a second factor.
    run(state.signOutApp());
    // The fixture's signIn would fail on the value returned here, so the sign-in area is called
    // directly.
    EXPECT_TRUE(run(state.signInArea().signIn(QStringLiteral("demo@orvane.example"), securityPassword)));
}

TEST_F(AccountSecurity, ADisposedStateAsksNothing) {
    state.dispose();
    EXPECT_THROW(run(state.accounts().resendEmailVerification()), StateDisposed);
    EXPECT_THROW(run(state.accounts().verifyEmail(QStringLiteral("123456"))), StateDisposed);
    EXPECT_THROW(run(state.accounts().beginTwoFactorSetup()), StateDisposed);
    EXPECT_THROW(run(state.accounts().enableTwoFactor(QStringLiteral("123456"))), StateDisposed);
    EXPECT_TRUE(standin().requests().isEmpty());
}
