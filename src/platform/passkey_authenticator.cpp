#include "platform/passkey_authenticator.h"

#include "platform/platform_passkey.h"

#include <QJsonDocument>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

PasskeyFailed::PasskeyFailed(QString code, QString message)
    : code_(std::move(code)), message_(std::move(message)), what_(toString().toUtf8()) {}

QString PasskeyFailed::toString() const { return QStringLiteral("PasskeyFailed(%1: %2)").arg(code_, message_); }

std::unique_ptr<PasskeyAuthenticator> PasskeyAuthenticator::forPlatform() {
    if (WindowsPasskeyAuthenticator::available()) return std::make_unique<WindowsPasskeyAuthenticator>();
    return std::make_unique<UnavailablePasskeyAuthenticator>();
}

QCoro::Task<QJsonObject> UnavailablePasskeyAuthenticator::getAssertion(QJsonObject) {
    throw PasskeyUnavailable();
    co_return QJsonObject();
}

QCoro::Task<QJsonObject> UnavailablePasskeyAuthenticator::createCredential(QJsonObject) {
    throw PasskeyUnavailable();
    co_return QJsonObject();
}

QCoro::Task<QJsonObject> DevPasskeyAuthenticator::getAssertion(QJsonObject) {
    const QString id = QStringLiteral("mock:") + email_;
    co_return QJsonObject{{"type", "public-key"}, {"id", id}, {"rawId", id}, {"mock", email_}};
}

QCoro::Task<QJsonObject> DevPasskeyAuthenticator::createCredential(QJsonObject options) {
    co_return co_await getAssertion(std::move(options));
}

bool WindowsPasskeyAuthenticator::available() { return platform::passkeyAvailable(); }

QCoro::Task<QJsonObject> WindowsPasskeyAuthenticator::getAssertion(QJsonObject options) {
    const std::string request = QJsonDocument(options).toJson(QJsonDocument::Compact).toStdString();
    QFuture<platform::PasskeyAssertion> asked = QtConcurrent::run([request] { return platform::passkeyAssertion(request); });
    const platform::PasskeyAssertion outcome = co_await asked;
    co_return credentialOf(outcome.result, QByteArray::fromStdString(outcome.credentialJson));
}

QCoro::Task<QJsonObject> WindowsPasskeyAuthenticator::createCredential(QJsonObject) {
    throw PasskeyUnavailable();
    co_return QJsonObject();
}

QJsonObject WindowsPasskeyAuthenticator::credentialOf(std::uint32_t result, const QByteArray& credentialJson) {
    switch (result) {
    case 0: {
        const QJsonDocument document = QJsonDocument::fromJson(credentialJson);
        if (document.isObject()) return document.object();
        break;   // an answer we cannot read is the platform failing
    }
    case 0x800704C7u:   // the operation was cancelled by the user
    case 0x80090036u:   // the dialog was closed
        throw PasskeyCancelled();
    case 0x80090011u:
        throw PasskeyFailed(QStringLiteral("no_credential"), QStringLiteral("No passkey was found."));
    default:
        break;
    }
    throw PasskeyFailed(QStringLiteral("failed"), QStringLiteral("Windows could not use a passkey (0x%1).")
                                                      .arg(QString::number(result, 16).toUpper()));
}
