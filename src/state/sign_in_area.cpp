/*
 * Runs the ways into a session as coroutines over the state's API client: credentials or a passkey
 * proof go to the service, and the flows that open a session then hand over to
 * SessionRoads::enterSignedIn(). Password and Google sign-in may stop halfway with a two-factor
 * challenge, which verifyTwoFactor() later completes. Device login has two sides: one starts and
 * polls a request, the other looks it up and approves or denies it. The area keeps no challenge or
 * device secret between calls, so the caller must carry them from one step to the next.
 */
#include "state/sign_in_area.h"

#include "api/client_identity.h"
#include "api/rozorodive_api.h"
#include "platform/passkey_authenticator.h"
#include "records/auth_session.h"
#include "site.h"
#include "state/app_state.h"
#include "util/detach.h"

#include <QDate>

// Every road takes the state's life guard before it asks anything and tests it after each wait.

SignInArea::SignInArea(AppState& state, SessionRoads& roads)
    : makeAuthenticator_([](const QString&) { return PasskeyAuthenticator::forPlatform(Site::webDomain()); }),
      state_(state),
      roads_(roads) {}

SignInArea::~SignInArea() = default;

// The maker set by the constructor ignores the email and picks the platform's authenticator for
// the site's web domain; a replacement must not be an empty function, since calling one throws
// std::bad_function_call.
std::unique_ptr<PasskeyAuthenticator> SignInArea::authenticatorFor(const QString& email) const {
    return makeAuthenticator_(email);
}

QCoro::Task<std::optional<LoginRequiresTwoFactor>> SignInArea::signIn(QString email, QString password) {
    const auto alive = state_.lifeGuard();
    alive.require();
    const LoginResult result = co_await state_.api().login(std::move(email), std::move(password));
    alive.require();
    // An engaged result means the caller still owes a second factor and no session was entered;
    // nullopt means enterSignedIn() has already finished.
    if (const auto* second = std::get_if<LoginRequiresTwoFactor>(&result)) co_return *second;
    co_await roads_.enterSignedIn();
    co_return std::nullopt;
}

QCoro::Task<> SignInArea::verifyTwoFactor(QString challenge, QString code) {
    const auto alive = state_.lifeGuard();
    alive.require();
    co_await state_.api().verifyTwoFactor(std::move(challenge), std::move(code));
    alive.require();
    co_await roads_.enterSignedIn();
}

QCoro::Task<> SignInArea::resendLoginCode(QString challenge) {
    // The guard can be a temporary here because nothing is applied to the state after the wait.
    state_.lifeGuard().require();
    co_await state_.api().sendTwoFactorCode(std::move(challenge));
}

QCoro::Task<std::optional<LoginRequiresTwoFactor>> SignInArea::signInWithGoogle(QString idToken, QStringList agreements) {
    const auto alive = state_.lifeGuard();
    alive.require();
    const LoginResult result = co_await state_.api().loginWithGoogle(std::move(idToken), std::move(agreements));
    alive.require();
    if (const auto* second = std::get_if<LoginRequiresTwoFactor>(&result)) co_return *second;
    co_await roads_.enterSignedIn();
    co_return std::nullopt;
}

QCoro::Task<> SignInArea::signInWithPasskey(QString email) {
    const auto alive = state_.lifeGuard();
    alive.require();
    const QString address = email.trimmed();
    // A blank address is sent as nullopt, not as an empty text: "  " trims to "" and becomes
    // nullopt.
    const std::optional<QString> asked = address.isEmpty() ? std::nullopt : std::optional<QString>(address);
    const QJsonObject challenge = co_await state_.api().passkeyChallenge(asked);
    alive.require();
    // Held by the road: the dialog has no time limit and may outlive the state.
    const std::unique_ptr<PasskeyAuthenticator> authenticator = authenticatorFor(address);
    const QJsonObject options = challenge.value(QLatin1String("options")).toObject();
    QJsonObject credential = co_await authenticator->getAssertion(options);
    // The dialog may have been open for long, so the state is tested again before the credential
    // is sent.
    alive.require();
    // The id from the first answer goes back with the credential; Qt gives an empty text if the
    // key is absent.
    const QString challengeId = challenge.value(QLatin1String("challenge_id")).toString();
    co_await state_.api().passkeyVerify(challengeId, std::move(credential));
    alive.require();
    co_await roads_.enterSignedIn();
}

QCoro::Task<> SignInArea::registerAccount(QString email, QString password, QStringList agreements,
                                        std::optional<QDate> dateOfBirth) {
    const auto alive = state_.lifeGuard();
    alive.require();
    co_await state_.api().registerAccount(std::move(email), std::move(password), std::move(agreements), dateOfBirth);
    alive.require();
    co_await roads_.enterSignedIn();
}

QCoro::Task<> SignInArea::requestPasswordReset(QString email) {
    state_.lifeGuard().require();
    co_await state_.api().requestPasswordReset(std::move(email));
}

// Asks the client for its tokens, not the state for its session, so this can be true before
// enterSignedIn() has finished.
bool SignInArea::holdsSession() const { return state_.api().authTokens().has_value(); }

QString SignInArea::deviceLoginName() {
    const QString host = ClientIdentity::hostName().trimmed();
    return host.isEmpty() ? QStringLiteral("Orvane Cloud") : QStringLiteral("Orvane Cloud on ") + host;
}

QCoro::Task<ApiDeviceLoginStart> SignInArea::startDeviceLogin() {
    state_.lifeGuard().require();
    co_return co_await state_.api().startDeviceLogin(deviceLoginName());
}

// Taking the start by value keeps its request id and secret in the coroutine frame for the whole
// wait.
QCoro::Task<DeviceLoginStatus> SignInArea::pollDeviceLogin(ApiDeviceLoginStart start) {
    const auto alive = state_.lifeGuard();
    alive.require();
    const ApiDeviceLoginPoll poll = co_await state_.api().pollDeviceLogin(start.requestId(), start.deviceSecret());
    alive.require();
    const DeviceLoginStatus status = poll.status();
    // Entering comes before the return, so a caller that receives approved finds the session
    // entered; other statuses come back untouched, and polling again is the caller's decision.
    if (status == DeviceLoginStatus::approved) co_await roads_.enterSignedIn();
    co_return status;
}

QCoro::Task<ApiDeviceLoginRequest> SignInArea::deviceLoginRequest(QString requestId) {
    state_.lifeGuard().require();
    co_return co_await state_.api().deviceLoginRequest(std::move(requestId));
}

QCoro::Task<> SignInArea::approveDeviceLogin(QString requestId, QString userCode) {
    state_.lifeGuard().require();
    co_await state_.api().approveDeviceLogin(std::move(requestId), std::move(userCode));
}

QCoro::Task<> SignInArea::denyDeviceLogin(QString requestId) {
    state_.lifeGuard().require();
    co_await state_.api().denyDeviceLogin(std::move(requestId));
}
