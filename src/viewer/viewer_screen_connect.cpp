// The viewer's part in the road to a stream: waking the phone, what it does at the attempt's
// steps (listening to its link and session), and what the stream needs of it.
#include "viewer/viewer_screen.h"

#include "models/device_filter.h"
#include "models/rozor_odive.h"
#include "state/app_state.h"
#include "state/catalogue_area.h"
#include "state/phones_area.h"
#include "state/preferences_area.h"
#include "stream/adaptive_quality.h"
#include "stream/gateway_connection.h"
#include "stream/stream_service.h"
#include "stream/webrtc_environment.h"
#include "stream/webrtc_session.h"
#include "util/clock.h"
#include "util/detach.h"
#include "util/shared_completion.h"
#include "viewer/clipboard_bridge.h"
#include "viewer/device_stage.h"

#include <QDebug>

namespace {

bool running(const RozorOdive& phone) { return DeviceFilter(DeviceFilter::running).matches(phone.status); }

}  // namespace

void ViewerScreen::forgetGatewaysForTests() { PhoneStream::forgetGateways(); }

// ---- Waking

QCoro::Task<bool> ViewerScreen::wake(AppState& app) {
    const RozorOdive* found = app.phones().deviceOrNull(deviceId_);
    if (!found) co_return false;
    if (running(*found)) co_return true;
    if (found->status == DeviceStatus::expired || (found->status == DeviceStatus::suspended && found->suspensionReason))
        co_return false;
    measureOpen_ = false;
    stream_->update([found](PhoneStream::State& s) {
        s.phase = PhoneStream::Phase::wake;
        s.loading = true;
        if (found->status == DeviceStatus::provisioning) s.note = notReadyNote(found);
    });
    const bool startIt = found->status == DeviceStatus::offline || found->status == DeviceStatus::suspended;
    changed();
    if (startIt) app.phones().start(deviceId_);

    auto done = std::make_shared<SharedCompletion<bool>>();
    waking_ = done;
    const QString id = deviceId_;
    QPointer<AppState> state(&app);
    const auto check = [done, state, id] {
        if (!state) return done->complete(false);
        const RozorOdive* now = state->phones().deviceOrNull(id);
        if (!now || now->status == DeviceStatus::expired) return done->complete(false);
        if (running(*now)) done->complete(true);
    };
    const QMetaObject::Connection listening = connect(&app, &AppState::changedIn, this, [check, id](const StateChange& change) {
        if (change.touches(StatePart::phones, id)) check();
    });
    ClockTimer* limit = timer(true);
    connect(limit, &ClockTimer::timeout, this, [done] { done->complete(false); });
    limit->start(wakeLimit);
    check();
    QPointer self(this);
    const bool awake = co_await done->future();
    if (self) {
        disconnect(listening);
        delete limit;
    }
    co_return awake;
}

// ---- What the viewer does at the attempt's steps

// Every attempt's link: the statistics start again, and the viewer listens to it.
void ViewerScreen::onLinkOpened() {
    if (demoPing_) demoPing_->stop();
    if (statsTick_) statsTick_->stop();
    if (!statsTick_) {
        statsTick_ = timer(false);
        connect(statsTick_, &ClockTimer::timeout, this, &ViewerScreen::statsTick);
    }
    statsTick_->start(statsPeriod);
    subscribeGateway();
    setKeyboardSync();
    insetAllowed_ = false;
    const RozorOdive* shown = phone();
    autoQuality_ = std::make_unique<AdaptiveQuality>(shown ? shown->stream.quality : std::nullopt);
    autoQualityOff_ = false;
    latencySamples_.clear();
    latencySource_ = ViewerStats::wsPing;
}

void ViewerScreen::onNegotiated() {
    // Every new link gets its first inset.
    insetAllowed_ = true;
    sentKeyboardInset_.reset();
    syncKeyboardInset(0);
    if (GatewayConnection* link = stream_->link()) touch_.setMultiTouch(link->multiTouch());
}

void ViewerScreen::subscribeGateway() {
    GatewayConnection* gateway = stream_->link();
    const auto attempt = [this](QMetaObject::Connection subscription) { stream_->addAttemptSubscription(subscription); };
    attempt(connect(gateway, &GatewayConnection::quality, this,
                           [this](std::chrono::microseconds roundTrip) { onGatewayPing(roundTrip); }));
    attempt(connect(gateway, &GatewayConnection::streamQuality, this, &ViewerScreen::onGatewayQuality));
    attempt(connect(gateway, &GatewayConnection::multiTouchChanges, this, [this](bool multi) { touch_.setMultiTouch(multi); }));
    attempt(connect(gateway, &GatewayConnection::callState, this, [this](PhoneCallState state) {
        if (session()) detach(session()->setInCall(state == PhoneCallState::active), QStringLiteral("viewer[webrtc]"));
    }));
    attempt(connect(gateway, &GatewayConnection::ime, this, &ViewerScreen::onIme));
    attempt(connect(gateway, &GatewayConnection::keyboardSync, this, [this](bool) { onKeyboardSyncOk(); }));
    attempt(connect(gateway, &GatewayConnection::unsupportedType, this, &ViewerScreen::onUnsupportedType));
    attempt(connect(gateway, &GatewayConnection::clipboard, this, [this](const QString& text) {
        if (mounted_) clipboard().answer(text);
    }));
    attempt(connect(gateway, &GatewayConnection::clipboardFailed, this, [this](const QString& reason) { clipboard().refused(reason); }));
    attempt(connect(gateway, &GatewayConnection::cameraRequests, this, &ViewerScreen::onCameraRequest));
    attempt(connect(gateway, &GatewayConnection::micRequests, this, &ViewerScreen::onMicRequest));
    stream_->addLinkSubscription(connect(gateway, &GatewayConnection::phoneBusy, this, [this] { onPhoneBusy(); }));
}

void ViewerScreen::subscribeSession() {
    WebRtcSession* rtc = stream_->session();
    const auto attempt = [this](QMetaObject::Connection subscription) { stream_->addSessionSubscription(subscription); };
    attempt(connect(rtc, &WebRtcSession::connectionState, this, &ViewerScreen::onPeerState));
    attempt(connect(rtc, &WebRtcSession::frames, this, &ViewerScreen::onFrames));
    attempt(connect(rtc, &WebRtcSession::audioTrackReady, this, &ViewerScreen::onAudioReady));
    attempt(connect(rtc, &WebRtcSession::videoTrackReady, this, &ViewerScreen::onVideoReady));
}

// ---- What the stream needs

PhoneStream::Needs ViewerScreen::streamNeeds() {
    return {
        // Without the state (gone before the viewer) there is nothing to connect with.
        .service = [this] { return app_ ? service_ : nullptr; },
        .beforeSession = [this] { return applyDefaultResolution(); },
        .probeUrl = [this] {
            const RozorOdive* found = phone();
            if (!found || !app_) return QString();
            for (const Region& region : app_->catalogue().regions()) {
                if (region.code != found->region.code) continue;
                return region.probeUrl.value_or(QString());
            }
            return QString();
        },
        .notReadyNote = [this] { return notReadyNote(phone()); },
        .wake = [this] { return wake(*app_); },
        .api = [this]() -> RozorOdiveApi& { return app_->api(); },
        .webRtc = [this]() -> WebRtcEnvironment& { return app_->webRtc(); },
        .lowLatencyAudio = [this] { return app_->preferences().preferences().lowLatencyAudio(); },
        .lowestLatency = [this] { return app_->preferences().preferences().lowestLatency(); },
        .pictureShown = [this] { return pictureShown(); },
    };
}
