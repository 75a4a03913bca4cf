#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <mutex>

typedef struct _GstElement GstElement;

// The yardstick: a webrtcbin receiver with the session's latency and sink settings and no
// application code on the picture's path. Each picture's stamp is read on the streaming
// thread, straight from the appsink's buffer.
class BareReceiver : public QObject {
    Q_OBJECT
public:
    BareReceiver();
    ~BareReceiver() override;

    QString offer();   // blocks briefly: the offer with its candidates
    void answer(const QString& sdp);
    void remoteCandidate(const QJsonObject& payload);
    QList<double> latencies();   // milliseconds, taken and cleared

    void record(double ms);

signals:
    void localCandidate(const QJsonObject& payload);

private:
    GstElement* pipeline_ = nullptr;
    GstElement* webrtc_ = nullptr;
    std::mutex mutex_;
    QList<double> latencies_;
};

// The stamp the test phone draws: 32 blocks of 16 pixels from (16, 16), most significant bit
// first; `luma(x, y)` reads one pixel's brightness.
template <typename Luma>
quint32 readStamp(Luma luma) {
    quint32 stamp = 0;
    for (int bit = 0; bit < 32; ++bit) stamp = (stamp << 1) | (luma(16 + bit * 16 + 8, 24) > 128 ? 1u : 0u);
    return stamp;
}

// Milliseconds from the stamp to now on the shared monotonic clock; negative when unreadable.
double sinceStamp(quint32 stamp);
