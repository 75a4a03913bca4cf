/*
 * Keeps a short history of open durations per region, in one table for first opens and one for
 * reconnects, and turns it into an expected wait. A recorded duration joins its table, then both
 * tables are written out by a detached coroutine; a load puts the stored samples back in front of
 * those in memory. An estimate prefers the median of samples, then for a reconnect a share of the
 * first-open estimate, and falls back on a round trip. Before a load has finished it rests on this
 * run's samples alone.
 */
#include "state/open_times.h"

#include "storage/local_store.h"
#include "util/detach.h"
#include "util/shared_completion.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace {

// The two top-level keys of the stored document; renaming one would orphan the samples already
// saved under it.
const QString firstKey = QStringLiteral("first");
const QString againKey = QStringLiteral("again");

qint64 clampEstimate(qint64 milliseconds) {
    return std::clamp<qint64>(milliseconds, OpenTimes::lowestEstimate.count(), OpenTimes::highestEstimate.count());
}

// Drops from the front, where the oldest samples are: with 5 kept, a list of 7 loses its first 2.
void keepLast(QList<qint64>& samples) {
    if (samples.size() > OpenTimes::kept) samples.remove(0, samples.size() - OpenTimes::kept);
}

QJsonObject samplesJson(const QHash<QString, QList<qint64>>& samples) {
    QJsonObject object;
    for (auto it = samples.begin(); it != samples.end(); ++it) {
        QJsonArray list;
        for (const qint64 sample : it.value()) list.append(sample);
        object.insert(it.key(), list);
    }
    return object;
}

// Stored samples go before this run's: they are older.
void mergeStored(const QJsonValue& stored, QHash<QString, QList<qint64>>& into) {
    // A missing key gives an undefined value, so a document without this table simply adds
    // nothing.
    if (!stored.isObject()) return;
    const QJsonObject regions = stored.toObject();
    for (auto it = regions.begin(); it != regions.end(); ++it) {
        if (!it.value().isArray()) continue;
        QList<qint64> samples;
        for (const QJsonValue& value : it.value().toArray()) {
            const double number = value.toDouble(-1);
            if (!value.isDouble() || number <= 0 || number != std::trunc(number)) continue;
            // Clamped before converting: a stored number may lie beyond any integer; the
            // estimate clamps it anyway.
            samples.append(static_cast<qint64>(std::min(number, 9.0e18)));
        }
        // This run's samples go last and so survive the trim: 4 stored and 3 new leave the last 2
        // stored ones and all 3 new.
        samples += into.value(it.key());
        keepLast(samples);
        into.insert(it.key(), samples);
    }
}

// Takes the text by value: the coroutine outlives the call that started it and must own what it
// writes.
QCoro::Task<> writeQuietly(QString text) {
    try {
        co_await LocalStore::write(LocalStore::openTimes, std::move(text));
    } catch (...) {
        // A lost sample only makes the next estimate rougher.
    }
}

}  // namespace

OpenTimes::OpenTimes() = default;
OpenTimes::~OpenTimes() = default;

OpenTimes& OpenTimes::shared() {
    static OpenTimes times;
    return times;
}

QCoro::Task<> OpenTimes::load() {
    if (!loading_) {
        loading_ = std::make_shared<SharedCompletion<void>>();
        // The read holds its own reference to the completion, so it can still release those who
        // wait after forgetForTests has reset loading_.
        detach(read(loading_), QStringLiteral("open times"));
    }
    QFuture<void> loaded = loading_->future();
    co_await loaded;
}

QCoro::Task<> OpenTimes::read(std::shared_ptr<SharedCompletion<void>> done) {
    try {
        if (const std::optional<QJsonObject> stored = co_await LocalStore::readObject(LocalStore::openTimes)) {
            mergeStored(stored->value(firstKey), first_);
            mergeStored(stored->value(againKey), again_);
        }
    } catch (...) {
        // What is in memory stays as it is.
    }
    // Reached after a failed read too, so nobody waits for ever and load does not throw for it.
    done->complete();
}

void OpenTimes::record(const QString& region, std::chrono::microseconds duration, bool reconnect) {
    if (duration <= std::chrono::microseconds::zero() || duration > longest) return;
    QList<qint64>& samples = (reconnect ? again_ : first_)[region];
    samples.append(std::chrono::duration_cast<std::chrono::milliseconds>(duration).count());
    keepLast(samples);
    store();
}

void OpenTimes::store() const {
    const QJsonObject document{{firstKey, samplesJson(first_)}, {againKey, samplesJson(again_)}};
    detach(writeQuietly(QString::fromUtf8(QJsonDocument(document).toJson(QJsonDocument::Compact))),
           QStringLiteral("open times"));
}

void OpenTimes::forgetForTests() {
    first_.clear();
    again_.clear();
    pings_.clear();
    loading_.reset();
}

void OpenTimes::notePing(const QString& region, qint64 milliseconds) {
    if (milliseconds > 0) pings_.insert(region, milliseconds);
}

std::optional<std::chrono::milliseconds> OpenTimes::estimate(const QString& region, std::optional<qint64> fallbackRoundTripMs,
                                                             bool reconnect) const {
    if (!reconnect) return firstOpenEstimate(region, fallbackRoundTripMs);
    if (const QList<qint64> samples = again_.value(region); !samples.isEmpty()) {
        return std::chrono::milliseconds(clampEstimate(median(samples)));
    }
    const auto first = firstOpenEstimate(region, fallbackRoundTripMs);
    if (!first) return std::nullopt;
    // No reconnect sampled yet: 70 % of the first-open estimate, clamped again since it can fall
    // too low. 5000 gives 3500, while 1000 gives 700 and so 1000.
    return std::chrono::milliseconds(clampEstimate(std::llround(0.7 * static_cast<double>(first->count()))));
}

std::optional<std::chrono::milliseconds> OpenTimes::firstOpenEstimate(const QString& region,
                                                                      std::optional<qint64> fallbackRoundTripMs) const {
    if (const QList<qint64> samples = first_.value(region); !samples.isEmpty()) {
        return std::chrono::milliseconds(clampEstimate(median(samples)));
    }
    // A noted round trip outranks the caller's fallback. 0 can stand for none because notePing
    // takes only values above it.
    const qint64 roundTrip = pings_.value(region, fallbackRoundTripMs.value_or(0));
    if (roundTrip > 0) return fromRoundTrip(roundTrip);
    return std::nullopt;
}

std::chrono::milliseconds OpenTimes::fromRoundTrip(qint64 milliseconds) {
    // Clamped before multiplying: any round trip may be noted.
    const qint64 bounded = std::clamp<qint64>(milliseconds, 0, highestEstimate.count());
    // A round trip of 100 ms gives 1300; 40 ms gives 820, raised to 1000.
    return std::chrono::milliseconds(clampEstimate(bounded * 8 + 500));
}

// Sorts its own copy: the caller's list must stay oldest first for keepLast.
qint64 OpenTimes::median(QList<qint64> samples) {
    if (samples.isEmpty()) return 0;
    std::sort(samples.begin(), samples.end());
    const qsizetype middle = samples.size() / 2;
    if (samples.size() % 2 == 1) return samples[middle];
    return std::llround((static_cast<double>(samples[middle - 1]) + static_cast<double>(samples[middle])) / 2.0);
}
