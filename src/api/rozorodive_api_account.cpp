// The operations that sign a user in and manage the signed-in account.

#include "api/rozorodive_api.h"

#include "api/api_exception.h"
#include "api/client_identity.h"
#include "api/rest_shape.h"
#include "auth/login_result.h"
#include "models/date_of_birth.h"
#include "records/api_account.h"
#include "records/api_account_deletion.h"
#include "records/api_account_session.h"
#include "records/api_device_login_poll.h"
#include "records/api_device_login_request.h"
#include "records/api_device_login_start.h"
#include "records/api_passkey.h"
#include "records/auth_session.h"
#include "records/two_factor_setup.h"

#include <QDate>
#include <QJsonArray>

namespace {

using rest::get;
using rest::post;
using rest::put;
using rest::patch;
using rest::del;


// Sign-in routes never carry a session's token, whether or not one exists.
using rest::anonymous;
using rest::with;

// Inserts the array only when there is something to send, so an empty list leaves the key out
// instead of sending []. For example, a list holding "terms" becomes "agreements": ["terms"].
void addAgreements(QJsonObject& body, const QStringList& agreements) {
    if (!agreements.isEmpty()) body.insert(QStringLiteral("agreements"), QJsonArray::fromStringList(agreements));
}

// Keys some servers send beside the account object rather than inside it.
constexpr QLatin1StringView accountSideKeys[] = {QLatin1StringView("passkey_count"), QLatin1StringView("avatar"),
                                                 QLatin1StringView("agreements"),
                                                 QLatin1StringView("agreements_outdated")};

// Shared by the confirm, enable and disable calls below that need just a code. approveDeviceLogin
// builds its own body because its route reads "user_code" instead.
QJsonObject codeBody(const QString& code) { return {{QStringLiteral("code"), code}}; }

}  // namespace

// The common path for password and Google sign-in. The answer is either a two-factor challenge,
// returned with no session adopted, or a session, which is adopted before LoginSignedIn is
// returned. The parameters are taken by value because a coroutine copies them into its frame,
// where they survive each suspension; a reference to a caller's temporary would not.
QCoro::Task<LoginResult> RozorOdiveApi::signInWith(QString path, QJsonObject body) {
    const QJsonObject answer = co_await request(post, path, anonymous(std::move(body)));
    // Must come before the session is read: a challenge answer is a valid outcome here, not a
    // session. The caller carries the challenge on to verifyTwoFactor, which finishes the sign-in.
    if (auto challenge = LoginRequiresTwoFactor::fromAnswer(answer)) co_return std::move(*challenge);
    co_await adoptSession(AuthSession::fromJson(answer));
    co_return LoginSignedIn{};
}

// The single point where a new session's tokens are handed to adopt, used by each sign-in route in
// this part of the class. It takes its own copy, so callers can still return their session
// afterwards.
QCoro::Task<> RozorOdiveApi::adoptSession(AuthSession session) {
    AuthTokens tokens{session.accessToken, session.refreshToken, std::nullopt};
    co_await adopt(std::move(tokens));
}

// The result may be a two-factor challenge, so finishing without an exception does not by itself
// mean that the user is signed in.
QCoro::Task<LoginResult> RozorOdiveApi::login(QString email, QString password) {
    const QJsonObject body{{QStringLiteral("email"), email}, {QStringLiteral("password"), password}};
    co_return co_await signInWith(QStringLiteral("/v1/auth/login"), body);
}

QCoro::Task<LoginResult> RozorOdiveApi::loginWithGoogle(QString idToken, QStringList agreements) {
    QJsonObject body{{QStringLiteral("id_token"), idToken}};
    addAgreements(body, agreements);
    co_return co_await signInWith(QStringLiteral("/v1/auth/google"), std::move(body));
}

// Creates the account and signs in with the same answer. Unlike signInWith it has no challenge
// branch: the answer is read directly as a session, adopted, and then also returned to the caller.
QCoro::Task<AuthSession> RozorOdiveApi::registerAccount(QString email, QString password, QStringList agreements,
                                                        std::optional<QDate> dateOfBirth) {
    QJsonObject body{{QStringLiteral("email"), email}, {QStringLiteral("password"), password}};
    addAgreements(body, agreements);
    // Tests for presence only. With no date the key is left out altogether, so the server sees no
    // field rather than a null one.
    if (dateOfBirth) body.insert(QStringLiteral("date_of_birth"), DateOfBirth::wire(*dateOfBirth));
    const AuthSession session =
        AuthSession::fromJson(co_await request(post, QStringLiteral("/v1/auth/register"), anonymous(std::move(body))));
    co_await adoptSession(session);
    co_return session;
}

// The second half of a sign-in that signInWith ended with a challenge. It is still anonymous,
// because no session has been adopted at that point; the challenge is what ties the code to the
// earlier attempt.
QCoro::Task<AuthSession> RozorOdiveApi::verifyTwoFactor(QString challenge, QString code) {
    const QJsonObject body{{QStringLiteral("challenge"), challenge}, {QStringLiteral("code"), code}};
    const AuthSession session =
        AuthSession::fromJson(co_await request(post, QStringLiteral("/v1/auth/2fa/verify"), anonymous(body)));
    // Awaited before returning, so a caller that receives the session can rely on adoption having
    // finished. If adoption throws, the caller gets the exception and not the session.
    co_await adoptSession(session);
    co_return session;
}

QCoro::Task<QJsonObject> RozorOdiveApi::sendTwoFactorCode(QString challenge) {
    const QJsonObject body{{QStringLiteral("challenge"), challenge}};
    co_return co_await request(post, QStringLiteral("/v1/auth/2fa/send-code"), anonymous(body));
}

QCoro::Task<QJsonObject> RozorOdiveApi::requestPasswordReset(QString email) {
    const QJsonObject body{{QStringLiteral("email"), email}};
    co_return co_await request(post, QStringLiteral("/v1/auth/password-reset"), anonymous(body));
}

QCoro::Task<QJsonObject> RozorOdiveApi::verifyEmail(QString email, QString code) {
    const QJsonObject body{{QStringLiteral("email"), email}, {QStringLiteral("code"), code}};
    co_return co_await request(post, QStringLiteral("/v1/auth/verify-email"), anonymous(body));
}

// An absent email sends an empty object. An email that is present but empty is still sent, since
// only the optional is tested, so callers must pass std::nullopt to mean no address.
QCoro::Task<QJsonObject> RozorOdiveApi::passkeyChallenge(std::optional<QString> email) {
    QJsonObject body;
    if (email) body.insert(QStringLiteral("email"), *email);
    co_return co_await request(post, QStringLiteral("/v1/auth/passkeys/challenge"), anonymous(body));
}

// Signs in with the credential produced for an earlier challenge; challengeId must belong to that
// same challenge. passkeyRegisterVerify sends the same body shape, but to an account route and
// without adopting a session.
QCoro::Task<AuthSession> RozorOdiveApi::passkeyVerify(QString challengeId, QJsonObject credential) {
    const QJsonObject body{{QStringLiteral("challenge_id"), challengeId}, {QStringLiteral("credential"), credential}};
    const AuthSession session =
        AuthSession::fromJson(co_await request(post, QStringLiteral("/v1/auth/passkeys/verify"), anonymous(body)));
    co_await adoptSession(session);
    co_return session;
}

QCoro::Task<ApiDeviceLoginStart> RozorOdiveApi::startDeviceLogin(QString deviceName) {
    const QJsonObject client{{QStringLiteral("name"), deviceName},
                             {QStringLiteral("platform"), QStringLiteral("windows")},
                             {QStringLiteral("version"), ClientIdentity::appVersion()}};
    const QJsonObject body{{QStringLiteral("client"), client}};
    co_return ApiDeviceLoginStart(co_await request(post, QStringLiteral("/v1/auth/device/start"), anonymous(body)));
}

// One poll, not a loop: the caller decides when to ask again. An approved answer has a side
// effect, as its session is adopted before the poll is returned, so the caller must not adopt it a
// second time.
QCoro::Task<ApiDeviceLoginPoll> RozorOdiveApi::pollDeviceLogin(QString requestId, QString deviceSecret) {
    const QJsonObject body{{QStringLiteral("request_id"), requestId}, {QStringLiteral("device_secret"), deviceSecret}};
    const ApiDeviceLoginPoll poll(co_await request(post, QStringLiteral("/v1/auth/device/poll"), anonymous(body)));
    // Any other status skips the session entirely and goes back to the caller unchanged, leaving
    // the current tokens alone.
    if (poll.status() == DeviceLoginStatus::approved) {
        const std::optional<AuthSession> session = poll.session();
        // Approved without tokens: the service answered, so this is no transport failure.
        if (!session)
            throw ApiException(QStringLiteral("unknown"), plainFailureText(), false, 200);
        co_await adoptSession(*session);
    }
    co_return poll;
}

// This call, approveDeviceLogin and denyDeviceLogin are the approving side of device login. They
// are not anonymous, unlike startDeviceLogin and pollDeviceLogin, which run on the device that is
// still signing in.
QCoro::Task<ApiDeviceLoginRequest> RozorOdiveApi::deviceLoginRequest(QString requestId) {
    co_return ApiDeviceLoginRequest(co_await request(get, QStringLiteral("/v1/auth/device/") + rest::part(requestId)));
}

QCoro::Task<QJsonObject> RozorOdiveApi::approveDeviceLogin(QString requestId, QString userCode) {
    const QJsonObject body{{QStringLiteral("user_code"), userCode}};
    co_return co_await request(post, QStringLiteral("/v1/auth/device/%1/approve").arg(rest::part(requestId)),
                               with(body));
}

QCoro::Task<QJsonObject> RozorOdiveApi::denyDeviceLogin(QString requestId) {
    co_return co_await request(post, QStringLiteral("/v1/auth/device/%1/deny").arg(rest::part(requestId)),
                               with(QJsonObject()));
}

// Builds one account object from two places in the answer, so ApiAccount finds every field at the
// same level wherever the server put it.
QCoro::Task<ApiAccount> RozorOdiveApi::account() {
    const QJsonObject answer = co_await request(get, QStringLiteral("/v1/account"));
    QJsonObject merged = rest::objectFrom(answer, QLatin1StringView("account"));
    for (const QLatin1StringView name : accountSideKeys) {
        // The value inside the account wins; the outer one only fills a gap. With passkey_count 3
        // inside and 2 beside it, 3 stays; with none inside, 2 is copied in. Keys missing from
        // both stay missing.
        if (!merged.contains(name) && !wire::isAbsent(answer, name)) merged.insert(name, answer.value(name));
    }
    co_return ApiAccount(merged);
}

// Reads the returned account through recordFrom, without the merging of side keys that account()
// does. Call account() when those fields matter.
QCoro::Task<ApiAccount> RozorOdiveApi::updateAccount(QString name) {
    const QJsonObject body{{QStringLiteral("name"), name}};
    const QJsonObject answer = co_await request(patch, QStringLiteral("/v1/account"), with(body));
    co_return rest::recordFrom<ApiAccount>(answer, QLatin1StringView("account"));
}

// An empty string means not supplied here, whereas the passkey and email-change calls use
// std::optional for that. Nothing in this method clears the tokens held by the client.
QCoro::Task<ApiAccountDeletion> RozorOdiveApi::deleteAccount(QString code, QString password) {
    QJsonObject body;
    if (!password.isEmpty()) body.insert(QStringLiteral("password"), password);
    if (!code.isEmpty()) body.insert(QStringLiteral("code"), code);
    RequestOptions options;
    // With neither proof given, options.body stays unset, so the request is made without a body
    // rather than with an empty object. The emptiness test has to precede the move.
    if (!body.isEmpty()) options.body = std::move(body);
    co_return ApiAccountDeletion(co_await request(del, QStringLiteral("/v1/account"), std::move(options)));
}

QCoro::Task<ApiAccount> RozorOdiveApi::setDateOfBirth(QDate date) {
    const QJsonObject body{{QStringLiteral("date_of_birth"), DateOfBirth::wire(date)}};
    const QJsonObject answer = co_await request(put, QStringLiteral("/v1/account/date-of-birth"), with(body));
    co_return rest::recordFrom<ApiAccount>(answer, QLatin1StringView("account"));
}

QCoro::Task<QJsonObject> RozorOdiveApi::preferences() {
    return request(get, QStringLiteral("/v1/account/preferences"));
}

QCoro::Task<QJsonObject> RozorOdiveApi::updatePreferences(QJsonObject preferences) {
    co_return co_await request(patch, QStringLiteral("/v1/account/preferences"), with(std::move(preferences)));
}

QCoro::Task<QJsonObject> RozorOdiveApi::resendEmailVerification() {
    co_return co_await request(post, QStringLiteral("/v1/account/verify-email/resend"), with(QJsonObject()));
}

// Each proof is sent only when its optional holds a value, so the caller can start with the
// address alone and add codes or a password as needed. The change is completed separately by
// confirmEmailChange.
QCoro::Task<QJsonObject> RozorOdiveApi::requestEmailChange(QString newEmail, std::optional<QString> code,
                                                           std::optional<QString> currentEmailCode,
                                                           std::optional<QString> password) {
    QJsonObject body{{QStringLiteral("new_email"), newEmail}};
    if (password) body.insert(QStringLiteral("password"), *password);
    if (code) body.insert(QStringLiteral("code"), *code);
    if (currentEmailCode) body.insert(QStringLiteral("current_email_code"), *currentEmailCode);
    co_return co_await request(post, QStringLiteral("/v1/account/email/change"), with(std::move(body)));
}

QCoro::Task<ApiAccount> RozorOdiveApi::confirmEmailChange(QString code) {
    const QJsonObject answer =
        co_await request(post, QStringLiteral("/v1/account/email/change/confirm"), with(codeBody(code)));
    co_return rest::recordFrom<ApiAccount>(answer, QLatin1StringView("account"));
}

// The answer is passed back as it came, and no session is read from it or adopted here.
QCoro::Task<QJsonObject> RozorOdiveApi::changePassword(QString currentPassword, QString newPassword) {
    const QJsonObject body{{QStringLiteral("current_password"), currentPassword},
                           {QStringLiteral("new_password"), newPassword}};
    co_return co_await request(post, QStringLiteral("/v1/account/password"), with(body));
}

QCoro::Task<QList<ApiAccountSession>> RozorOdiveApi::accountSessions() {
    co_return ApiRecord::listOf<ApiAccountSession>(co_await request(get, QStringLiteral("/v1/account/sessions")),
                                                   QLatin1StringView("sessions"));
}

// Returns the number reported under "revoked". An answer {"revoked": 3} gives 3, and one without
// the key gives 0, so 0 can also mean that the server gave no count.
QCoro::Task<qint64> RozorOdiveApi::revokeOtherSessions() {
    const QJsonObject answer = co_await request(del, QStringLiteral("/v1/account/sessions"));
    const QLatin1StringView key("revoked");
    if (wire::isAbsent(answer, key)) co_return 0;
    // A value that is present but not a number, such as "3" in quotes, is reported as a fault
    // instead of passing for a count. isDouble is true for whole numbers too, since JSON has a
    // single number type.
    if (!answer.value(key).isDouble()) wire::fault(key, "a number");
    co_return wire::integer(answer, key);
}

QCoro::Task<QJsonObject> RozorOdiveApi::revokeSession(QString sessionId) {
    co_return co_await request(del, QStringLiteral("/v1/account/sessions/") + rest::part(sessionId));
}

// Only fetches the setup details. Turning two-factor on is a separate step, enableTwoFactor, which
// sends a code.
QCoro::Task<TwoFactorSetup> RozorOdiveApi::setupTwoFactor() {
    co_return TwoFactorSetup(co_await request(post, QStringLiteral("/v1/account/2fa/setup"), with(QJsonObject())));
}

QCoro::Task<QJsonObject> RozorOdiveApi::enableTwoFactor(QString code) {
    co_return co_await request(post, QStringLiteral("/v1/account/2fa/enable"), with(codeBody(code)));
}

QCoro::Task<QJsonObject> RozorOdiveApi::disableTwoFactor(QString code) {
    co_return co_await request(post, QStringLiteral("/v1/account/2fa/disable"), with(codeBody(code)));
}

QCoro::Task<QJsonObject> RozorOdiveApi::sendEmailTwoFactorCode() {
    co_return co_await request(post, QStringLiteral("/v1/account/2fa/email/send"), with(QJsonObject()));
}

QCoro::Task<QJsonObject> RozorOdiveApi::enableEmailTwoFactor(QString code) {
    co_return co_await request(post, QStringLiteral("/v1/account/2fa/email/enable"), with(codeBody(code)));
}

QCoro::Task<QJsonObject> RozorOdiveApi::disableEmailTwoFactor(QString code) {
    co_return co_await request(post, QStringLiteral("/v1/account/2fa/email/disable"), with(codeBody(code)));
}

QCoro::Task<QList<ApiPasskey>> RozorOdiveApi::passkeys() {
    co_return ApiRecord::listOf<ApiPasskey>(co_await request(get, QStringLiteral("/v1/account/passkeys")),
                                            QLatin1StringView("passkeys"));
}

// Either proof may be missing, and both missing sends an empty object. The answer's challenge is
// then answered through passkeyRegisterVerify.
QCoro::Task<QJsonObject> RozorOdiveApi::passkeyRegisterChallenge(std::optional<QString> password,
                                                                 std::optional<QString> code) {
    QJsonObject body;
    if (password) body.insert(QStringLiteral("password"), *password);
    if (code) body.insert(QStringLiteral("code"), *code);
    co_return co_await request(post, QStringLiteral("/v1/account/passkeys/register-challenge"), with(std::move(body)));
}

QCoro::Task<QJsonObject> RozorOdiveApi::passkeyRegisterVerify(QString challengeId, QJsonObject credential) {
    const QJsonObject body{{QStringLiteral("challenge_id"), challengeId}, {QStringLiteral("credential"), credential}};
    co_return co_await request(post, QStringLiteral("/v1/account/passkeys/register-verify"), with(body));
}

QCoro::Task<QJsonObject> RozorOdiveApi::deletePasskey(QString passkeyId) {
    co_return co_await request(del, QStringLiteral("/v1/account/passkeys/") + rest::part(passkeyId));
}
