// The viewer measuring its stream: the statistics tick, the latency pill and its class, the
// client's report to the gateway, the automatic quality and the quality the gateway announces;
// the statistics box and the stream label drawn from them.
#include "viewer/viewer_screen.h"

#include "api/api_exception.h"
#include "models/rozor_odive.h"
#include "state/app_state.h"
#include "state/open_times.h"
#include "state/phones_area.h"
#include "state/preferences_area.h"
#include "state/stream_settings_area.h"
#include "stream/adaptive_quality.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "util/clock.h"
#include "util/detach.h"
#include "viewer/control_handles.h"
#include "viewer/control_tray.h"
#include "viewer/stats_box.h"
#include "viewer/viewer_side_panel.h"
#include "widgets/toast.h"

#include <QScopeGuard>

#include <algorithm>
#include <climits>

namespace {

const QString qualityArea = QStringLiteral("quality");
constexpr int statsInset = 18;   // from the view's left and top

QString msTextOrNull(const std::optional<std::chrono::microseconds>& duration) {
    return duration ? QString::number(ViewerStats::wholeMs(*duration)) : QStringLiteral("null");
}

}  // namespace

StatsBox* ViewerScreen::statsBox() const { return statsBox_; }

// ---- The tick

// A timer's slot: the reading runs on its own and nothing it throws may leave here.
void ViewerScreen::statsTick() { detach(readTiming(), QStringLiteral("viewer[webrtc]")); }

QCoro::Task<> ViewerScreen::readTiming() {
    if (!session() || !mounted_) co_return;
    // One reading at a time: a tick that comes while the last reading is still out is skipped.
    if (timingReadFor_ == stream_->connectCount()) co_return;
    const int asked = stream_->connectCount();
    timingReadFor_ = asked;
    const QPointer self(this);
    const auto done = qScopeGuard([self, asked] {
        if (self && self->timingReadFor_ == asked) self->timingReadFor_.reset();
    });
    // A retry may replace the session while this reading waits: the stream drops a reading of
    // another session than the one asked.
    const std::optional<PhoneStream::Reading> reading = co_await stream_->readStatistics();
    if (!self || !mounted_ || !reading || stream_->connectCount() != asked) co_return;
    const StreamTiming& timing = reading->timing;

    if (timing.path() && (!timing_ || timing_->path() != timing.path()))
        log(QStringLiteral("webrtc"), QStringLiteral("media path ") + *timing.path());
    logSyncSample(timing);
    const std::optional<QString>& rttSource = reading->rttSource;
    const QString source = rttSource.value_or(ViewerStats::wsPing);
    if (source != latencySource_) {
        log(QStringLiteral("latency"), QStringLiteral("pill now from ") + source);
        latencySource_ = source;
    }

    timing_ = timing;
    movesPerSecond_ = reading->sentMoves / double(statsPeriod.count());
    if (timing.rtt()) setPill(smoothLatency(int(std::clamp<qint64>(ViewerStats::wholeMs(*timing.rtt()), 0, INT_MAX))));
    statsChanged();

    stream_->sendClientStats(ViewerStats::clientStats(stream_->clock().nowMs(), timing, rttSource, conn().pill.ms, movesPerSecond_));
    detach(adapt(timing), QStringLiteral("viewer[quality]"));
}

// ---- Latency

int ViewerScreen::smoothLatency(int ms) {
    rawRttMs_ = ms;
    const int result = latencySamples_.add(stream_->clock().nowMs(), ms);
    if (const RozorOdive* shown = phone()) OpenTimes::shared().notePing(shown->region.code, result);
    return result;
}

void ViewerScreen::setPill(int ms) {
    stream_->update([ms](PhoneStream::State& s) { s.pill = {ms, ConnectionQuality::ofLatency(ms)}; });
}

// The gateway socket's own pings stand in only while WebRTC gives no round trip.
void ViewerScreen::onGatewayPing(std::chrono::microseconds roundTrip) {
    if (!mounted_ || (timing_ && timing_->rtt()) || latencySource_ != ViewerStats::wsPing) return;
    setPill(smoothLatency(int(std::clamp<qint64>(ViewerStats::wholeMs(roundTrip), 0, INT_MAX))));
    statsChanged();
}

void ViewerScreen::logSyncSample(const StreamTiming& timing) {
    const auto line = ViewerStats::syncLine(timing);
    if (!line) return;
    const qint64 now = stream_->clock().nowMs();
    if (lastSyncLogMs_ && now - *lastSyncLogMs_ < std::chrono::milliseconds(syncLogGap).count()) return;
    lastSyncLogMs_ = now;
    log(QStringLiteral("audio"), *line);
}

// ---- Quality

void ViewerScreen::onGatewayQuality(StreamQualityChoice choice, const QString& reason) {
    if (!mounted_) return;
    const std::optional<StreamQualityChoice> previous = gatewayQuality_;
    log(qualityArea, QStringLiteral("gateway -> ") + choice.wireName() + QStringLiteral(" (") + reason + u')');
    gatewayQuality_ = choice;
    statsChanged();
    // Best effort: a ceiling that stays is lifted by the next announcement's reconnect.
    if (!previous && app_) detach(quietly(app_->streamSettings().releaseQualityCeiling(deviceId_)), QStringLiteral("viewer[quality]"));
    if (ViewerStats::lower(choice, previous.value_or(StreamQualityChoice::high)) && ViewerStats::easedForConnection(reason))
        showEased(choice);
}

void ViewerScreen::showEased(StreamQualityChoice choice) {
    Toast::Options options;
    options.icon = &AppIcons::wifi;
    options.accent = ColorRef(&AppColors::warning);
    showToast(ViewerStats::easedText(choice), options);
}

QCoro::Task<> ViewerScreen::adapt(StreamTiming timing) {
    if (!app_ || !autoQuality_ || autoQualityOff_) co_return;
    if (stream_->gatewayPicksQuality()) co_return;
    if (app_->streamSettings().streamQualityMode(deviceId_) != StreamQualityChoice::automatic) co_return;
    const RozorOdive* shown = phone();
    if (!shown || shown->sharedFrom || !app_->phones().streamSettingsStored()) co_return;

    const LinkSample sample{stream_->clock().now(), timing.rtt(), timing.lost()};
    const std::optional<StreamQualityChoice> choice = autoQuality_->add(sample);
    if (!choice) co_return;
    const StreamQualityChoice stored = shown->stream.quality.value_or(StreamQualityChoice::high);
    const StreamQualityChoice current = stored == StreamQualityChoice::automatic ? StreamQualityChoice(StreamQualityChoice::high) : stored;
    const bool eased = ViewerStats::lower(*choice, current);
    log(qualityArea, QStringLiteral("automatic -> ") + choice->wireName() + QStringLiteral(" (rtt ") + msTextOrNull(timing.rtt()) +
                         QStringLiteral(" ms, floor ") + msTextOrNull(autoQuality_->bestRtt()) + QStringLiteral(" ms, ") +
                         QString::number(timing.lost()) + QStringLiteral(" lost)"));

    const QPointer self(this);
    const QPointer<AppState> app = app_;
    // A refusal switches off the automatic quality of the connect that asked, not a later one.
    const int asking = stream_->connectCount();
    try {
        co_await app->streamSettings().updateDeviceStream(deviceId_, *choice);
    } catch (const ApiException& refused) {
        log(qualityArea, QStringLiteral("refused (") + refused.code() + QStringLiteral("), automatic off"));
        if (self && self->stream_->connectCount() == asking) self->autoQualityOff_ = true;
        co_return;
    }
    if (!self || !self->mounted_) co_return;
    if (eased) showEased(*choice);
}

// ---- What the figures show

QStringList ViewerScreen::statsLines() const {
    StatsLineInputs in;
    in.loading = conn().loading;
    in.timing = timing_ ? &*timing_ : nullptr;
    in.pillMs = conn().pill.ms;
    in.rawRttMs = rawRttMs_;
    in.inputOpen = stream_->inputOpen();
    in.staleMoves = stream_->droppedMoves();
    in.multiTouch = stream_->multiTouch();
    if (app_) {
        const auto found = app_->phones().frameDiagnoses().constFind(deviceId_);
        if (found != app_->phones().frameDiagnoses().constEnd())
            in.diagnosis = found->withDecoded(timing_ ? timing_->fps() : std::nullopt);
    }
    in.movesPerSecond = movesPerSecond_;
    in.videoShown = videoShown_;
    return ViewerStats::lines(in);
}

QString ViewerScreen::streamLabel(const RozorOdive& shown) const {
    return ViewerStats::streamLabel(shown.deviceCode, stream_->pictureSize(), timing_ ? timing_->fps() : std::nullopt);
}

void ViewerScreen::statsChanged() {
    rebuildStats();
    // The handles and the tray show the figures too; each repaints only itself.
    tray_->showFigures();
    emit stateChanged();
}

// Layer 5 of the viewer: over the picture at its top left, while the preference asks for it
// and the tray is closed.
void ViewerScreen::rebuildStats() {
    // A phone window has no tray: its statistics stay while the tray is merely armed there.
    const bool trayShown = trayOpen() && chrome_ != ViewerChrome::window;
    const bool wanted = started_ && app_ && app_->preferences().preferences().showStats && !trayShown;
    if (!wanted) {
        if (statsBox_) statsBox_->hide();
        return;
    }
    const bool made = !statsBox_;
    if (made) statsBox_ = new StatsBox(this);
    statsBox_->setLines(statsLines(), conn().pill.quality);
    statsBox_->move(statsInset, statsInset);
    statsBox_->show();
    // A new box takes its place in the layers; the figures alone never restack them.
    if (made) placeChrome();
}
