// What the viewer does when the phone's picture and sound arrive: the end of loading, the open
// time, the loader's fade, the picture's shape (a new one is kept for the phone's card), and
// the check that the user will hear the phone; and the stream size set before a new session.
#include "viewer/viewer_screen.h"

#include "models/rozor_odive.h"
#include "phones/stream_sizes.h"
#include "platform/volume_keys.h"
#include "state/app_state.h"
#include "state/open_times.h"
#include "state/phones_area.h"
#include "state/preferences_area.h"
#include "state/previews_area.h"
#include "state/stream_settings_area.h"
#include "stream/video_renderer.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/reduced_motion.h"
#include "util/clock.h"
#include "util/detach.h"
#include "viewer/clipboard_bridge.h"
#include "viewer/picture_box.h"
#include "widgets/toast.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// ---- Pure rules

std::optional<double> ViewerScreen::rendererAspect(int width, int height, int rotation) {
    // A renderer without a size yet has no shape. This also keeps zero out of the divisions below.
    if (width <= 0 || height <= 0) return std::nullopt;
    // The remainder keeps its sign in C++, so a negative turn is brought into 0 to 359: -90 gives
    // 270.
    const int turned = ((rotation % 360) + 360) % 360;
    // A quarter turn swaps the sides: 1080 by 1920 is 0.5625 upright and about 1.78 at 90 or 270
    // degrees.
    return turned == 90 || turned == 270 ? double(height) / width : double(width) / height;
}

// With nothing held, the first shape counts as a change. A difference below the tolerance doesn't,
// which spares a redraw and a save for it.
bool ViewerScreen::aspectChanged(const std::optional<double>& held, double now) {
    return !held || std::abs(*held - now) >= aspectTolerance;
}

// True when the sampled pixels all equal the first, whatever the colour, and for an empty buffer.
// Detail that lies only between the samples goes unnoticed. Pixels are four bytes; a shorter rest
// at the end is ignored.
bool ViewerScreen::blank(QByteArrayView pixels) {
    const qsizetype count = pixels.size() / 4;
    if (count == 0) return true;
    const auto pixel = [&](qsizetype index) {
        quint32 value;
        // Copied byte by byte, since the view doesn't promise the alignment that reading a quint32
        // in place needs.
        std::memcpy(&value, pixels.data() + index * 4, 4);
        return value;
    };
    const quint32 first = pixel(0);
    // At least 1: with fewer pixels than samples the division gives 0, and the loop would never
    // move on. Rounding down may take a few more samples than asked: 25 pixels at 10 samples give
    // a step of 2.
    const qsizetype step = std::max<qsizetype>(1, count / blankSamples);
    for (qsizetype index = step; index < count; index += step) {
        if (pixel(index) != first) return false;
    }
    return true;
}

// ---- Arrival

void ViewerScreen::onVideoReady(QPointer<VideoRenderer> renderer) {
    if (!mounted_ || !renderer) return;
    const auto shown = [this, renderer] {
        // A frame of a renderer that a retry has since replaced says nothing of this attempt.
        if (!mounted_ || videoShown_ || !renderer || stream_->renderer() != renderer) return;
        pictureArrived();
        watchRenderer(renderer);
        videoShown_ = true;
        changed();
    };
    // A renderer that has already shown a frame won't announce its first one again, so waiting for
    // the signal would leave the loader up.
    if (renderer->framesShown() > 0) shown();
    else connect(renderer, &VideoRenderer::firstFrame, this, shown, Qt::SingleShotConnection);
}

void ViewerScreen::onFrames(const QByteArray& png) {
    if (!mounted_) return;
    // Only the first PNG counts as the arrival; later ones just replace the frame.
    if (!pngFrame_) pictureArrived();
    pngFrame_ = png;
    changed();
}

void ViewerScreen::onAudioReady(bool attached) {
    if (!mounted_) return;
    if (!attached) {
        audioReady_ = false;
        changed();
        return;
    }
    // The mute goes to the stream before the sound is reported ready, so the controls and the
    // sound agree from the start.
    stream_->setAudioMuted(mutedForThisDevice());
    audioReady_ = true;
    changed();
    checkCanHear();
}

// Runs before the flags of the arrival change: what was shown before is still told by them.
// The stream has gone live with it already.
void ViewerScreen::pictureArrived() {
    // The bridge learns what the phone's clipboard holds, so that only later changes are copied.
    keyboardLink_->clipboard().setOn(true);
    keyboardLink_->readDeviceClipboard(ClipRead::baseline);
    const RozorOdive* shown = phone();
    if (measureOpen_ && shown) {
        // Cleared so that one open is recorded once, even if a picture arrives again. While the
        // phone isn't known the measurement stays pending.
        measureOpen_ = false;
        // Opened at 1000 and shown at 3500 gives 2500 ms. A clock that went backwards gives 0, not
        // a negative time.
        const qint64 elapsed = std::max<qint64>(0, stream_->clock().nowMs() - openWatchMs_);
        // There are two levels of optional here, and either one being empty is logged as "-".
        const auto expected = expectedOpen_ ? *expectedOpen_ : std::nullopt;
        log(QStringLiteral("open"), QStringLiteral("picture after %1 ms, expected %2 ms%3")
                                        .arg(elapsed)
                                        .arg(expected ? QString::number(expected->count()) : QStringLiteral("-"),
                                             openIsReconnect_ ? QStringLiteral(" (reconnect)") : QString()));
        OpenTimes::shared().record(shown->region.code, std::chrono::milliseconds(elapsed), openIsReconnect_);
    }
    // No fade with reduced motion, over a picture that was already there, or with expectedOpen_
    // unset. One that is set but holds no time still fades.
    if (ReducedMotion::enabled() || pictureShown() || !expectedOpen_) return;
    loaderFading_ = true;
    if (!loaderFade_) {
        loaderFade_ = timer(true);
        connect(loaderFade_, &ClockTimer::timeout, this, &ViewerScreen::loaderDone);
    }
    loaderFade_->stop();
    loaderFade_->start(loaderFadeTime);
}

void ViewerScreen::loaderDone() {
    if (loaderFade_) loaderFade_->stop();
    // May be called when no fade is running; it then does nothing.
    if (!mounted_ || !loaderFading_) return;
    loaderFading_ = false;
    changed();
}

// ---- The picture's shape

void ViewerScreen::watchRenderer(QPointer<VideoRenderer> renderer) {
    // Being handed the same renderer again keeps the connection. For another, the old connection
    // is dropped first, so a resize of the replaced renderer can't set the shape.
    if (renderer == renderer_) return;
    unwatchRenderer();
    renderer_ = renderer;
    if (renderer_) rendererWatch_ = connect(renderer_, &VideoRenderer::resized, this, [this] { onRendererSize(); });
    // The size may have been set before the connection was made, so it is read once right away.
    onRendererSize();
}

void ViewerScreen::unwatchRenderer() {
    disconnect(rendererWatch_);
    renderer_ = nullptr;
}

void ViewerScreen::onRendererSize() {
    if (!mounted_ || !renderer_) return;
    const QSize size = renderer_->size();
    const auto now = rendererAspect(size.width(), size.height(), renderer_->rotation());
    if (!now || !aspectChanged(conn().aspect, *now)) return;
    stream_->update([&now](PhoneStream::State& s) { s.aspect = now; });
    changed();
    lastScreen_->keepLater();
}

// ---- Sound

bool ViewerScreen::mutedForThisDevice() const {
    // Without the app state the phone counts as not muted.
    return app_ && app_->preferences().preferences().mutedFor(deviceId_);
}

void ViewerScreen::checkCanHear() {
    if (soundChecked_) return;
    // Set before the volume is asked for, so sound that arrives again meanwhile doesn't bring a
    // second message. It stays set even if the volume turns out to be unknown.
    soundChecked_ = true;
    Toast::Options options;
    options.accent = ColorRef(&AppColors::warning);
    options.icon = &AppIcons::soundOff;
    options.duration = soundToastTime;
    if (mutedForThisDevice()) {
        if (!mounted_) return;
        options.actionLabel = turnOnLabel;
        options.onAction = life_.guard([this] { toggleAudio(); });
        showToast(soundOffText, options);
        return;
    }
    life_.start(VolumeKeys::mediaVolume(), QStringLiteral("viewer[audio]"),
                [this, options](std::optional<VolumeKeys::MediaVolume> volume) mutable {
                    if (!mounted_ || !volume) return;
                    // Enough is an eighth of the maximum or more. With a maximum of 15, a level of
                    // 2 passes (16 against 15) and 1 gets the message (8 against 15). The test for
                    // zero stands apart because a maximum of 0 would otherwise pass.
                    if (volume->current > 0 && volume->current * 8 >= volume->maximum) return;
                    options.actionLabel = turnUpLabel;
                    options.onAction = [] { VolumeKeys::raiseMediaVolume(); };
                    showToast(volume->current == 0 ? volumeOffText : volumeLowText, options);
                });
}

void ViewerScreen::toggleAudio() {
    if (!stream_->hasAudio()) return;
    const bool muted = !mutedForThisDevice();
    // The sound switches at once and the preference is written afterwards; storeMuted puts the
    // sound back if that fails.
    stream_->setAudioMuted(muted);
    changed();
    if (app_) storeMuted(muted);
}

namespace {

// Whether the preference took the change.
QCoro::Task<bool> storedMuted(QPointer<AppState> app, QString id, bool muted) {
    auto change = [id, muted](Preferences& preferences) { preferences.setMuted(id, muted); };
    try {
        co_await app->preferences().updatePreferences(change);
        co_return true;
    } catch (...) {
        // A failure becomes a plain false, so that storeMuted's callback still runs and can undo
        // the change.
        co_return false;
    }
}

}  // namespace

void ViewerScreen::storeMuted(bool muted) {
    life_.start(storedMuted(app_, deviceId_, muted), QStringLiteral("viewer[audio]"), [this](bool stored) {
        // The preference went back to what it was: the sound follows it, so the two never disagree.
        if (stored || !mounted_) return;
        stream_->setAudioMuted(mutedForThisDevice());
        changed();
    });
}

// ---- The stream size

StreamSize ViewerScreen::defaultStreamSize() { return streamSizeFor(defaultStreamShortSide, hostAspect()); }

QCoro::Task<> ViewerScreen::applyDefaultResolution() {
    QPointer<AppState> app = app_;
    const RozorOdive* shown = phone();
    // A phone shared by someone else keeps its size, and so does one whose stream settings aren't
    // stored.
    if (!app || !shown || shown->sharedFrom || !app->phones().streamSettingsStored()) co_return;
    const auto width = shown->stream.width;
    const auto height = shown->stream.height;
    if (width && height) {
        // The shorter side decides, so 1080 by 2400 and 2400 by 1080 both count as 1080. If that
        // is among the offered sizes the phone's setting stays; a missing or unlisted size gets
        // the default.
        const int shortSide = std::min(*width, *height);
        const QList<StreamSize> offered = quickStreamSizes();
        if (std::ranges::any_of(offered, [shortSide](const StreamSize& size) { return size.width == shortSide; })) co_return;
    }
    const StreamSize fallback = defaultStreamSize();
    try {
        co_await app->streamSettings().updateDeviceStream(deviceId_, std::nullopt, fallback.width, fallback.height);
    } catch (...) {
        // A failure is only logged and doesn't reach the caller, so a session can go on with the
        // size the phone has.
        log(QStringLiteral("resolution"), QStringLiteral("default not set (") + describeException(std::current_exception()) + u')');
    }
}
