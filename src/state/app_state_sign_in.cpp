#include "state/app_state.h"

#include "api/client_identity.h"
#include "api/rozorodive_api.h"
#include "platform/passkey_authenticator.h"
#include "records/auth_session.h"
#include "util/detach.h"

#include <QDate>

// Every road takes the state's life guard before it asks anything: a disposed state refuses
// at once (StateDisposed, no request), and one disposed or deleted while a road waited enters
// nothing. The client may hold the new session by then; the next start restores it.

QCoro::Task<std::optional<LoginRequiresTwoFactor>> AppState::signIn(QString email, QString password) {
    const auto alive = lifeGuard();
    alive.require();
    const LoginResult result = co_await api_.login(std::move(email), std::move(password));
    alive.require();
    if (const auto* second = std::get_if<LoginRequiresTwoFactor>(&result)) co_return *second;
    co_await enterSignedIn();
    co_return std::nullopt;
}

QCoro::Task<> AppState::verifyTwoFactor(QString challenge, QString code) {
    const auto alive = lifeGuard();
    alive.require();
    co_await api_.verifyTwoFactor(std::move(challenge), std::move(code));
    alive.require();
    co_await enterSignedIn();
}

QCoro::Task<> AppState::resendLoginCode(QString challenge) {
    lifeGuard().require();
    co_await api_.sendTwoFactorCode(std::move(challenge));
}

QCoro::Task<std::optional<LoginRequiresTwoFactor>> AppState::signInWithGoogle(QString idToken, QStringList agreements) {
    const auto alive = lifeGuard();
    alive.require();
    const LoginResult result = co_await api_.loginWithGoogle(std::move(idToken), std::move(agreements));
    alive.require();
    if (const auto* second = std::get_if<LoginRequiresTwoFactor>(&result)) co_return *second;
    co_await enterSignedIn();
    co_return std::nullopt;
}

QCoro::Task<> AppState::signInWithPasskey(QString email) {
    const auto alive = lifeGuard();
    alive.require();
    const QString address = email.trimmed();
    const std::optional<QString> asked = address.isEmpty() ? std::nullopt : std::optional<QString>(address);
    const QJsonObject challenge = co_await api_.passkeyChallenge(asked);
    alive.require();
    // Held by the road: the dialog has no time limit and may outlive the state.
    const std::unique_ptr<PasskeyAuthenticator> authenticator = makeAuthenticator(address);
    const QJsonObject options = challenge.value(QLatin1String("options")).toObject();
    QJsonObject credential = co_await authenticator->getAssertion(options);
    alive.require();
    const QString challengeId = challenge.value(QLatin1String("challenge_id")).toString();
    co_await api_.passkeyVerify(challengeId, std::move(credential));
    alive.require();
    co_await enterSignedIn();
}

QCoro::Task<> AppState::registerAccount(QString email, QString password, QStringList agreements,
                                        std::optional<QDate> dateOfBirth) {
    const auto alive = lifeGuard();
    alive.require();
    co_await api_.registerAccount(std::move(email), std::move(password), std::move(agreements), dateOfBirth);
    alive.require();
    co_await enterSignedIn();
}

QCoro::Task<> AppState::requestPasswordReset(QString email) {
    lifeGuard().require();
    co_await api_.requestPasswordReset(std::move(email));
}

QString AppState::deviceLoginName() {
    const QString host = ClientIdentity::hostName().trimmed();
    return host.isEmpty() ? QStringLiteral("Orvane Cloud") : QStringLiteral("Orvane Cloud on ") + host;
}

QCoro::Task<ApiDeviceLoginStart> AppState::startDeviceLogin() {
    lifeGuard().require();
    co_return co_await api_.startDeviceLogin(deviceLoginName());
}

QCoro::Task<DeviceLoginStatus> AppState::pollDeviceLogin(ApiDeviceLoginStart start) {
    const auto alive = lifeGuard();
    alive.require();
    const ApiDeviceLoginPoll poll = co_await api_.pollDeviceLogin(start.requestId(), start.deviceSecret());
    alive.require();
    const DeviceLoginStatus status = poll.status();
    if (status == DeviceLoginStatus::approved) co_await enterSignedIn();
    co_return status;
}

QCoro::Task<ApiDeviceLoginRequest> AppState::deviceLoginRequest(QString requestId) {
    lifeGuard().require();
    co_return co_await api_.deviceLoginRequest(std::move(requestId));
}

QCoro::Task<> AppState::approveDeviceLogin(QString requestId, QString userCode) {
    lifeGuard().require();
    co_await api_.approveDeviceLogin(std::move(requestId), std::move(userCode));
}

QCoro::Task<> AppState::denyDeviceLogin(QString requestId) {
    lifeGuard().require();
    co_await api_.denyDeviceLogin(std::move(requestId));
}

QCoro::Task<> AppState::enterSignedIn() {
    const auto alive = lifeGuard();
    alive.require();
    // Who signed out before need not be who signs in now: nothing of theirs may label, park or
    // drop the new session while its own record is on the way.
    forgetIdentity();
    std::exception_ptr failure;
    try {
        co_await bootstrap();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    // Without a session the sign-in itself failed; with one, the shell offers the retry.
    if (!alive || !signedIn_ || !api_.authTokens()) std::rethrow_exception(failure);
    qInfo().noquote() << QStringLiteral("sign-in: first load failed (%1)").arg(describeException(failure));
}
