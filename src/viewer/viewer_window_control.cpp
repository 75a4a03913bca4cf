#include "viewer/viewer_window_control.h"

#include "desktop/title_bar.h"
#include "desktop/window_channel.h"
#include "desktop/window_frame.h"
#include "util/detach.h"
#include "util/named_channel.h"
#include "viewer/viewer_overlays.h"
#include "widgets/after_frame.h"

#include <QVariantMap>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

const QString viewerWindowArea = QStringLiteral("viewer[window]");

// Window calls never fail towards the viewer: no answer, or a failed one, is "false".
QCoro::Task<bool> callWindow(QString method, QVariantMap arguments) {
    const ChannelReply reply = co_await NamedChannels::callHost(NamedChannels::screen, method, arguments);
    co_return reply.ok();
}

QCoro::Task<> sendKeepAwake(bool on) {
    const QVariantMap arguments{{QStringLiteral("on"), on}};
    co_await callWindow(QStringLiteral("keepAwake"), arguments);
}

// Whether the window took the change; the channel learns of it even when the viewer has gone.
QCoro::Task<bool> windowFullscreen(bool on) {
    const QVariantMap arguments{{QStringLiteral("on"), on}};
    const bool done = co_await callWindow(QStringLiteral("fullscreen"), arguments);
    if (done) WindowChannel::setFullscreen(on);
    co_return done;
}

}  // namespace

ViewerWindowControl::ViewerWindowControl(bool inWindow, Hooks hooks, QWidget* viewer)
    : QObject(viewer), inWindow_(inWindow), hooks_(std::move(hooks)), viewer_(viewer) {}

FloatingLabel* ViewerWindowControl::zoomLabel() const {
    return zoomLabel_ && zoomLabel_->isVisible() ? zoomLabel_.data() : nullptr;
}

FloatingLabel* ViewerWindowControl::zoomLayer() const { return zoomLabel_; }

// ---- Zoom

void ViewerWindowControl::setZoom(double zoom) {
    const double held = std::clamp(zoom, 1.0, zoomMax);
    if (held == zoom_) return;
    zoom_ = held;
    hooks_.zoomed();
}

void ViewerWindowControl::rebuildZoomLabel() {
    if (!zoomLabel_) zoomLabel_ = new FloatingLabel(viewer_);
    zoomLabel_->setVisible(zoom_ > zoomLabelAbove);
    zoomLabel_->setText(QString::number(qRound(zoom_ * 100)) + u'%');
}

void ViewerWindowControl::placeZoomLabel() {
    if (zoomLabel_) zoomLabel_->move((viewer_->width() - zoomLabel_->width()) / 2, zoomLabelTop);
}

// ---- Keep-awake and full screen

void ViewerWindowControl::applyKeepAwake(bool on) {
    if (on == keepAwakeSent_) return;
    keepAwakeSent_ = on;
    detach(sendKeepAwake(on), viewerWindowArea);
}

void ViewerWindowControl::setFullscreen(bool on, const QString& area) {
    life_.start(windowFullscreen(on), area, [this, on](bool done) {
        if (!done || !live_) return;
        fullscreen_ = on;
        hooks_.changed();
    });
}

void ViewerWindowControl::toggleFullscreen() { setFullscreen(!fullscreen_, viewerWindowArea); }

void ViewerWindowControl::startFullscreen(bool asked) {
    if (asked) setFullscreen(true, viewerWindowArea);
}

void ViewerWindowControl::dispose() {
    live_ = false;
    applyKeepAwake(false);
    if (fullscreen_) {
        // The answer is of no use to a viewer that is closing; the window is told at once.
        setFullscreen(false, QStringLiteral("viewer[lifecycle]"));
        WindowChannel::setFullscreen(false);
    }
}

// ---- A phone window's shape

void ViewerWindowControl::followShape() {
    if (!inWindow_ || fullscreen_ || shapeQueued_ || !viewer_->isVisible()) return;
    shapeQueued_ = true;
    afterNextFrame(viewer_, life_.guard([this] {
        if (!live_) return;
        shapeQueued_ = false;
        if (fullscreen_) return;
        const double extraWidth = hooks_.columnsWidth() + windowWidthExtra;
        // The title bar's strip is left out where windows have no frame (tests, tools).
        const double extraHeight = windowChromeHeight + (WindowFrame::enabled() ? TitleBar::barHeight : 0);
        syncWindowShape(extraWidth, extraHeight);
    }));
    // One pixel of the margin is enough to bring the frame about; the picture is left be.
    viewer_->update(QRect(0, 0, 1, 1));
}

void ViewerWindowControl::syncWindowShape(double extraWidth, double extraHeight) {
    const double aspect = hooks_.lockAspect();
    const AspectLock lock{aspect, extraWidth, extraHeight};
    if (lock != aspectLockSent_) {
        aspectLockSent_ = lock;
        detach(WindowChannel::lockAspect(aspect, extraWidth, extraHeight), viewerWindowArea);
    }
    const std::optional<double> known = hooks_.aspect();
    if (!known || !pictureSize_ || pictureSize_->width() <= 0 || pictureSize_->height() <= 0) return;
    const bool portrait = *known < 1;
    if (shapedPortrait_ == portrait) return;
    const bool first = !shapedPortrait_;
    shapedPortrait_ = portrait;
    // The orientation is remembered all the same: the window is not reshaped for it later.
    if (WindowChannel::maximized() || fullscreen_) return;
    const double w = pictureSize_->width();
    const double h = pictureSize_->height();
    double width = 0;
    double height = 0;
    if (first) {
        width = *known * h;
        height = h;
    } else if (portrait) {
        width = *known * w;
        height = w;
    } else {
        width = h;
        height = h / *known;
    }
    detach(WindowChannel::setSize(int(std::lround(width + extraWidth)), int(std::lround(height + extraHeight))), viewerWindowArea);
}
