/*
 * Checks the account and sign-in calls of the API client against a scripted server. Two tests are
 * tables of OpShape rows, each pairing a call with the HTTP method, path and body it must produce,
 * and handing the whole table to expectShapes. The others queue a JSON answer on a route, make the
 * call through run, and look at the decoded record and at the tokens api then holds. Order matters
 * there: the answer is queued before its call, and within a test the tokens left by one step are
 * what the next step starts from.
 */
#include "ops_fixture.h"

#include "auth/login_result.h"
#include "records/api_account.h"
#include "records/api_account_deletion.h"
#include "records/api_account_session.h"
#include "records/api_device_login_poll.h"
#include "records/api_device_login_request.h"
#include "records/api_device_login_start.h"
#include "records/api_passkey.h"
#include "records/auth_session.h"
#include "records/two_factor_setup.h"
#include "records/wire_rules.h"

#include <QDate>

namespace test {
namespace {

using AccountOps = OpsTest;

// The slash is deliberate: as one path segment it has to go out as r%2F1, or the server would see
// two segments. It sits at namespace scope so that the lambdas that capture nothing can still use
// it.
const QString id = QStringLiteral("r/1");
// A complete sign-in answer, given to the rows whose call ends in a session and nested under
// "session" in the approval poll test. Its tokens differ from the tok_a that the tests see before
// any sign-in, so an adopted session can be told from the old one.
const QByteArray signedIn = R"({"access_token":"tok_new","refresh_token":"ref_new"})";

TEST_F(AccountOps, SignInRoutesNeverCarryTheSessionsToken) {
    // Declared before the table because the passkey verify row captures it by reference. The row
    // then expects the object under "credential" with both its keys unchanged.
    const QJsonObject credential{{"id", "cred"}, {"type", "public-key"}};
    // The version is spliced in from ClientIdentity rather than written out, so the expected body
    // keeps matching when the application version changes. The table receives a pointer into this
    // array through constData(), so the array has to outlive the table.
    const QByteArray startBody = R"({"client":{"name":"desk-7","platform":"windows","version":")" +
                                 ClientIdentity::appVersion().toUtf8() + R"("}})";
    // Each row sets both flags after the body to false, where the table of account operations
    // leaves them at their defaults. Rows for calls that end in a session also supply signedIn as
    // the answer; the others, such as the password reset, leave the answer at its default.
    const OpShape cases[] = {
        {"login", [](PipelineApi& a) { return discard(a.login(QStringLiteral("me@x.example"), QStringLiteral("pw"))); },
         "POST", "/v1/auth/login", R"({"email":"me@x.example","password":"pw"})", false, false, signedIn},
        {"google without agreements", [](PipelineApi& a) { return discard(a.loginWithGoogle(QStringLiteral("idt"), {})); },
         "POST", "/v1/auth/google", R"({"id_token":"idt"})", false, false, signedIn},
        {"google with agreements", [](PipelineApi& a) {
             // With a non-empty list the body gains an "agreements" array. The row above passes an
             // empty list and expects the key to be left out, not sent as [].
             return discard(a.loginWithGoogle(QStringLiteral("idt"), {QStringLiteral("terms_v3")}));
         },
         "POST", "/v1/auth/google", R"({"id_token":"idt","agreements":["terms_v3"]})", false, false, signedIn},
        {"register bare", [](PipelineApi& a) {
             // Neither optional part is given, so the body holds the e-mail and password alone: an
             // empty agreement list and a missing birth date leave no key behind, not even a null.
             return discard(a.registerAccount(QStringLiteral("me@x.example"), QStringLiteral("pw"), {}, std::nullopt));
         },
         "POST", "/v1/auth/register", R"({"email":"me@x.example","password":"pw"})", false, false, signedIn},
        {"register with consent and birth date", [](PipelineApi& a) {
             // The date is sent as ISO text with padded month and day: QDate(1990, 3, 7) becomes
             // "1990-03-07".
             return discard(a.registerAccount(QStringLiteral("me@x.example"), QStringLiteral("pw"),
                                              {QStringLiteral("terms_v3")}, QDate(1990, 3, 7)));
         },
         "POST", "/v1/auth/register",
         R"({"email":"me@x.example","password":"pw","agreements":["terms_v3"],"date_of_birth":"1990-03-07"})", false,
         false, signedIn},
        {"second factor", [](PipelineApi& a) { return discard(a.verifyTwoFactor(QStringLiteral("ch"), QStringLiteral("123456"))); },
         "POST", "/v1/auth/2fa/verify", R"({"challenge":"ch","code":"123456"})", false, false, signedIn},
        {"second factor by mail", [](PipelineApi& a) { return discard(a.sendTwoFactorCode(QStringLiteral("ch"))); }, "POST",
         "/v1/auth/2fa/send-code", R"({"challenge":"ch"})", false, false},
        {"password reset", [](PipelineApi& a) { return discard(a.requestPasswordReset(QStringLiteral("me@x.example"))); },
         "POST", "/v1/auth/password-reset", R"({"email":"me@x.example"})", false, false},
        {"verify e-mail", [](PipelineApi& a) {
             return discard(a.verifyEmail(QStringLiteral("me@x.example"), QStringLiteral("111")));
         },
         "POST", "/v1/auth/verify-email", R"({"email":"me@x.example","code":"111"})", false, false},
        {"passkey challenge without e-mail", [](PipelineApi& a) { return discard(a.passkeyChallenge()); }, "POST",
         "/v1/auth/passkeys/challenge", "{}", false, false},
        {"passkey challenge", [](PipelineApi& a) { return discard(a.passkeyChallenge(QStringLiteral("me@x.example"))); },
         "POST", "/v1/auth/passkeys/challenge", R"({"email":"me@x.example"})", false, false},
        {"passkey verify", [&](PipelineApi& a) { return discard(a.passkeyVerify(QStringLiteral("pc1"), credential)); },
         "POST", "/v1/auth/passkeys/verify", R"({"challenge_id":"pc1","credential":{"id":"cred","type":"public-key"}})",
         false, false, signedIn},
        {"approval start", [](PipelineApi& a) { return discard(a.startDeviceLogin(QStringLiteral("desk-7"))); }, "POST",
         "/v1/auth/device/start", startBody.constData(), false, false},
        {"approval poll", [](PipelineApi& a) { return discard(a.pollDeviceLogin(QStringLiteral("r1"), QStringLiteral("s"))); },
         "POST", "/v1/auth/device/poll", R"({"request_id":"r1","device_secret":"s"})", false, false},
    };
    expectShapes(cases);
}

TEST_F(AccountOps, EveryAccountOperationGoesOutInItsShape) {
    // Rows with nothing to send show a rule: a POST still carries an empty object "{}", while a
    // GET or DELETE has no body at all, written as nullptr. Values placed in a path are
    // percent-encoded, so "s 1" becomes s%201 and "pk/1" becomes pk%2F1. The year 987 checks that
    // dates are padded to four digits, giving "0987-01-05".
    const OpShape cases[] = {
        {"approval lookup", [](PipelineApi& a) { return discard(a.deviceLoginRequest(id)); }, "GET", "/v1/auth/device/r%2F1",
         nullptr},
        {"approve", [](PipelineApi& a) { return discard(a.approveDeviceLogin(id, QStringLiteral("482913"))); }, "POST",
         "/v1/auth/device/r%2F1/approve", R"({"user_code":"482913"})"},
        {"deny", [](PipelineApi& a) { return discard(a.denyDeviceLogin(id)); }, "POST", "/v1/auth/device/r%2F1/deny", "{}"},
        {"account", [](PipelineApi& a) { return discard(a.account()); }, "GET", "/v1/account", nullptr},
        {"name", [](PipelineApi& a) { return discard(a.updateAccount(QStringLiteral("Ann"))); }, "PATCH", "/v1/account",
         R"({"name":"Ann"})"},
        {"plain deletion", [](PipelineApi& a) { return discard(a.deleteAccount({}, {})); }, "DELETE", "/v1/account", nullptr},
        {"deletion with a code", [](PipelineApi& a) { return discard(a.deleteAccount(QStringLiteral("123456"), {})); },
         "DELETE", "/v1/account", R"({"code":"123456"})"},
        {"deletion with both", [](PipelineApi& a) {
             // The code is the first argument and the password the second, both plain strings, so
             // a swap would compile. The distinct values make it show up in the body. An empty
             // argument drops its key, as the two rows before this one expect.
             return discard(a.deleteAccount(QStringLiteral("123456"), QStringLiteral("pw")));
         },
         "DELETE", "/v1/account", R"({"password":"pw","code":"123456"})"},
        {"date of birth", [](PipelineApi& a) { return discard(a.setDateOfBirth(QDate(987, 1, 5))); }, "PUT",
         "/v1/account/date-of-birth", R"({"date_of_birth":"0987-01-05"})"},
        {"preferences", [](PipelineApi& a) { return discard(a.preferences()); }, "GET", "/v1/account/preferences", nullptr},
        {"preferences saved", [](PipelineApi& a) { return discard(a.updatePreferences({{"theme", "dark"}})); }, "PATCH",
         "/v1/account/preferences", R"({"theme":"dark"})"},
        {"verification resent", [](PipelineApi& a) { return discard(a.resendEmailVerification()); }, "POST",
         "/v1/account/verify-email/resend", "{}"},
        {"e-mail change", [](PipelineApi& a) {
             // Four strings in a row are easy to mix up, so each has its own value: "1" must
             // arrive as "code", "2" as "current_email_code" and "pw" as "password". The bare row
             // below gives the address alone and expects the other three keys to be absent.
             return discard(a.requestEmailChange(QStringLiteral("new@x.example"), QStringLiteral("1"), QStringLiteral("2"),
                                                 QStringLiteral("pw")));
         },
         "POST", "/v1/account/email/change",
         R"({"new_email":"new@x.example","password":"pw","code":"1","current_email_code":"2"})"},
        {"e-mail change bare", [](PipelineApi& a) { return discard(a.requestEmailChange(QStringLiteral("new@x.example"))); },
         "POST", "/v1/account/email/change", R"({"new_email":"new@x.example"})"},
        {"e-mail change confirmed", [](PipelineApi& a) { return discard(a.confirmEmailChange(QStringLiteral("9"))); },
         "POST", "/v1/account/email/change/confirm", R"({"code":"9"})"},
        {"password", [](PipelineApi& a) { return discard(a.changePassword(QStringLiteral("old"), QStringLiteral("new"))); },
         "POST", "/v1/account/password", R"({"current_password":"old","new_password":"new"})"},
        {"sessions", [](PipelineApi& a) { return discard(a.accountSessions()); }, "GET", "/v1/account/sessions", nullptr},
        {"other sessions revoked", [](PipelineApi& a) { return discard(a.revokeOtherSessions()); }, "DELETE",
         "/v1/account/sessions", nullptr},
        {"session revoked", [](PipelineApi& a) { return discard(a.revokeSession(QStringLiteral("s 1"))); }, "DELETE",
         "/v1/account/sessions/s%201", nullptr},
        {"authenticator set-up", [](PipelineApi& a) { return discard(a.setupTwoFactor()); }, "POST",
         "/v1/account/2fa/setup", "{}"},
        {"authenticator on", [](PipelineApi& a) { return discard(a.enableTwoFactor(QStringLiteral("1"))); }, "POST",
         "/v1/account/2fa/enable", R"({"code":"1"})"},
        {"authenticator off", [](PipelineApi& a) { return discard(a.disableTwoFactor(QStringLiteral("1"))); }, "POST",
         "/v1/account/2fa/disable", R"({"code":"1"})"},
        {"mail code sent", [](PipelineApi& a) { return discard(a.sendEmailTwoFactorCode()); }, "POST",
         "/v1/account/2fa/email/send", "{}"},
        {"mail codes on", [](PipelineApi& a) { return discard(a.enableEmailTwoFactor(QStringLiteral("1"))); }, "POST",
         "/v1/account/2fa/email/enable", R"({"code":"1"})"},
        {"mail codes off", [](PipelineApi& a) { return discard(a.disableEmailTwoFactor(QStringLiteral("1"))); }, "POST",
         "/v1/account/2fa/email/disable", R"({"code":"1"})"},
        {"passkeys", [](PipelineApi& a) { return discard(a.passkeys()); }, "GET", "/v1/account/passkeys", nullptr},
        {"passkey registration challenge", [](PipelineApi& a) { return discard(a.passkeyRegisterChallenge()); }, "POST",
         "/v1/account/passkeys/register-challenge", "{}"},
        {"passkey registration challenge with a password", [](PipelineApi& a) {
             // The password is optional. Without it, as in the row above, the same route gets "{}"
             // instead of an empty password.
             return discard(a.passkeyRegisterChallenge(QStringLiteral("pw")));
         },
         "POST", "/v1/account/passkeys/register-challenge", R"({"password":"pw"})"},
        {"passkey registered", [](PipelineApi& a) {
             return discard(a.passkeyRegisterVerify(QStringLiteral("pc"), {{"id", "c"}}));
         },
         "POST", "/v1/account/passkeys/register-verify", R"({"challenge_id":"pc","credential":{"id":"c"}})"},
        {"passkey deleted", [](PipelineApi& a) { return discard(a.deletePasskey(QStringLiteral("pk/1"))); }, "DELETE",
         "/v1/account/passkeys/pk%2F1", nullptr},
    };
    expectShapes(cases);
}

// A login answer that asks for a second factor yields the LoginRequiresTwoFactor alternative and
// must leave the current session alone, since no new tokens exist yet.
TEST_F(AccountOps, ASecondFactorAnswerAdoptsNothing) {
    struct Case {
        const char* answer;
        QString challenge;
        QStringList methods;
    };
    // These are the gaps the decoder fills. A missing or empty "methods" list becomes {"totp"},
    // while a filled one is taken as it is, so ["email"] stays {"email"}. A missing or null
    // "challenge" reads as an empty string.
    const Case cases[] = {
        {R"({"requires_2fa":true})", "", {"totp"}},
        {R"({"requires_2fa":true,"challenge":"ch","methods":[]})", "ch", {"totp"}},
        {R"({"requires_2fa":true,"challenge":null,"methods":["email"]})", "", {"email"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        server.enqueue("/v1/auth/login", ScriptedResponse::json(200, c.answer));
        const LoginResult result = run(api.login(QStringLiteral("me@x.example"), QStringLiteral("pw")));
        // The pointer refers into result, so it is valid only while result lives. It is null when
        // the login decoded to another alternative, and the ASSERT then leaves the test before the
        // dereferences below.
        const auto* second = std::get_if<LoginRequiresTwoFactor>(&result);
        ASSERT_TRUE(second);
        EXPECT_EQ(second->challenge(), c.challenge);
        EXPECT_EQ(second->methods(), c.methods);
        EXPECT_EQ(api.authTokens()->accessToken, "tok_a");
    }
    // A default stands in for an absent or empty list, not for a wrong type: "methods" given as a
    // text is a decoding fault.
    server.enqueue("/v1/auth/google", ScriptedResponse::json(200, R"({"requires_2fa":true,"methods":"totp"})"));
    EXPECT_THROW(run(api.loginWithGoogle(QStringLiteral("idt"), {})), DecodingFault);
}

TEST_F(AccountOps, ASignInAnswerWithTokensIsAdoptedAndStored) {
    // Only the JSON true asks for a second factor.
    server.enqueue("/v1/auth/login",
                   ScriptedResponse::json(200, R"({"requires_2fa":"true","access_token":"tok_new","refresh_token":"ref_new"})"));
    const LoginResult result = run(api.login(QStringLiteral("me@x.example"), QStringLiteral("pw")));
    EXPECT_TRUE(std::holds_alternative<LoginSignedIn>(result));
    const AuthTokens expected{QStringLiteral("tok_new"), QStringLiteral("ref_new"), std::nullopt};
    // The tokens are checked in two places, because adopting a session has to change both what api
    // holds in memory and what its token store gives back. The third member is expected to be
    // empty, as the answer supplied only two tokens.
    EXPECT_EQ(api.authTokens(), expected);
    EXPECT_EQ(run(api.tokenStore().read()), expected);

    // The remaining sign-in routes have to adopt their tokens in the same way as the login route.
    for (const char* route : {"/v1/auth/register", "/v1/auth/2fa/verify", "/v1/auth/passkeys/verify"}) {
        SCOPED_TRACE(route);
        // The route becomes part of the token, for example "tok_/v1/auth/register". Each pass
        // therefore expects a different value and cannot succeed on the token left by the pass
        // before it. Starting from a QByteArray makes + join text, which two plain literals could
        // not do.
        const QByteArray answer = QByteArray(R"({"access_token":"tok_)") + route + R"(","refresh_token":"r"})";
        server.enqueue(route, ScriptedResponse::json(200, answer));
        // Wrapping the route in a QByteArray compares its characters; == between two const char
        // pointers would compare addresses. The calls take empty arguments because only the answer
        // matters here.
        if (QByteArray(route) == "/v1/auth/register") {
            run(api.registerAccount({}, {}, {}, std::nullopt));
        } else if (QByteArray(route) == "/v1/auth/2fa/verify") {
            run(api.verifyTwoFactor({}, {}));
        } else {
            run(api.passkeyVerify({}, {}));
        }
        EXPECT_EQ(api.authTokens()->accessToken, QStringLiteral("tok_") + QLatin1StringView(route));
    }

    // A sign-in answer without text tokens is a fault, and the session stays.
    server.enqueue("/v1/auth/login", ScriptedResponse::json(200, R"({"access_token":1,"refresh_token":"r"})"));
    // One bad field is enough: the access token is the number 1, although the refresh token is a
    // proper text.
    EXPECT_THROW(run(api.login(QStringLiteral("me@x.example"), QStringLiteral("pw"))), DecodingFault);
    EXPECT_EQ(api.authTokens()->refreshToken, "r");
}

// Polls the same request through its possible outcomes. The tokens are looked at after the
// refusals and again after the approval, so adoption is tied to an approved answer that really
// brings a session.
TEST_F(AccountOps, AnApprovalPollAdoptsOnlyAnApprovedSession) {
    server.enqueue("/v1/auth/device/poll", ScriptedResponse::json(200, R"({"status":"pending"})"));
    EXPECT_EQ(run(api.pollDeviceLogin(QStringLiteral("r1"), QStringLiteral("s"))).status(), DeviceLoginStatus::pending);
    server.enqueue("/v1/auth/device/poll", ScriptedResponse::json(200, R"({"status":"denied"})"));
    EXPECT_EQ(run(api.pollDeviceLogin(QStringLiteral("r1"), QStringLiteral("s"))).status(), DeviceLoginStatus::denied);
    EXPECT_EQ(api.authTokens()->accessToken, "tok_a");

    server.enqueue("/v1/auth/device/poll", ScriptedResponse::json(200, R"({"status":"approved"})"));
    // A try block is used instead of EXPECT_THROW because the fields of the error are checked as
    // well. If nothing is thrown, ADD_FAILURE records it and the test goes on.
    try {
        run(api.pollDeviceLogin(QStringLiteral("r1"), QStringLiteral("s")));
        ADD_FAILURE() << "an approval without a session succeeded";
    } catch (const ApiException& error) {
        EXPECT_EQ(error.code(), "unknown");
        // The HTTP exchange itself succeeded, so the error keeps status 200 while its code is
        // "unknown". It is not retryable.
        EXPECT_EQ(error.status(), 200);
        EXPECT_FALSE(error.retryable());
    }
    EXPECT_EQ(api.authTokens()->accessToken, "tok_a");

    // signedIn is itself a JSON object, so it can be placed directly as the value of "session";
    // the final brace closes the outer object.
    server.enqueue("/v1/auth/device/poll", ScriptedResponse::json(200, R"({"status":"approved","session":)" + signedIn + "}"));
    EXPECT_EQ(run(api.pollDeviceLogin(QStringLiteral("r1"), QStringLiteral("s"))).status(), DeviceLoginStatus::approved);
    EXPECT_EQ(api.authTokens()->accessToken, "tok_new");
}

// Some keys may stand beside the "account" object instead of inside it. The client merges them
// into the one record, and this test fixes which side wins.
TEST_F(AccountOps, TheAccountTakesItsSideKeysFromTheTopLevel) {
    server.enqueue("/v1/account", ScriptedResponse::json(200, R"({"account":{"id":"acc_1","passkey_count":1},
        "passkey_count":2,"avatar":null,"agreements_outdated":true})"));
    ApiAccount account = run(api.account());
    // The count inside the account is 1 and the one beside it is 2; the inner value wins, so a
    // top-level key only fills a gap. "agreements_outdated" has no inner counterpart and is
    // carried over, while a null "avatar" adds no key.
    EXPECT_EQ(account.passkeyCount(), 1);
    EXPECT_FALSE(account.json().contains("avatar"));
    EXPECT_TRUE(account.json().value("agreements_outdated").toBool());

    server.enqueue("/v1/account", ScriptedResponse::json(200, R"({"account":{"id":"acc_1"},"passkey_count":2,"avatar":null})"));
    account = run(api.account());
    EXPECT_EQ(account.id(), "acc_1");
    // Now the account has no count of its own, so the 2 from the top level is used.
    EXPECT_EQ(account.passkeyCount(), 2);
    EXPECT_FALSE(account.json().contains("avatar"));

    server.enqueue("/v1/account", ScriptedResponse::json(200, R"({"id":"acc_2","email":"a@x.example"})"));
    // Without an "account" key the whole answer is read as the account. If the key is there but
    // holds a text, as in the next answer, that is a fault and the client does not fall back to
    // the outer object.
    EXPECT_EQ(run(api.account()).email(), "a@x.example");
    server.enqueue("/v1/account", ScriptedResponse::json(200, R"({"account":"acc_2"})"));
    EXPECT_THROW(run(api.account()), DecodingFault);
}

TEST_F(AccountOps, RevokingOtherSessionsCountsThem) {
    struct Case {
        const char* answer;
        qint64 revoked;
    };
    // The count is cut toward zero, so 2.9 gives 2, and a missing or null count gives 0. Case is
    // spelled out in each element because a braced list in a range-based for needs elements of one
    // deducible type.
    for (const Case& c : {Case{R"({"revoked":3.0})", 3}, Case{R"({"revoked":2.9})", 2}, Case{"{}", 0},
                          Case{R"({"revoked":null})", 0}}) {
        SCOPED_TRACE(c.answer);
        server.enqueue("/v1/account/sessions", ScriptedResponse::json(200, c.answer));
        EXPECT_EQ(run(api.revokeOtherSessions()), c.revoked);
    }
    server.enqueue("/v1/account/sessions", ScriptedResponse::json(200, R"({"revoked":"3"})"));
    // A number written as text is not converted: "3" is a fault, not 3.
    EXPECT_THROW(run(api.revokeOtherSessions()), DecodingFault);
}

// Updating the name and confirming an e-mail change also return an account. One answer here is
// wrapped in "account" and the other is bare, and both forms must decode.
TEST_F(AccountOps, AccountAnswersUnwrapTheirAccount) {
    server.enqueue("/v1/account", ScriptedResponse::json(200, R"({"account":{"name":"Ann"}})"));
    EXPECT_EQ(run(api.updateAccount(QStringLiteral("Ann"))).name(), "Ann");
    server.enqueue("/v1/account/email/change/confirm", ScriptedResponse::json(200, R"({"email":"new@x.example"})"));
    EXPECT_EQ(run(api.confirmEmailChange(QStringLiteral("9"))).email(), "new@x.example");
}

}  // namespace
}  // namespace test
