#pragma once

#include "support/standin_fixture.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <utility>

namespace standin_test {

inline const QString demoEmail = QStringLiteral("demo@orvane.example");
inline const QString otherEmail = QStringLiteral("other@orvane.example");
inline const QString twoFactorEmail = QStringLiteral("twofactor@orvane.example");
inline const QString seedPassword = QStringLiteral("demo-password");

// One answer of the stand-in, read whole.
struct Answer {
    int status = 0;
    QByteArray body;
    QJsonObject json;
    QByteArray contentType;

    // A value by its dotted path, such as "device.state".
    QJsonValue at(const QString& path) const;
    QString errorCode() const { return at("error.code").toString(); }
};

// A file in a multipart/form-data request.
struct FilePart {
    QByteArray fileName;
    QByteArray contentType;
    QByteArray bytes;
};

struct Tokens {
    QString access;
    QString refresh;
};

// The decoded middle part of a JWT-shaped token; {} when it is not one.
QJsonObject tokenPayload(const QString& token);

// Sends raw bytes to the stand-in over a fresh connection and gives what came back before it
// answered in full or closed.
QByteArray rawExchange(const QUrl& base, const QByteArray& bytes);

// Opens a websocket at `target` by hand, runs `trigger`, and gives the code and reason of the
// close frame the stand-in sends; {0, ""} when none came. QWebSocket 6.4 itself reads some valid
// codes (1012 to 2999, such as 1013) as protocol errors, so the wire is checked directly.
std::pair<int, QString> closeFrameAfter(const QUrl& base, const QByteArray& target, const std::function<void()>& trigger);

// Service calls against the shared stand-in, over real loopback HTTP.
class ServiceTest : public test::StandinTest {
protected:
    Answer call(const QByteArray& method, const QString& target, const std::optional<QJsonObject>& body = std::nullopt,
                const QString& token = {}, const QByteArray& userAgent = "standin-test/1.0");
    Answer get(const QString& target, const QString& token = {}) { return call("GET", target, std::nullopt, token); }
    Answer post(const QString& target, const QJsonObject& body = {}, const QString& token = {}) {
        return call("POST", target, body, token);
    }
    // A multipart/form-data POST of text fields and at most one file, in the form field
    // `fileField`.
    Answer postForm(const QString& target, const QString& token, const QList<std::pair<QByteArray, QByteArray>>& fields,
                    const std::optional<FilePart>& file, const QByteArray& fileField);
    // Password sign-in of an account without a second factor; fails the test otherwise.
    Tokens signIn(const QString& email = demoEmail, const QByteArray& userAgent = "standin-test/1.0");

    QNetworkAccessManager network_;
};

}  // namespace standin_test
