#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

template <typename T>
class SharedCompletion;

// How long phones took from opening to their first picture, per region and apart for first
// opens and reconnects, and the wait the viewer expects from them. The samples persist in the
// local store ("open_times"); round trips noted for a region are kept in memory only.
class OpenTimes {
public:
    static constexpr int kept = 5;   // samples per region and kind
    static constexpr std::chrono::milliseconds longest{20000};
    static constexpr std::chrono::milliseconds lowestEstimate{1000};
    static constexpr std::chrono::milliseconds highestEstimate{6000};

    OpenTimes();
    ~OpenTimes();

    // The one of the process.
    static OpenTimes& shared();

    // Reads the stored samples, once: later calls wait for the same read. Never fails.
    QCoro::Task<> load();
    // One sample; none of 0 or less or longer than `longest`. Stored in the background.
    void record(const QString& region, std::chrono::microseconds duration, bool reconnect);
    // A round trip to the region, when greater than 0.
    void notePing(const QString& region, qint64 milliseconds);
    // The expected wait, or none without samples or a round trip to go by.
    std::optional<std::chrono::milliseconds> estimate(const QString& region, std::optional<qint64> fallbackRoundTripMs,
                                                      bool reconnect) const;

    // The process keeps one for all its viewers; tests start from no samples and no round trips,
    // and the next load reads the store again.
    void forgetForTests();

    // Round trip × 8 + 500 ms, clamped.
    static std::chrono::milliseconds fromRoundTrip(qint64 milliseconds);
    // The middle sample, or the rounded mean of the two middle ones; 0 for none.
    static qint64 median(QList<qint64> samples);

private:
    using Samples = QHash<QString, QList<qint64>>;
    std::optional<std::chrono::milliseconds> firstOpenEstimate(const QString& region,
                                                               std::optional<qint64> fallbackRoundTripMs) const;
    QCoro::Task<> read(std::shared_ptr<SharedCompletion<void>> done);
    void store() const;

    Samples first_;
    Samples again_;
    QHash<QString, qint64> pings_;
    std::shared_ptr<SharedCompletion<void>> loading_;
};
