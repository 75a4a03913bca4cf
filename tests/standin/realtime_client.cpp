#include "realtime_client.h"

#include "support/run_task.h"

#include <QJsonDocument>

namespace standin_test {

RealtimeClient::RealtimeClient(const QUrl& url) {
    QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket,
                     [this](const QString& text) {
                         const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
                         (frame.value("type") == "device.metrics" ? metrics : frames).append(frame);
                     });
    QObject::connect(&socket, &QWebSocket::disconnected, &socket, [this] {
        closed = true;
        closeCode = socket.closeCode();
        closeReason = socket.closeReason();
    });
    socket.open(url);
}

bool RealtimeClient::waitOpen() {
    return test::waitUntil([this] { return socket.state() == QAbstractSocket::ConnectedState || closed; }) && !closed;
}

bool RealtimeClient::waitClosed() { return test::waitUntil([this] { return closed; }); }

bool RealtimeClient::waitForFrames(int count) {
    return test::waitUntil([this, count] { return frames.size() >= count || closed; }) && frames.size() >= count;
}

void RealtimeClient::send(const QJsonObject& frame) {
    socket.sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
}

}  // namespace standin_test
