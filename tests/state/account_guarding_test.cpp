#include "api/api_exception.h"
#include "api/rozorodive_api.h"
#include "platform/passkey_authenticator.h"
#include "records/api_account_deletion.h"
#include "records/api_account_session.h"
#include "state/accounts_area.h"
#include "state/app_state.h"
#include "state/sign_in_area.h"

#include "support/run_task.h"
#include "support/standin_client_fixture.h"
#include "support/test_clock.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace test;

namespace {

const QString guardingPassword = QStringLiteral("demo-password");
const QString guardingSecurity = QStringLiteral("security@orvane.example");
const QString guardingUnverified = QStringLiteral("unverified@orvane.example");
const QString guardingGoogle = QStringLiteral("google@orvane.example");
const QString guardingMailCodes = QStringLiteral("mailcodes@orvane.example");
const QString guardingCode = QStringLiteral("123456");

// The state of a main window against the stand-in, signing in as its seed accounts.
class AccountGuarding : public StandinClientTest {
protected:
    void SetUp() override {
        StandinClientTest::SetUp();
        // The development authenticator makes credentials without any platform prompt. The maker
        // is handed the email, from which the credential id is built. A test that wants another
        // authenticator sets its own maker before it signs in.
        state.signInArea().setAuthenticatorMaker([](const QString& email) {
            return std::make_unique<DevPasskeyAuthenticator>(email);
        });
    }
    // Signs in with the password, answering the seed's second factor where it asks for one.
    void signIn(const QString& email) {
        // The result is empty when the password alone was enough. Otherwise it holds a challenge,
        // which the code has to answer before there is a session.
        const auto challenge = run(state.signInArea().signIn(email, guardingPassword));
        if (challenge) run(state.signInArea().verifyTwoFactor(challenge->challenge(), guardingCode));
        // Signing in does not itself guarantee that the account record is there, so this waits for
        // it. A failed ASSERT leaves only this helper: the test goes on and fails further down as
        // well.
        ASSERT_TRUE(waitUntil([&] { return state.accounts().accountLoaded(); }, std::chrono::seconds(10)));
    }
    // The Google-only account has no password: its development passkey signs it in.
    void signInWithPasskey(const QString& email) {
        run(state.signInArea().signInWithPasskey(email));
        ASSERT_TRUE(waitUntil([&] { return state.accounts().accountLoaded(); }, std::chrono::seconds(10)));
    }
    static QJsonArray requestsTo(const QString& method, const QString& path) {
        QJsonArray found;
        for (const QJsonObject& entry : standin().sent(method, path)) found.append(entry);
        return found;

    }
    // Wraps a code in the error envelope of the service, in the form that script() takes: the
    // status beside the body. The code is what the client's ApiException reports.
    static QJsonObject refusal(int status, const char* code) {
        return {{"status", status}, {"body", QJsonObject{{"error", QJsonObject{{"code", code}, {"message", "Refused"}}}}}};
    }

    // Members are built from top to bottom and destroyed in reverse. State is made from api, so it
    // has to stay below it and is gone before api is.
    TestClock clock;
    LoopTurnAtEnd turn;
    RozorOdiveApi api;
    AppState state{api};
};

}  // namespace

TEST_F(AccountGuarding, PasskeysLoadIntoTheListAndCountAndLeaveWithTheSession) {
    signIn(guardingSecurity);
    const auto list = run(state.accounts().loadPasskeys());
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2);
    // The list and the count are separate values in the state, and both must agree after a load.
    EXPECT_EQ(state.accounts().passkeyCount(), 2);
    ASSERT_TRUE(state.accounts().passkeys());
    EXPECT_EQ(state.accounts().passkeys()->first().label(), QStringLiteral("Work laptop"));

    // The next account, maybe another person, must not see them.
    run(state.signOutApp());
    // Nothing is requested here: signing out by itself has to drop the list.
    EXPECT_FALSE(state.accounts().passkeys());
    signIn(guardingUnverified);
    EXPECT_FALSE(state.accounts().passkeys());
    EXPECT_EQ(state.accounts().passkeyCount(), 0);
}

TEST_F(AccountGuarding, AServiceWithoutThePasskeyListChangesNothing) {
    signIn(guardingSecurity);
    // A 404 is read as a service that has no such list, not as an error, so the load gives an
    // empty result without throwing.
    standin().script("GET", "/v1/account/passkeys", QJsonArray{refusal(404, "unknown")});
    EXPECT_FALSE(run(state.accounts().loadPasskeys()));
    // No list is kept, not even an empty one, which would claim that the account has no passkeys.
    EXPECT_FALSE(state.accounts().passkeys());
    EXPECT_EQ(state.accounts().passkeyCount(), 2);   // as the account record said
    // Any other refusal reaches the caller.
    standin().script("GET", "/v1/account/passkeys", QJsonArray{refusal(500, "internal")});
    EXPECT_THROW(run(state.accounts().loadPasskeys()), ApiException);
}

TEST_F(AccountGuarding, APasskeyIsAddedWithTheChosenAuthenticatorAndRemoved) {
    signIn(guardingUnverified);
    ASSERT_EQ(state.accounts().passkeyCount(), 0);
    // Adding takes three steps: ask the service for a challenge, have the authenticator make a
    // credential, and send that for verification.
    run(state.accounts().addPasskey());
    EXPECT_EQ(state.accounts().passkeyCount(), 1);
    const auto list = run(state.accounts().loadPasskeys());
    ASSERT_TRUE(list && list->size() == 1);
    const QJsonArray verified = requestsTo("POST", "/v1/account/passkeys/register-verify");
    ASSERT_EQ(verified.size(), 1);
    // The id carries the email of the signed-in account, which shows that the maker set in SetUp
    // was used and was given the right address.
    EXPECT_EQ(verified.first()["body"]["credential"]["id"].toString(), QStringLiteral("mock:") + guardingUnverified);

    run(state.accounts().removePasskey(list->first().id()));
    EXPECT_EQ(state.accounts().passkeyCount(), 0);
    // A count already at nought stays there, whatever the service answers.
    standin().script("DELETE", "/v1/account/passkeys/pk_gone", QJsonArray{QJsonObject{{"status", 200}, {"body", QJsonObject()}}});
    // The service confirms the removal, so simply counting down would give -1.
    run(state.accounts().removePasskey(QStringLiteral("pk_gone")));
    EXPECT_EQ(state.accounts().passkeyCount(), 0);
}

TEST_F(AccountGuarding, WithoutAnAuthenticatorTheChallengeIsAskedAndNothingRegistered) {
    state.signInArea().setAuthenticatorMaker([](const QString&) { return std::make_unique<UnavailablePasskeyAuthenticator>(); });
    signIn(guardingUnverified);
    EXPECT_THROW(run(state.accounts().addPasskey()), PasskeyUnavailable);
    // The challenge is fetched before the authenticator is called, so one request has gone out by
    // the time it throws, and the verification never follows.
    EXPECT_EQ(requestsTo("POST", "/v1/account/passkeys/register-challenge").size(), 1);
    EXPECT_TRUE(requestsTo("POST", "/v1/account/passkeys/register-verify").isEmpty());
    EXPECT_EQ(state.accounts().passkeyCount(), 0);
}

TEST_F(AccountGuarding, APasskeyAddOverTakenByASignOutFailsAndRegistersNothing) {
    // The account signs out while the platform makes the credential.
    class SigningOut final : public PasskeyAuthenticator {
    public:
        // Signing in with a passkey works as usual; only making a credential is overtaken. The
        // reference to the state is sound because the fixture's state outlives the add that uses
        // this authenticator.
        SigningOut(AppState& state, QString email) : state_(state), made_(std::move(email)) {}
        QCoro::Task<QJsonObject> getAssertion(QJsonObject options) override { return made_.getAssertion(std::move(options)); }
        QCoro::Task<QJsonObject> createCredential(QJsonObject options) override {
            // The sign-out is awaited to its end before the credential is made, so addPasskey
            // resumes with a valid credential but without the session it began in.
            co_await state_.signOutApp();
            co_return co_await made_.createCredential(std::move(options));
        }

    private:
        AppState& state_;
        DevPasskeyAuthenticator made_;
    };
    state.signInArea().setAuthenticatorMaker([this](const QString& email) { return std::make_unique<SigningOut>(state, email); });
    signIn(guardingUnverified);
    // The credential did exist by then, so the add itself has to notice that its session is over
    // and stop before the verification request.
    EXPECT_THROW(run(state.accounts().addPasskey()), StateDisposed);
    EXPECT_FALSE(state.signedIn());
    EXPECT_TRUE(requestsTo("POST", "/v1/account/passkeys/register-verify").isEmpty());
    EXPECT_EQ(state.accounts().passkeyCount(), 0);
}

TEST_F(AccountGuarding, SigningOutEverywhereLeavesAnAccountThatTookOverMeanwhile) {
    signIn(guardingSecurity);
    // The service reports success, so a refusal cannot be what stops the task; only the change of
    // session can.
    standin().script("DELETE", "/v1/account/sessions",
                     QJsonArray{QJsonObject{{"status", 200}, {"body", QJsonObject{{"revoked", 4}}}}});
    // Both start at once: the sign-out ends this session before the service has answered.
    QCoro::Task<bool> everywhere = state.accounts().signOutEverywhere();
    // These coroutines start running when called, not when awaited, so the request to end the
    // sessions is already under way when this sign-out begins.
    QCoro::Task<> out = state.signOutApp();
    run(std::move(out));
    signIn(guardingUnverified);
    // Awaited only now, with the second account signed in. Had the task gone on to its own
    // sign-out, it would have ended the session of that account, which the next two checks rule
    // out.
    EXPECT_THROW(run(std::move(everywhere)), StateDisposed);
    EXPECT_TRUE(state.signedIn());
    EXPECT_EQ(state.accounts().accountEmail(), guardingUnverified);
}

TEST_F(AccountGuarding, AChallengeCarriesOnlyWhatIsGiven) {
    signIn(guardingSecurity);
    // This account is asked to prove itself first.
    try {
        run(state.accounts().passkeyChallenge());
        // Reached only if the call did not throw. It records a failure without ending the test.
        ADD_FAILURE() << "no re-authentication asked";
    } catch (const ApiException& error) {
        EXPECT_TRUE(error.isReauthRequired());
    }
    const QJsonObject challenge = run(state.accounts().passkeyChallenge(guardingPassword, guardingCode));
    EXPECT_FALSE(challenge.value("challenge_id").toString().isEmpty());
    const QJsonArray asked = requestsTo("POST", "/v1/account/passkeys/register-challenge");
    ASSERT_EQ(asked.size(), 2);
    EXPECT_TRUE(asked.at(0)["body"].toObject().isEmpty());
    // A QJsonObject lists its keys in alphabetical order, so "code" comes first whatever order the
    // client set them in.
    EXPECT_EQ(asked.at(1)["body"].toObject().keys(), (QStringList{"code", "password"}));
    // A challenge got by re-authenticating registers the passkey.
    run(state.accounts().addPasskey(challenge));
    // The seed's two passkeys and the new one. No further re-authentication was asked, since the
    // challenge already carried it.
    EXPECT_EQ(state.accounts().passkeyCount(), 3);
}

TEST_F(AccountGuarding, SessionsAreCountedAndEnded) {
    signIn(guardingSecurity);
    const QList<ApiAccountSession> sessions = run(state.accounts().loadSessions());
    EXPECT_EQ(sessions.size(), 5);   // this one and the seed's four others
    EXPECT_EQ(state.accounts().sessionCount(), 5);
    QString other;
    // Keeps the last session that is not the current one; which of the four it is makes no
    // difference.
    for (const ApiAccountSession& session : sessions)
        if (!session.current()) other = session.id();
    run(state.accounts().revokeSession(other));
    EXPECT_EQ(state.accounts().sessionCount(), 4);
    // The result is the number of sessions ended: of the four left, all but this one.
    EXPECT_EQ(run(state.accounts().revokeOtherSessions()), 3);
    EXPECT_EQ(state.accounts().sessionCount(), 1);
    // Never below the one this is.
    standin().script("DELETE", "/v1/account/sessions/s_x", QJsonArray{QJsonObject{{"status", 200}, {"body", QJsonObject()}}});
    // The service accepts the removal of a session the client does not know, and the count still
    // has to stop at 1.
    run(state.accounts().revokeSession(QStringLiteral("s_x")));
    EXPECT_EQ(state.accounts().sessionCount(), 1);
    // Asks the service afresh, which confirms that the count kept by the client matches the
    // sessions that are really left.
    EXPECT_EQ(run(state.accounts().loadSessions()).size(), 1);
}

TEST_F(AccountGuarding, SigningOutEverywhereStopsBeforeSigningOutWhenTheOthersStay) {
    signIn(guardingSecurity);
    standin().script("DELETE", "/v1/account/sessions", QJsonArray{refusal(500, "internal")});
    EXPECT_THROW(run(state.accounts().signOutEverywhere()), ApiException);
    EXPECT_TRUE(state.signedIn());
    EXPECT_FALSE(run(state.accounts().signOutEverywhere()));   // no account parked to go on with
    EXPECT_FALSE(state.signedIn());
}

TEST_F(AccountGuarding, SecondFactorsFollowWhatTheServiceAccepted) {
    signIn(guardingSecurity);
    ASSERT_TRUE(state.accounts().twoFactorEnabled());
    // A refused code must leave the flag as it was, so the client may not switch it before the
    // service has answered.
    EXPECT_THROW(run(state.accounts().disableTwoFactor(QStringLiteral("000000"))), ApiException);
    EXPECT_TRUE(state.accounts().twoFactorEnabled());
    run(state.accounts().disableTwoFactor(guardingCode));
    EXPECT_FALSE(state.accounts().twoFactorEnabled());

    // The code is sent out first, as enabling the factor needs it.
    run(state.accounts().sendEmailTwoFactorCode());
    run(state.accounts().enableEmailTwoFactor(guardingCode));
    EXPECT_TRUE(state.accounts().emailTwoFactorEnabled());
    run(state.accounts().disableEmailTwoFactor(guardingCode));
    EXPECT_FALSE(state.accounts().emailTwoFactorEnabled());
    // The flags so far were the client's own view. Reloading the record shows that the service
    // holds the same.
    run(state.accounts().loadAccount());
    EXPECT_FALSE(state.accounts().twoFactorEnabled());
    EXPECT_FALSE(state.accounts().emailTwoFactorEnabled());
}

TEST_F(AccountGuarding, AnUnconfirmedAddressGetsNoEmailCodes) {
    signIn(guardingUnverified);
    try {
        run(state.accounts().sendEmailTwoFactorCode());
        ADD_FAILURE() << "a code went out";
    } catch (const ApiException& error) {
        EXPECT_TRUE(error.isEmailNotVerified());
    }
}

TEST_F(AccountGuarding, APasswordChangeIsCheckedByTheService) {
    signIn(guardingUnverified);
    struct Case {
        const char* trace;
        QString current;
        QString next;
        const char* code;
    };
    // Each row reaches a different check. The last two give the right current password, so that
    // only the new one can be refused; 201 characters is over the permitted length.
    const Case cases[] = {
        {"wrong current", QStringLiteral("not-it"), QStringLiteral("a-new-password"), "invalid_credentials"},
        {"common", guardingPassword, QStringLiteral("password1"), "weak_password"},
        {"too long", guardingPassword, QString(201, u'x'), "password_too_long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trace);
        try {
            run(state.accounts().changePassword(c.current, c.next));
            ADD_FAILURE() << "accepted";
        } catch (const ApiException& error) {
            EXPECT_EQ(error.code(), QString::fromUtf8(c.code));
        }
    }
    // The old password still works as the current one, so none of the three refused attempts
    // changed it.
    run(state.accounts().changePassword(guardingPassword, QStringLiteral("a-new-password")));
    run(state.signOutApp());
    EXPECT_THROW(run(state.signInArea().signIn(guardingUnverified, guardingPassword)), ApiException);
    // An empty result means that no second factor was asked: the new password alone signs in.
    EXPECT_FALSE(run(state.signInArea().signIn(guardingUnverified, QStringLiteral("a-new-password"))));
}

TEST_F(AccountGuarding, AGoogleOnlyAccountIsDeletedWithNoBodyAndSignedOut) {
    signInWithPasskey(guardingGoogle);
    ASSERT_FALSE(state.accounts().hasPassword());
    // There is neither a code nor a password to give. Empty strings must be left out of the
    // request just like missing values, so it carries no body at all.
    const ApiAccountDeletion deletion = run(state.accounts().deleteAccount(QString(), QString()));
    EXPECT_EQ(deletion.devicesDeleting(), 0);
    EXPECT_FALSE(state.signedIn());
    const QJsonArray deleted = requestsTo("DELETE", "/v1/account");
    ASSERT_EQ(deleted.size(), 1);
    EXPECT_FALSE(deleted.first().toObject().contains("body"));
    // No logout: the service ended the session with the account.
    EXPECT_TRUE(requestsTo("POST", "/v1/auth/logout").isEmpty());
    // Only the failure is checked, not its kind.
    EXPECT_THROW(run(state.signInArea().signInWithPasskey(guardingGoogle)), std::exception);
}

TEST_F(AccountGuarding, ARefusedDeletionSignsNothingOut) {
    signIn(guardingMailCodes);
    try {
        // The code comes first and the password second. Here the password is right and the code
        // missing, so the refusal concerns the code alone.
        run(state.accounts().deleteAccount(std::nullopt, guardingPassword));
        ADD_FAILURE() << "deleted without the code";
    } catch (const ApiException& error) {
        EXPECT_TRUE(error.isTwofactorRequired());
    }
    EXPECT_TRUE(state.signedIn());
    const ApiAccountDeletion deletion = run(state.accounts().deleteAccount(guardingCode, guardingPassword));
    EXPECT_EQ(deletion.devicesDeleting(), 0);
    EXPECT_FALSE(state.signedIn());
}

TEST_F(AccountGuarding, ADeletionErasesTheAccountsPhones) {
    signIn(guardingSecurity);
    const ApiAccountDeletion deletion = run(state.accounts().deleteAccount(guardingCode, guardingPassword));
    // The answer counts the devices being erased with the account; the accounts in the two tests
    // before have none.
    EXPECT_EQ(deletion.devicesDeleting(), 1);
    EXPECT_FALSE(state.signedIn());
    EXPECT_THROW(run(state.signInArea().signIn(guardingSecurity, guardingPassword)), ApiException);
}
