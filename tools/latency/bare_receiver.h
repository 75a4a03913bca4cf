#pragma once

#include "phone_stamp.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <mutex>

typedef struct _GstElement GstElement;
class ApiStreamSession;
class GatewayConnection;
class QNetworkAccessManager;
class QUrl;
class XPicture;

// The yardstick: a webrtcbin receiver with the session's latency and sink settings and no
// application code on the picture's path. Each picture's stamp is read on the streaming
// thread, straight from the appsink's buffer; or, given an X window, each picture is scaled
// to the window's size and put into it there, to be read back from the X server.
class BareReceiver : public QObject {
    Q_OBJECT
public:
    explicit BareReceiver(XPicture* shown = nullptr);
    ~BareReceiver() override;

    QString offer();   // blocks briefly: the offer with its candidates
    void answer(const QString& sdp);
    void remoteCandidate(const QJsonObject& payload);
    QList<double> latencies();   // milliseconds, taken and cleared
    // Milliseconds each picture spent in the sample handler (taken from the sink, put into the
    // window when shown), taken and cleared: the yardstick's own cost of showing.
    QList<double> showCosts();

    void record(double ms);
    void recordShowCost(double ms);
    XPicture* shown() const { return shown_; }

signals:
    void localCandidate(const QJsonObject& payload);

private:
    XPicture* shown_ = nullptr;
    GstElement* pipeline_ = nullptr;
    GstElement* webrtc_ = nullptr;
    std::mutex mutex_;
    QList<double> latencies_;
    QList<double> showCosts_;
};

// Runs the event loop in short turns until `done` holds or `limitMs` passed; whether it holds.
template <typename Done>
bool turnUntil(Done done, int limitMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < limitMs) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

// Milliseconds from the stamp to now on the shared monotonic clock; negative when unreadable.
double sinceStamp(quint32 stamp);

// Dials `stream` on `connection` and negotiates it with `receiver`, which offers as the viewer
// does; false when no answer came.
bool connectBare(const ApiStreamSession& stream, GatewayConnection& connection, BareReceiver& receiver);

// A stream session of the test phone ("Work phone") for demo@orvane.example at the service at
// `base`; one without a ticket when refused.
ApiStreamSession openDemoSession(QNetworkAccessManager& network, const QUrl& base);
