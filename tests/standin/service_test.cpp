#include "service_test.h"

#include "support/run_task.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace standin_test {

QJsonValue Answer::at(const QString& path) const {
    QJsonValue value = json;
    for (const QString& key : path.split(u'.')) value = value.toObject().value(key);
    return value;
}

QJsonObject tokenPayload(const QString& token) {
    const QStringList parts = token.split(u'.');
    if (parts.size() != 3) return {};
    const auto decoded = QByteArray::fromBase64Encoding(parts[1].toLatin1(), QByteArray::Base64UrlEncoding |
                                                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return {};
    return QJsonDocument::fromJson(*decoded).object();
}

QByteArray rawExchange(const QUrl& base, const QByteArray& bytes) {
    QTcpSocket socket;
    socket.connectToHost(base.host(), static_cast<quint16>(base.port()));
    if (!socket.waitForConnected(5000)) return {};
    socket.write(bytes);
    QByteArray received;
    test::waitUntil([&] {
        received += socket.readAll();
        const qsizetype headerEnd = received.indexOf("\r\n\r\n");
        if (headerEnd >= 0) {
            // These carry no body, so no length either.
            if (received.startsWith("HTTP/1.1 204") || received.startsWith("HTTP/1.1 304")) return true;
            const qsizetype at = received.toLower().indexOf("content-length:");
            if (at >= 0 && at < headerEnd) {
                const qsizetype lineEnd = received.indexOf("\r\n", at);
                const qsizetype length = received.mid(at + 15, lineEnd - at - 15).trimmed().toLongLong();
                if (received.size() >= headerEnd + 4 + length) return true;
            }
        }
        return socket.state() != QAbstractSocket::ConnectedState;
    });
    return received;
}

std::pair<int, QString> closeFrameAfter(const QUrl& base, const QByteArray& target,
                                        const std::function<void()>& trigger) {
    QTcpSocket socket;
    socket.connectToHost(base.host(), static_cast<quint16>(base.port()));
    if (!socket.waitForConnected(5000)) return {0, {}};
    socket.write("GET " + target + " HTTP/1.1\r\nHost: " + base.authority().toLatin1() +
                 "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                 "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    QByteArray received;
    qsizetype headerEnd = -1;
    test::waitUntil([&] {
        received += socket.readAll();
        headerEnd = received.indexOf("\r\n\r\n");
        return headerEnd >= 0 || socket.state() != QAbstractSocket::ConnectedState;
    });
    if (headerEnd < 0 || !received.startsWith("HTTP/1.1 101")) return {0, {}};
    received.remove(0, headerEnd + 4);
    trigger();
    // A close frame from the server: 0x88, an unmasked length under 126, the code, the reason.
    test::waitUntil([&] {
        received += socket.readAll();
        return (received.size() >= 2 && received.size() >= 2 + (received[1] & 0x7f)) ||
               socket.state() != QAbstractSocket::ConnectedState;
    });
    if (received.size() < 4 || static_cast<quint8>(received[0]) != 0x88) return {0, {}};
    const int length = received[1] & 0x7f;
    const int code = (static_cast<quint8>(received[2]) << 8) | static_cast<quint8>(received[3]);
    return {code, QString::fromUtf8(received.mid(4, length - 2))};
}

Answer ServiceTest::call(const QByteArray& method, const QString& target, const std::optional<QJsonObject>& body,
                         const QString& token, const QByteArray& userAgent) {
    QNetworkRequest request(standin().url().resolved(QUrl(target)));
    request.setRawHeader("user-agent", userAgent);
    if (!token.isEmpty()) request.setRawHeader("authorization", "Bearer " + token.toLatin1());
    QByteArray data;
    if (body) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json; charset=utf-8"));
        data = QJsonDocument(*body).toJson(QJsonDocument::Compact);
    }
    std::unique_ptr<QNetworkReply> reply(network_.sendCustomRequest(request, method, data));
    EXPECT_TRUE(test::waitUntil([&] { return reply->isFinished(); }));
    Answer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = reply->readAll();
    answer.json = QJsonDocument::fromJson(answer.body).object();
    answer.contentType = reply->rawHeader("content-type");
    return answer;
}

Answer ServiceTest::postForm(const QString& target, const QString& token, const QList<std::pair<QByteArray, QByteArray>>& fields,
                             const std::optional<FilePart>& file, const QByteArray& fileField) {
    const QByteArray boundary = "----standin-test";
    QByteArray body;
    for (const auto& [name, value] : fields)
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
    if (file) {
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + fileField + "\"; filename=\"" + file->fileName +
                "\"\r\nContent-Type: " + file->contentType + "\r\n\r\n" + file->bytes + "\r\n";
    }
    body += "--" + boundary + "--\r\n";
    QNetworkRequest request(standin().url().resolved(QUrl(target)));
    request.setRawHeader("authorization", "Bearer " + token.toLatin1());
    request.setRawHeader("content-type", "multipart/form-data; boundary=" + boundary);
    std::unique_ptr<QNetworkReply> reply(network_.post(request, body));
    EXPECT_TRUE(test::waitUntil([&] { return reply->isFinished(); }, std::chrono::seconds(20)));
    Answer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = reply->readAll();
    answer.json = QJsonDocument::fromJson(answer.body).object();
    return answer;
}

Tokens ServiceTest::signIn(const QString& email, const QByteArray& userAgent) {
    const Answer answer =
        call("POST", "/v1/auth/login", QJsonObject{{"email", email}, {"password", seedPassword}}, {}, userAgent);
    EXPECT_EQ(answer.status, 200) << answer.body.toStdString();
    return Tokens{answer.json.value("access_token").toString(), answer.json.value("refresh_token").toString()};
}

}  // namespace standin_test
