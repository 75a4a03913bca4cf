/*
 * Measures a live stream and acts on the figures. A repeating tick and a single shot after the
 * peer connects both lead to read(), which awaits the stream's statistics, updates the latency
 * pill, reports to the gateway and hands the timing to adapt() for the automatic quality. Messages
 * from the gateway link arrive beside this path and share the pill and the smoother with it. Since
 * the stream may be retried or destroyed during an await, the coroutines compare the connect count
 * and check a guarded pointer before touching members again.
 */
#include "stream/stream_stats.h"

#include "api/api_exception.h"
#include "stream/adaptive_quality.h"
#include "stream/gateway_connection.h"
#include "stream/phone_stream.h"
#include "util/clock.h"
#include "util/detach.h"

#include <QPointer>
#include <QScopeGuard>

#include <algorithm>
#include <climits>

namespace {

const QString qualityArea = QStringLiteral("quality");

QString msTextOrNull(const std::optional<std::chrono::microseconds>& duration) {
    return duration ? QString::number(ViewerStats::wholeMs(*duration)) : QStringLiteral("null");
}

// Fits the value into the pill's int: a negative duration becomes 0, and anything above INT_MAX
// becomes INT_MAX.
int wholeMsOf(std::chrono::microseconds duration) {
    return int(std::clamp<qint64>(ViewerStats::wholeMs(duration), 0, INT_MAX));
}

}  // namespace

StreamStats::StreamStats(PhoneStream& stream) : stream_(stream) {
    connect(&stream, &PhoneStream::linkOpened, this, &StreamStats::start);
    connect(&stream, &PhoneStream::retrying, this, &StreamStats::reset);
}

StreamStats::~StreamStats() = default;

// ---- The tick

void StreamStats::start() {
    if (!tick_) {
        tick_ = stream_.clock().createTimer(this);
        connect(tick_, &ClockTimer::timeout, this, &StreamStats::tick);
    }
    tick_->stop();
    tick_->start(period);
    if (GatewayConnection* link = stream_.link()) {
        // The connections are handed to the stream as belonging to this attempt, because start()
        // runs for every link and would otherwise leave the old link's signals connected.
        stream_.addAttemptSubscription(connect(link, &GatewayConnection::quality, this, &StreamStats::onGatewayPing));
        stream_.addAttemptSubscription(connect(link, &GatewayConnection::streamQuality, this, &StreamStats::onGatewayQuality));
    }
    rearmAutoQuality();
    latencySamples_.clear();
    latencySource_ = ViewerStats::wsPing;
}

void StreamStats::reset() {
    if (tick_) tick_->stop();
    timing_.reset();
}

void StreamStats::stop() {
    // Both timers are created on first use, so either may still be null here.
    for (ClockTimer* timer : {tick_, afterConnect_}) {
        if (timer) timer->stop();
    }
}

void StreamStats::rearmAutoQuality() {
    const auto& stored = stream_.needs().storedQuality;
    // A new object drops the samples and best round trip gathered so far. Replacing it while
    // adapt() awaits a change is allowed, as adapt() no longer uses the old one by then.
    autoQuality_ = std::make_unique<AdaptiveQuality>(stored ? stored() : std::nullopt);
    autoQualityOff_ = false;
}

void StreamStats::peerConnected() {
    if (!afterConnect_) {
        afterConnect_ = stream_.clock().createTimer(this);
        afterConnect_->setSingleShot(true);
        connect(afterConnect_, &ClockTimer::timeout, this, [this] {
            if (!stream_.disposed()) tick();
        });
    }
    afterConnect_->start(afterConnect);
}

// A timer's slot: the reading runs on its own and nothing it throws may leave here.
void StreamStats::tick() { detach(read(), QStringLiteral("viewer[webrtc]")); }

QCoro::Task<> StreamStats::read() {
    if (!stream_.session() || stream_.disposed()) co_return;
    // One reading at a time: a tick that comes while the last reading is still out is skipped.
    if (readFor_ == stream_.connectCount()) co_return;
    const int asked = stream_.connectCount();
    // The mark holds the connect count rather than a flag, so a reading stuck on connect 3 does
    // not block the first reading of connect 4.
    readFor_ = asked;
    const QPointer self(this);
    const auto done = qScopeGuard([self, asked] {
        // Clears only its own mark: when the reading of connect 3 ends late and the mark already
        // says 4, the newer reading keeps it.
        if (self && self->readFor_ == asked) self->readFor_.reset();
    });
    // A retry may replace the session while this reading waits: the stream drops a reading of
    // another session than the one asked.
    const std::optional<PhoneStream::Reading> reading = co_await stream_.readStatistics();
    // The guarded pointer must be tested first, since stream_ is a member and may not be read once
    // this object is destroyed.
    if (!self || stream_.disposed() || !reading || stream_.connectCount() != asked) co_return;
    const StreamTiming& timing = reading->timing;

    // Compares with the previous reading, so it has to come before timing_ is overwritten. After
    // reset() there is no previous one, and a known path is logged again for the new attempt.
    if (timing.path() && (!timing_ || timing_->path() != timing.path()))
        PhoneStream::log(QStringLiteral("webrtc"), QStringLiteral("media path ") + *timing.path());
    logSyncSample(timing);
    const std::optional<QString>& rttSource = reading->rttSource;
    // Without a WebRTC source the name falls back to the gateway's pings, which is also what lets
    // onGatewayPing() set the pill again.
    const QString source = rttSource.value_or(ViewerStats::wsPing);
    if (source != latencySource_) {
        PhoneStream::log(QStringLiteral("latency"), QStringLiteral("pill now from ") + source);
        latencySource_ = source;
    }

    timing_ = timing;
    // The moves counted are spread over the two-second period: 60 moves give 30.0 per second.
    movesPerSecond_ = reading->sentMoves / double(period.count());
    // Without a round trip the pill keeps its last value instead of dropping to zero.
    if (timing.rtt()) setPill(smoothLatency(wholeMsOf(*timing.rtt())));
    emit changed();

    stream_.sendClientStats(
        ViewerStats::clientStats(stream_.clock().nowMs(), timing, rttSource, stream_.state().pill.ms, movesPerSecond_));
    // Detached so that a slow quality change does not keep this reading marked as out, which would
    // make the following ticks skip.
    detach(adapt(timing), QStringLiteral("viewer[quality]"));
}

// ---- Latency

int StreamStats::smoothLatency(int ms) {
    // The raw value is kept for display beside the smoothed one; the pill and the latencySeen
    // callback get the smoothed one.
    rawRttMs_ = ms;
    const int result = latencySamples_.add(stream_.clock().nowMs(), ms);
    if (const auto& seen = stream_.needs().latencySeen) seen(result);
    return result;
}

void StreamStats::setPill(int ms) {
    stream_.update([ms](PhoneStream::State& s) { s.pill = {ms, ConnectionQuality::ofLatency(ms)}; });
}

// The gateway socket's own pings stand in only while WebRTC gives no round trip.
void StreamStats::onGatewayPing(std::chrono::microseconds roundTrip) {
    if (stream_.disposed() || (timing_ && timing_->rtt()) || latencySource_ != ViewerStats::wsPing) return;
    setPill(smoothLatency(wholeMsOf(roundTrip)));
    emit changed();
}

void StreamStats::logSyncSample(const StreamTiming& timing) {
    const auto line = ViewerStats::syncLine(timing);
    if (!line) return;
    const qint64 now = stream_.clock().nowMs();
    // The gap is measured from the last line written, so a sample 29,999 ms later is dropped and
    // one at 30,000 ms is logged. A retry does not clear the time.
    if (lastSyncLogMs_ && now - *lastSyncLogMs_ < std::chrono::milliseconds(syncLogGap).count()) return;
    lastSyncLogMs_ = now;
    PhoneStream::log(QStringLiteral("audio"), *line);
}

// ---- Quality

void StreamStats::onGatewayQuality(StreamQualityChoice choice, const QString& reason) {
    if (stream_.disposed()) return;
    const std::optional<StreamQualityChoice> previous = gatewayQuality_;
    PhoneStream::log(qualityArea, QStringLiteral("gateway -> ") + choice.wireName() + QStringLiteral(" (") + reason + u')');
    gatewayQuality_ = choice;
    emit changed();
    // Best effort: a ceiling that stays is lifted by the next announcement's reconnect.
    if (!previous) {
        // Runs for the first announcement only, because gatewayQuality_ is not cleared by a retry.
        if (const auto& release = stream_.needs().releaseQualityCeiling) release();
    }
    // The first announcement is compared with high, as nothing came before it. Both tests must
    // hold: a lower quality announced for some other reason gives no notice.
    if (ViewerStats::lower(choice, previous.value_or(StreamQualityChoice::high)) && ViewerStats::easedForConnection(reason))
        emit eased(choice);
}

QCoro::Task<> StreamStats::adapt(StreamTiming timing) {
    const PhoneStream::Needs& needs = stream_.needs();
    if (!autoQuality_ || autoQualityOff_) co_return;
    if (stream_.gatewayPicksQuality()) co_return;
    // These exits come before the sample is added, so nothing measured while automatic quality is
    // disallowed counts towards a later choice.
    if (!needs.autoQualityAllowed || !needs.autoQualityAllowed() || !needs.setQuality) co_return;

    const LinkSample sample{stream_.clock().now(), timing.rtt(), timing.lost()};
    const std::optional<StreamQualityChoice> choice = autoQuality_->add(sample);
    if (!choice) co_return;
    const StreamQualityChoice stored = (needs.storedQuality ? needs.storedQuality() : std::nullopt).value_or(StreamQualityChoice::high);
    // "Automatic" is no step that can be compared, so it counts as high, as does a missing stored
    // choice. With automatic stored, any choice below high therefore counts as lowered.
    const StreamQualityChoice current = stored == StreamQualityChoice::automatic ? StreamQualityChoice(StreamQualityChoice::high) : stored;
    const bool lowered = ViewerStats::lower(*choice, current);
    PhoneStream::log(qualityArea, QStringLiteral("automatic -> ") + choice->wireName() + QStringLiteral(" (rtt ") +
                                      msTextOrNull(timing.rtt()) + QStringLiteral(" ms, floor ") +
                                      msTextOrNull(autoQuality_->bestRtt()) + QStringLiteral(" ms, ") +
                                      QString::number(timing.lost()) + QStringLiteral(" lost)"));

    const QPointer self(this);
    // A refusal switches off the automatic quality of the connect that asked, not a later one.
    const int asking = stream_.connectCount();
    try {
        co_await needs.setQuality(*choice);
    } catch (const ApiException& refused) {
        PhoneStream::log(qualityArea, QStringLiteral("refused (") + refused.code() + QStringLiteral("), automatic off"));
        if (self && self->stream_.connectCount() == asking) self->autoQualityOff_ = true;
        co_return;
    }
    if (!self || self->stream_.disposed()) co_return;
    // Told only after the change went through, and not for a raise.
    if (lowered) emit self->eased(*choice);
}
