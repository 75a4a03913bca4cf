#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>
#include <QWebSocket>

namespace standin_test {

// A realtime socket that keeps every text frame and how it was closed. The phones' periodic
// measurements are kept apart, so that tests of other events can count frames.
class RealtimeClient {
public:
    explicit RealtimeClient(const QUrl& url);

    bool waitOpen();
    bool waitClosed();
    bool waitForFrames(int count);
    void send(const QJsonObject& frame);

    QList<QJsonObject> frames;
    QList<QJsonObject> metrics;   // "device.metrics"
    bool closed = false;
    int closeCode = 0;
    QString closeReason;
    QWebSocket socket;
};

}  // namespace standin_test
