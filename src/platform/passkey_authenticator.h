#pragma once

#include "platform/platform_passkey.h"

#include <QJsonObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <exception>
#include <functional>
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
    // `webDomain`: the service's web domain.
    static std::unique_ptr<PasskeyAuthenticator> forPlatform(const QString& webDomain);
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

// The machine's provider (webauthn.dll; none elsewhere, where `available` is false). The
// options, the client data and the credential are read and made here; the blocking native
// call runs on a worker with plain values only.
class WindowsPasskeyAuthenticator final : public PasskeyAuthenticator {
public:
    using NativeCall = std::function<platform::PasskeyAssertion(const platform::PasskeyRequest&)>;

    static constexpr std::uint32_t defaultTimeoutMs = 300000;

    // `webDomain`: the service's web domain, the default relying party and the origin's host.
    // `call`: the platform's assertion unless another is given.
    explicit WindowsPasskeyAuthenticator(QString webDomain, NativeCall call = {});

    static bool available();
    QCoro::Task<QJsonObject> getAssertion(QJsonObject options) override;
    // The provider offers assertions only.
    QCoro::Task<QJsonObject> createCredential(QJsonObject options) override;

    // The client data JSON, its members in the order the relying party hashes them.
    static QByteArray clientDataFor(const QString& challenge, const QString& webDomain);
    // The native request the options make; PasskeyFailed "failed" for a member of the wrong
    // type, before anything is shown.
    static platform::PasskeyRequest requestFor(const QJsonObject& options, const QString& webDomain);
    // The credential of an answer, or its failure as one of the types above.
    static QJsonObject credentialOf(const platform::PasskeyAssertion& answer, const QByteArray& clientData);

private:
    QString webDomain_;
    NativeCall call_;
};
