#pragma once

#include "auth/login_result.h"
#include "records/api_device_login_poll.h"
#include "records/api_device_login_request.h"
#include "records/api_device_login_start.h"
#include "state/state_area.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class AppState;
class SessionRoads;
class PasskeyAuthenticator;

// The roads into a session that the sign-in screens take: password, Google,
// passkey, registration, a second factor, and sign-in by approval from another device. Each
// raises the service's ApiException as it comes; nothing changes before the client holds a
// session, and every road that opens one ends in the state's first load.
//
// A road of a disposed state raises StateDisposed without asking anything, and one whose state
// is disposed or deleted while it waits enters nothing (the client may hold the new session by
// then; the next start restores it).
class SignInArea final : public StateArea {
public:
    SignInArea(AppState& state, SessionRoads& roads);
    ~SignInArea() override;

    // A second factor answers its challenge instead of entering.
    QCoro::Task<std::optional<LoginRequiresTwoFactor>> signIn(QString email, QString password);
    QCoro::Task<> verifyTwoFactor(QString challenge, QString code);
    QCoro::Task<> resendLoginCode(QString challenge);
    QCoro::Task<std::optional<LoginRequiresTwoFactor>> signInWithGoogle(QString idToken, QStringList agreements = {});
    // Also raises PasskeyFailed, PasskeyCancelled and PasskeyUnavailable.
    QCoro::Task<> signInWithPasskey(QString email);
    QCoro::Task<> registerAccount(QString email, QString password, QStringList agreements,
                                  std::optional<QDate> dateOfBirth);
    QCoro::Task<> requestPasswordReset(QString email);
    // Sign-in by approval from another device, and approving another device's sign-in.
    QCoro::Task<ApiDeviceLoginStart> startDeviceLogin();
    QCoro::Task<DeviceLoginStatus> pollDeviceLogin(ApiDeviceLoginStart start);
    QCoro::Task<ApiDeviceLoginRequest> deviceLoginRequest(QString requestId);
    QCoro::Task<> approveDeviceLogin(QString requestId, QString userCode);
    QCoro::Task<> denyDeviceLogin(QString requestId);
    // Whether the client holds session tokens: a failed poll while it holds none may be
    // retried, as nothing can have signed this computer in meanwhile.
    bool holdsSession() const;
    // "Orvane Cloud on <host>", or "Orvane Cloud" without a host name.
    static QString deviceLoginName();

    // Makes the authenticator that signs a passkey challenge for `email`.
    using MakeAuthenticator = std::function<std::unique_ptr<PasskeyAuthenticator>(const QString& email)>;
    // The platform's is used unless another is handed in.
    void setAuthenticatorMaker(MakeAuthenticator make) { makeAuthenticator_ = std::move(make); }
    std::unique_ptr<PasskeyAuthenticator> authenticatorFor(const QString& email) const;

private:
    MakeAuthenticator makeAuthenticator_;
    AppState& state_;
    SessionRoads& roads_;
};
