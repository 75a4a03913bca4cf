// The viewer's part in the road to a stream: what it does at the stream's steps and at what the
// attempt's link and session tell, and what the stream needs of it.
#include "viewer/viewer_screen.h"

#include "models/rozor_odive.h"
#include "state/app_state.h"
#include "state/catalogue_area.h"
#include "state/open_times.h"
#include "state/phones_area.h"
#include "state/preferences_area.h"
#include "state/stream_settings_area.h"
#include "stream/stream_stats.h"
#include "stream/stream_service.h"
#include "stream/webrtc_environment.h"
#include "util/clock.h"
#include "util/detach.h"
#include "viewer/clipboard_bridge.h"
#include "viewer/device_stage.h"

#include <QDebug>

void ViewerScreen::forgetGatewaysForTests() { PhoneStream::forgetGateways(); }

// ---- What the viewer does at the stream's steps

// Once for the viewer's life: the stream passes on only what its current attempt tells.
void ViewerScreen::subscribeStream() {
    // What the screen shows follows the stream's state; a held stream has no phone keyboard.
    connect(stream_, &PhoneStream::changed, this, [this] {
        if (!mounted_) return;
        if (stream_->state().held()) keyboardLink_->forgetIme();
        changed();
    });
    // A phone that had to be woken takes no open time.
    connect(stream_, &PhoneStream::waking, this, [this] { measureOpen_ = false; });
    connect(stream_, &PhoneStream::viewersLearnt, this, [this] { keyboardLink_->syncKeyboardInset(0); });
    connect(stream_, &PhoneStream::linkOpened, this, &ViewerScreen::onLinkOpened);
    connect(stream_, &PhoneStream::negotiated, this, &ViewerScreen::onNegotiated);
    connect(stream_, &PhoneStream::retrying, this, &ViewerScreen::onRetrying);

    connect(stream_, &PhoneStream::multiTouchChanged, this, [this](bool multi) { touch_.setMultiTouch(multi); });
    connect(stream_, &PhoneStream::imeChanged, keyboardLink_, &ViewerKeyboardLink::onIme);
    connect(stream_, &PhoneStream::keyboardSynced, keyboardLink_, &ViewerKeyboardLink::onKeyboardSyncOk);
    connect(stream_, &PhoneStream::unsupportedType, keyboardLink_, &ViewerKeyboardLink::onUnsupportedType);
    connect(stream_, &PhoneStream::clipboardRead, this, [this](const QString& text) {
        if (mounted_) keyboardLink_->clipboard().answer(text);
    });
    connect(stream_, &PhoneStream::clipboardFailed, this, [this](const QString& reason) { keyboardLink_->clipboard().refused(reason); });
    connect(stream_, &PhoneStream::cameraRequested, this, &ViewerScreen::onCameraRequest);
    connect(stream_, &PhoneStream::micRequested, this, &ViewerScreen::onMicRequest);
    connect(stream_, &PhoneStream::frames, this, &ViewerScreen::onFrames);
    connect(stream_, &PhoneStream::audioTrackReady, this, &ViewerScreen::onAudioReady);
    connect(stream_, &PhoneStream::videoTrackReady, this, &ViewerScreen::onVideoReady);

    connect(&stream_->stats(), &StreamStats::changed, this, &ViewerScreen::statsChanged);
    connect(&stream_->stats(), &StreamStats::eased, this, &ViewerScreen::showEased);
}

// Every attempt's link: the demo's pill gives way to the stream's.
void ViewerScreen::onLinkOpened() {
    if (demoPing_) demoPing_->stop();
    keyboardLink_->linkOpened();
}

void ViewerScreen::onNegotiated() {
    keyboardLink_->negotiated();
    if (stream_->link()) touch_.setMultiTouch(stream_->multiTouch());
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
        .phone = [this] { return phone(); },
        .startPhone = [this] {
            if (app_) app_->phones().start(deviceId_);
        },
        .webRtc = [this]() -> WebRtcEnvironment& { return app_->webRtc(); },
        .lowLatencyAudio = [this] { return app_->preferences().preferences().lowLatencyAudio(); },
        .lowestLatency = [this] { return app_->preferences().preferences().lowestLatency(); },
        .pictureShown = [this] { return pictureShown(); },
        .storedQuality = [this]() -> std::optional<StreamQualityChoice> {
            const RozorOdive* shown = phone();
            return shown ? shown->stream.quality : std::nullopt;
        },
        .autoQualityAllowed = [this] {
            if (!app_ || app_->streamSettings().streamQualityMode(deviceId_) != StreamQualityChoice::automatic) return false;
            const RozorOdive* shown = phone();
            return shown && !shown->sharedFrom && app_->phones().streamSettingsStored();
        },
        .setQuality = [this](StreamQualityChoice choice) { return app_->streamSettings().updateDeviceStream(deviceId_, choice); },
        .releaseQualityCeiling = [this] {
            if (app_) detach(quietly(app_->streamSettings().releaseQualityCeiling(deviceId_)), QStringLiteral("viewer[quality]"));
        },
        .latencySeen = [this](int ms) {
            if (const RozorOdive* shown = phone()) OpenTimes::shared().notePing(shown->region.code, ms);
        },
    };
}
