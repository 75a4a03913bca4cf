#include "auth/google_desktop_auth.h"

#include "auth/google_auth_failure.h"
#include "site.h"
#include "util/clock.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QUrlQuery>
#include <qcoro/qcorosignal.h>

#include <memory>
#include <stdexcept>

namespace {

constexpr auto base64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

QString encodedPair(const QString& key, const QString& value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(key)) + u'=' + QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// A query parameter fully decoded, or none when the query lacks it.
std::optional<QString> parameter(const QUrlQuery& query, const QString& key) {
    if (!query.hasQueryItem(key)) return std::nullopt;
    return query.queryItemValue(key, QUrl::FullyDecoded);
}

const QString unreachableText = QStringLiteral("Couldn't reach Google. Check your connection and try again.");

// Errors of the connection itself, as against an answer the endpoint gave.
bool connectionLevel(QNetworkReply::NetworkError error) {
    return error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

// The text of the answer's "error" for the cause: a text as it is, anything else as JSON.
QString errorValue(const QJsonObject& body) {
    const QJsonValue value = body.value(QLatin1String("error"));
    if (value.isString()) return value.toString();
    if (value.isUndefined()) return {};
    return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

}  // namespace

namespace GoogleDesktopAuth {

QString refusalMessage(const QString& error) {
    if (error == u"invalid_client" || error == u"unauthorized_client")
        return QStringLiteral("Google turned this app away. Its Google sign-in settings are wrong. Please report it.");
    return QStringLiteral("Google refused the sign-in. Try again.");
}

QString loggableError(const QString& error) {
    QString text = error.left(errorTextLimit);
    if (text.size() < error.size()) {
        if (text.back().isHighSurrogate()) text.chop(1);
        text += u'…';
    }
    for (QChar& ch : text) {
        switch (ch.category()) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            ch = QChar::ReplacementCharacter;
            break;
        default:
            break;
        }
    }
    return text;
}

QUrl tokenEndpoint() { return QUrl(Site::googleTokenUrl(), QUrl::StrictMode); }

QCoro::Task<QString> exchangeCode(QString code, QString redirectUri, QString verifier) {
    const QByteArray form = QStringList{
        encodedPair(QStringLiteral("code"), code),
        encodedPair(QStringLiteral("client_id"), Site::googleClientId()),
        encodedPair(QStringLiteral("client_secret"), Site::googleClientSecret()),
        encodedPair(QStringLiteral("redirect_uri"), redirectUri),
        encodedPair(QStringLiteral("grant_type"), QStringLiteral("authorization_code")),
        encodedPair(QStringLiteral("code_verifier"), verifier),
    }.join(u'&').toLatin1();

    // A client of its own, dropped with its connections however the exchange ends.
    const auto network = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request(tokenEndpoint());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/x-www-form-urlencoded"));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Over HTTP/2 requestSent never comes, and the connect limit would run on into the head.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    QNetworkReply* reply = network->post(request, form);

    // One limit per step, on the clock: connecting, the answer's head, its body.
    const std::unique_ptr<ClockTimer> limit(Clock::current().createTimer());
    ClockTimer* timer = limit.get();
    timer->setSingleShot(true);
    bool timedOut = false;
    QObject::connect(timer, &ClockTimer::timeout, reply, [reply, &timedOut] {
        timedOut = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::requestSent, timer, [timer] { timer->start(headLimit); });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, timer, [timer] { timer->start(bodyLimit); });
    timer->start(connectLimit);
    if (!reply->isFinished()) co_await qCoro(reply, &QNetworkReply::finished);
    timer->stop();

    if (timedOut) throw GoogleAuthFailure(unreachableText, QStringLiteral("token endpoint timed out"));
    // Also after the head: a body cut off is no answer of Google's.
    if (connectionLevel(reply->error())) {
        throw GoogleAuthFailure(unreachableText, QStringLiteral("token endpoint: ") + reply->errorString());
    }
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusAttribute.isValid()) throw GoogleAuthFailure(unreachableText, QStringLiteral("token endpoint: no answer"));
    const int status = statusAttribute.toInt();
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(reply->readAll());
    if (utf8.hasError()) throw std::runtime_error("the token endpoint's answer is not UTF-8");
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    const QJsonObject body = document.isObject() ? document.object() : QJsonObject();

    if (status != 200) {
        throw GoogleAuthFailure(refusalMessage(body.value(QLatin1String("error")).toString()),
                                QStringLiteral("token endpoint %1 %2").arg(status).arg(loggableError(errorValue(body))).trimmed());
    }
    const QString idToken = body.value(QLatin1String("id_token")).toString();
    if (idToken.isEmpty()) {
        throw GoogleAuthFailure(
            QStringLiteral("Google signed you in but issued no token. This build is misconfigured. Please report it."),
            QStringLiteral("token endpoint 200 without an ID token"));
    }
    co_return idToken;
}

QString randomToken(int bytes) {
    QByteArray data(qsizetype(std::max(0, bytes)), Qt::Uninitialized);
    for (char& byte : data) byte = char(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(data.toBase64(base64Url));
}

QString challengeFor(const QString& verifier) {
    return QString::fromLatin1(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256).toBase64(base64Url));
}

QUrl authorizationUrl(const QString& challenge, const QString& nonce, const QString& redirectUri, const QString& state) {
    const QStringList query{
        encodedPair(QStringLiteral("client_id"), Site::googleClientId()),
        encodedPair(QStringLiteral("redirect_uri"), redirectUri),
        encodedPair(QStringLiteral("response_type"), QStringLiteral("code")),
        encodedPair(QStringLiteral("scope"), QStringLiteral("openid email profile")),
        encodedPair(QStringLiteral("code_challenge"), challenge),
        encodedPair(QStringLiteral("code_challenge_method"), QStringLiteral("S256")),
        encodedPair(QStringLiteral("state"), state),
        encodedPair(QStringLiteral("nonce"), nonce),
        encodedPair(QStringLiteral("prompt"), QStringLiteral("select_account")),
    };
    // Parsed whole: setting the query on a QUrl would re-encode what is already encoded.
    return QUrl(Site::googleAuthorizationUrl() + u'?' + query.join(u'&'), QUrl::StrictMode);
}

LoopbackAnswer readRedirect(const QUrl& uri, const QString& expectedState) {
    const QString path = uri.path();
    if (!path.isEmpty() && path != u"/") return LoopbackIgnored{};
    const QUrlQuery query(uri);
    const std::optional<QString> code = parameter(query, QStringLiteral("code"));
    const std::optional<QString> error = parameter(query, QStringLiteral("error"));
    if (!code && !error) return LoopbackIgnored{};
    if (parameter(query, QStringLiteral("state")) != expectedState) return LoopbackIgnored{.stale = true};
    if (error && !error->isEmpty()) return LoopbackError{*error};
    if (!code || code->isEmpty()) return LoopbackIgnored{};
    return LoopbackCode{*code};
}

std::optional<QJsonObject> claimsOf(const QString& idToken) {
    const QStringList parts = idToken.split(u'.');
    if (parts.size() != 3) return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(parts[1].toLatin1(),
                                                        QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(*decoded);
    if (utf8.hasError()) return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isObject()) return std::nullopt;
    return document.object();
}

bool nonceMatches(const QString& idToken, const QString& nonce) {
    const std::optional<QJsonObject> claims = claimsOf(idToken);
    return claims && claims->value(QLatin1String("nonce")) == QJsonValue(nonce);
}

QString page(const QString& message, const QString& heading, bool ok) {
    const QString mark = ok ? QStringLiteral("<path d=\"M15 25l7 7 13-15\"/>")
                            : QStringLiteral("<path d=\"M25 14v14\"/><path d=\"M25 35v1\"/>");
    const QString tone = ok ? QStringLiteral("ok") : QStringLiteral("bad");
    return QStringLiteral(
               "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
               "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
               "<meta name=\"color-scheme\" content=\"light dark\"><meta name=\"referrer\" content=\"no-referrer\">"
               "<title>%1 | %2</title><style>"
               "body{margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center;"
               "font-family:system-ui,sans-serif;background:#f6f4ef;color:#1d1d1b}"
               ".card{max-width:420px;margin:24px;padding:32px;border-radius:16px;background:#fff;text-align:center}"
               "svg{width:50px;height:50px;fill:none;stroke-width:3;stroke-linecap:round}"
               ".ok{stroke:#2D3A1F}.bad{stroke:#8A4A12}"
               "@media (prefers-color-scheme: dark){body{background:#151513;color:#eeeae0}.card{background:#1f1f1c}"
               ".ok{stroke:#D2B667}.bad{stroke:#E2914A}}"
               "</style></head><body><div class=\"card\"><svg class=\"%5\" viewBox=\"0 0 50 50\"><circle cx=\"25\" cy=\"25\" r=\"22\"/>%4</svg>"
               "<h1>%1</h1><p>%3</p></div></body></html>\n")
        .arg(heading.toHtmlEscaped(), QStringLiteral("Orvane Cloud").toHtmlEscaped(), message.toHtmlEscaped(), mark, tone);
}

}  // namespace GoogleDesktopAuth
