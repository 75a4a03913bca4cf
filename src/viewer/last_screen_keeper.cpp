/*
 * Saves the phone's current picture to the previews. Both timers and keepBeforeLeaving() lead to
 * keep(), which takes the first picture it can get from the PNG frame, the renderer or the
 * session's track. The calls share saving_ and savedAtMs_, which keep saves from overlapping or
 * coming too often. The keeper may be destroyed while keep() waits for a picture, so a QPointer is
 * checked before its members are used again.
 */
#include "viewer/last_screen_keeper.h"

#include "state/app_state.h"
#include "state/previews_area.h"
#include "stream/phone_stream.h"
#include "stream/video_renderer.h"
#include "util/clock.h"
#include "util/detach.h"
#include "util/time_bound.h"
#include "viewer/last_screen_grab.h"
#include "viewer/picture_box.h"

#include <QScopeGuard>

#include <algorithm>

namespace {

const QString area = QStringLiteral("last screen");
const QString detachArea = QStringLiteral("viewer[last screen]");

}  // namespace

LastScreenKeeper::LastScreenKeeper(QString deviceId, PhoneStream& stream, Hooks hooks, QObject* parent)
    : QObject(parent), deviceId_(std::move(deviceId)), stream_(stream), hooks_(std::move(hooks)) {}

void LastScreenKeeper::start() {
    if (tick_) return;
    tick_ = stream_.clock().createTimer(this);
    connect(tick_, &ClockTimer::timeout, this, [this] { detach(keep(), detachArea); });
    tick_->start(period);
}

void LastScreenKeeper::stop() {
    for (ClockTimer* timer : {tick_, sizeSave_}) {
        if (timer) timer->stop();
    }
}

void LastScreenKeeper::keepLater() {
    if (!sizeSave_) {
        sizeSave_ = stream_.clock().createTimer(this);
        sizeSave_->setSingleShot(true);
        connect(sizeSave_, &ClockTimer::timeout, this, [this] {
            // Forced, because a picture saved less than `gap` ago may still have the old shape.
            if (hooks_.mounted()) detach(keep(true), detachArea);
        });
    }
    sizeSave_->start(sizeSaveDelay);
}

QCoro::Task<> LastScreenKeeper::keep(bool force) {
    // `force` lifts only the time limit below: a forced call also returns when a save is running
    // or no aspect is known.
    if (!hooks_.app() || !stream_.state().aspect || saving_) co_return;
    const qint64 now = stream_.clock().nowMs();
    // After a save at 10000 ms, an unforced call at 14999 is dropped and one at 15000 goes
    // through.
    if (!force && savedAtMs_ && now - *savedAtMs_ < std::chrono::milliseconds(gap).count()) co_return;
    saving_ = true;
    QPointer self(this);
    const auto done = qScopeGuard([self] {
        if (self) self->saving_ = false;
    });
    const double aspect = *stream_.state().aspect;
    const QString id = deviceId_;
    std::optional<QByteArray> bytes = hooks_.pngFrame();
    if (!bytes) bytes = co_await grabVideo();
    if (!self) co_return;
    // A uniform or unreadable renderer picture also comes back as none, so the track is tried then
    // too.
    if (!bytes) bytes = co_await captureTrack();
    if (!self || !bytes) co_return;
    QPointer<AppState> app = hooks_.app();
    if (!app) co_return;
    // Set only once there is a picture to hand over, so an attempt that found none does not hold
    // back the next one.
    savedAtMs_ = stream_.clock().nowMs();
    co_await app->previews().keepLastScreen(id, *bytes, aspect);
}

QCoro::Task<> LastScreenKeeper::keepBeforeLeaving() {
    QPointer self(this);
    try {
        co_await withinTime(keep(true), leaveSaveLimit);
    } catch (...) {
        // A screen that could not be kept must not keep the user in.
        if (self) PhoneStream::log(area, QStringLiteral("could not keep it (") + describeException(std::current_exception()) + u')');
    }
}

// The renderer's last decoded picture at the video's own size (never the widgets drawn): it is
// encoded on a worker, as encoding a phone-sized PNG takes tens of milliseconds.
QCoro::Task<std::optional<QByteArray>> LastScreenKeeper::grabVideo() {
    const PictureBox* box = hooks_.box();
    if (!box || !box->showsVideo() || !box->renderer() || box->size().isEmpty()) co_return std::nullopt;
    const QImage frame = box->renderer()->frame();   // shares the pixels: the renderer replaces, never changes, them
    if (frame.isNull()) co_return std::nullopt;
    // For a view of 300 by 600 the limit is 2400, so a 1080 by 2400 video keeps its size.
    const int longest = grabScaleLimit * std::max(box->width(), box->height());
    QPointer self(this);
    const LastScreenGrab grabbed = co_await grabLastScreen(frame, longest);
    if (!grabbed.fault.isEmpty() && self) PhoneStream::log(area, QStringLiteral("could not draw the video (") + grabbed.fault + u')');
    co_return grabbed.png;
}

QCoro::Task<std::optional<QByteArray>> LastScreenKeeper::captureTrack() {
    if (!stream_.session()) co_return std::nullopt;
    const auto captured = co_await withinTime(stream_.captureFrame(), captureLimit);
    // There are two layers of optional here: no result within the limit and a capture without a
    // picture both come out as none.
    co_return captured ? *captured : std::nullopt;
}
