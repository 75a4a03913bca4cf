#pragma once

#include <QJsonObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>

// The platform refused or failed to produce a credential.
class PasskeyFailed : public std::exception {
public:
    PasskeyFailed(QString code, QString message);
    const QString& code() const { return code_; }
    const QString& message() const { return message_; }
    // This account has no passkey on the machine.
    bool noCredential() const { return code_ == QLatin1String("no_credential"); }
    QString toString() const;
    const char* what() const noexcept override { return what_.constData(); }

private:
    QString code_;
    QString message_;
    QByteArray what_;
};

// The user closed the platform's passkey dialog.
class PasskeyCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "PasskeyCancelled"; }
};

// The machine offers no passkeys.
class PasskeyUnavailable : public std::exception {
public:
    const char* what() const noexcept override { return "PasskeyUnavailable: no platform WebAuthn provider is wired"; }
};

// Produces a WebAuthn credential on this machine for a challenge of the service. The caller
// sends the answer to the service unchanged. Failures are the three types above.
class PasskeyAuthenticator {
public:
    virtual ~PasskeyAuthenticator() = default;

    // `options`: the request options, directly or under "publicKey".
    virtual QCoro::Task<QJsonObject> getAssertion(QJsonObject options) = 0;
    virtual QCoro::Task<QJsonObject> createCredential(QJsonObject options) = 0;

    // The machine's provider when it has one; else the one that is always unavailable.
    static std::unique_ptr<PasskeyAuthenticator> forPlatform();
};

class UnavailablePasskeyAuthenticator final : public PasskeyAuthenticator {
public:
    QCoro::Task<QJsonObject> getAssertion(QJsonObject options) override;
    QCoro::Task<QJsonObject> createCredential(QJsonObject options) override;
};

// A mock credential named after the e-mail address, whatever the options; the stand-in
// accepts it. Never chosen by the program: tests hand it in.
class DevPasskeyAuthenticator final : public PasskeyAuthenticator {
public:
    explicit DevPasskeyAuthenticator(QString email) : email_(std::move(email)) {}
    QCoro::Task<QJsonObject> getAssertion(QJsonObject options) override;
    QCoro::Task<QJsonObject> createCredential(QJsonObject options) override;

private:
    QString email_;
};

// The machine's provider (webauthn.dll; none elsewhere, where `available` is false), asked on a
// worker thread because its call blocks until the user has answered.
class WindowsPasskeyAuthenticator final : public PasskeyAuthenticator {
public:
    static bool available();
    QCoro::Task<QJsonObject> getAssertion(QJsonObject options) override;
    // The provider offers assertions only.
    QCoro::Task<QJsonObject> createCredential(QJsonObject options) override;

    // The credential of an assertion's outcome, or its failure as one of the types above.
    static QJsonObject credentialOf(std::uint32_t result, const QByteArray& credentialJson);
};
