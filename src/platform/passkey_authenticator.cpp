#include "platform/passkey_authenticator.h"

#include "platform/platform_passkey.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPromise>
#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <thread>

PasskeyFailed::PasskeyFailed(QString code, QString message)
    : code_(std::move(code)), message_(std::move(message)), what_(toString().toUtf8()) {}

QString PasskeyFailed::toString() const { return QStringLiteral("PasskeyFailed(%1: %2)").arg(code_, message_); }

std::unique_ptr<PasskeyAuthenticator> PasskeyAuthenticator::forPlatform(const QString& webDomain) {
    if (WindowsPasskeyAuthenticator::available()) return std::make_unique<WindowsPasskeyAuthenticator>(webDomain);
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

namespace {

QByteArray base64Url(const platform::Bytes& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()))
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

platform::Bytes bytesOf(const QByteArray& data) { return platform::Bytes(data.cbegin(), data.cend()); }

// A JSON text literal of `text`, quotes included.
QByteArray jsonText(const QString& text) {
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

[[noreturn]] void unreadable(const char* member, const char* fault = "is of the wrong type") {
    qWarning().noquote() << QStringLiteral("passkey: the request's \"%1\" %2").arg(QLatin1String(member), QLatin1String(fault));
    throw PasskeyFailed(QStringLiteral("failed"), QStringLiteral("The passkey request could not be read."));
}

// A member that is absent (or null) gives none; one of another type is refused.
std::optional<QJsonValue> member(const QJsonObject& options, const char* name, QJsonValue::Type type) {
    const QJsonValue value = options.value(QLatin1String(name));
    if (value.isUndefined() || value.isNull()) return std::nullopt;
    if (value.type() != type) unreadable(name);
    return value;
}

std::uint32_t userVerificationOf(const QString& value) {
    if (value == u"required") return 1;
    if (value == u"preferred") return 2;
    if (value == u"discouraged") return 3;
    return 0;
}

}  // namespace

WindowsPasskeyAuthenticator::WindowsPasskeyAuthenticator(QString webDomain, NativeCall call)
    : webDomain_(std::move(webDomain)), call_(call ? std::move(call) : NativeCall(&platform::passkeyAssertion)) {}

bool WindowsPasskeyAuthenticator::available() { return platform::passkeyAvailable(); }

QByteArray WindowsPasskeyAuthenticator::clientDataFor(const QString& challenge, const QString& webDomain) {
    // Written by hand: QJsonObject sorts its keys, and the order is part of what gets signed.
    return QByteArrayLiteral("{\"type\":\"webauthn.get\",\"challenge\":") + jsonText(challenge) +
           QByteArrayLiteral(",\"origin\":") + jsonText(QStringLiteral("https://") + webDomain) +
           QByteArrayLiteral(",\"crossOrigin\":false}");
}

platform::PasskeyRequest WindowsPasskeyAuthenticator::requestFor(const QJsonObject& given, const QString& webDomain) {
    const QJsonValue inner = given.value(QLatin1String("publicKey"));
    const QJsonObject options = inner.isObject() ? inner.toObject() : given;
    platform::PasskeyRequest request;
    const auto rpId = member(options, "rpId", QJsonValue::String);
    request.relyingPartyId = (rpId ? rpId->toString() : webDomain).toStdU16String();
    const auto challenge = member(options, "challenge", QJsonValue::String);
    request.clientData = bytesOf(clientDataFor(challenge ? challenge->toString() : QString(), webDomain));
    request.timeoutMs = defaultTimeoutMs;
    if (const auto timeout = member(options, "timeout", QJsonValue::Double)) {
        // Whole milliseconds, kept inside what the native field holds.
        const double limit = std::clamp(timeout->toDouble(), 0.0, double(std::numeric_limits<std::uint32_t>::max()));
        request.timeoutMs = static_cast<std::uint32_t>(limit);
    }
    if (const auto verification = member(options, "userVerification", QJsonValue::String))
        request.userVerification = userVerificationOf(verification->toString());
    if (const auto allowed = member(options, "allowCredentials", QJsonValue::Array)) {
        for (const QJsonValue& entry : allowed->toArray()) {
            const QJsonValue id = entry.toObject().value(QLatin1String("id"));
            if (!entry.isObject() || !id.isString()) continue;
            // Dropping an id it cannot read would widen the request, up to any credential at all.
            const QString text = id.toString();
            const auto decoded = QByteArray::fromBase64Encoding(
                text.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded || decoded.decoded.isEmpty()) unreadable("allowCredentials", "holds an id that is not base64url");
            request.allowedIds.push_back(bytesOf(*decoded));
        }
    }
    return request;
}

QCoro::Task<QJsonObject> WindowsPasskeyAuthenticator::getAssertion(QJsonObject options) {
    platform::PasskeyRequest request = requestFor(options, webDomain_);
    // The dialog is placed over the window in front, which only the UI thread can tell.
    request.ownerWindow = platform::foregroundWindow();
    const QByteArray clientData(reinterpret_cast<const char*>(request.clientData.data()), qsizetype(request.clientData.size()));
    // A thread of its own: the dialog may hold it for the whole time limit, which must not starve
    // the shared pool's short jobs.
    QPromise<platform::PasskeyAssertion> promise;
    QFuture<platform::PasskeyAssertion> asked = promise.future();
    promise.start();
    std::thread([call = call_, request = std::move(request), promise = std::move(promise)]() mutable {
        // A throw would end the process on this thread: it reaches the waiting sign-in instead.
        try {
            promise.addResult(call(request));
        } catch (...) {
            promise.setException(std::current_exception());
        }
        promise.finish();
    }).detach();
    const platform::PasskeyAssertion answer = co_await asked;
    co_return credentialOf(answer, clientData);
}

QCoro::Task<QJsonObject> WindowsPasskeyAuthenticator::createCredential(QJsonObject) {
    throw PasskeyUnavailable();
    co_return QJsonObject();
}

QJsonObject WindowsPasskeyAuthenticator::credentialOf(const platform::PasskeyAssertion& answer, const QByteArray& clientData) {
    const auto result = static_cast<std::uint32_t>(answer.hresult);
    switch (result) {
    case 0: {
        const QString id = QString::fromLatin1(base64Url(answer.credentialId));
        QJsonObject response{
            {"clientDataJSON", QString::fromLatin1(clientData.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))},
            {"authenticatorData", QString::fromLatin1(base64Url(answer.authenticatorData))},
            {"signature", QString::fromLatin1(base64Url(answer.signature))},
        };
        if (!answer.userHandle.empty()) response.insert("userHandle", QString::fromLatin1(base64Url(answer.userHandle)));
        return QJsonObject{{"id", id}, {"rawId", id}, {"type", "public-key"}, {"response", response},
                           {"clientExtensionResults", QJsonObject()}};
    }
    case 0x800704C7u:   // the operation was cancelled
    case 0x80090036u:   // the user cancelled
        throw PasskeyCancelled();
    case 0x80090011u:
        throw PasskeyFailed(QStringLiteral("no_credential"), QStringLiteral("No passkey was found."));
    default:
        throw PasskeyFailed(QStringLiteral("failed"), QStringLiteral("Windows could not use a passkey (0x%1).")
                                                          .arg(QString::number(result, 16).toUpper()));
    }
}
