#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

class Clock;
class QNetworkAccessManager;
class QNetworkReply;
class QUrl;

// Measures the HTTP round trip from this computer to one URL (a region's probe address).
// Probe URLs come from the service and may name any host, so the probe sends no credentials
// and follows no redirects: a GET with "accept: */*" and nothing else.
class LatencyProbe : public QObject {
    Q_OBJECT
public:
    struct Options {
        QNetworkAccessManager* client = nullptr;   // none: the probe makes and owns its own
        int samples = 5;
        std::chrono::milliseconds timeout{2000};   // for each of opening, answering and reading
    };

    explicit LatencyProbe(Options options, QObject* parent = nullptr);
    LatencyProbe() : LatencyProbe(Options{}) {}
    ~LatencyProbe() override;

    // The median round trip in milliseconds, at least 1; none when the warm-up request or
    // every timed one failed, or the URL is not an http(s) address with a host. Never fails.
    QCoro::Task<std::optional<int>> measure(QUrl url);

    // Later requests fail at once; the one in flight ends now, and an own client goes.
    void close();

    // Only http and https addresses with a host are ever requested.
    static bool canMeasure(const QUrl& url);
    // The middle of the sorted timings (the upper middle for an even count), in whole
    // milliseconds and at least 1; none for no timings.
    static std::optional<int> medianMs(QList<qint64> micros);

private:
    QCoro::Task<bool> request(QUrl url);

    QNetworkAccessManager* client_;
    bool ownsClient_;
    int samples_;
    std::chrono::milliseconds timeout_;
    Clock& clock_;
    QPointer<QNetworkReply> inFlight_;
    bool closed_ = false;
};
