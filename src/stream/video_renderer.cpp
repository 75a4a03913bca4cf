/*
 * Hands decoded pictures from a VideoTap on as signals on the Qt thread. The relay given to the
 * source posts deliverWaiting(), which takes the one waiting picture to show(); deliver() reaches
 * show() directly. Once source_ is gone show() drops what arrives, deliveries already queued
 * included.
 */
#include "stream/video_renderer.h"

#include "stream/gst_relay.h"
#include "stream/video_tap.h"

VideoRenderer::VideoRenderer(QObject* parent) : QObject(parent), relay_(std::make_shared<GstRelay>(this)) {}

VideoRenderer::~VideoRenderer() {
    detach();
    relay_->detach();
}

void VideoRenderer::setSource(std::shared_ptr<VideoTap> source) {
    detach();
    source_ = std::move(source);
    if (!source_) return;
    // The size comes first, so a picture decoded after the attach is already scaled for this view.
    source_->scaleFor(scaleFor_);
    source_->attach(relay_);
}

// The source may decode on for a while (a retired connection): its pictures are scaled for no one.
void VideoRenderer::detach() {
    if (!source_) return;
    source_->scaleFor({});
    source_->attach(nullptr);
    source_.reset();
}

void VideoRenderer::scaleFor(QSize devicePixels) {
    scaleFor_ = devicePixels;
    if (source_) source_->scaleFor(devicePixels);
}

bool VideoRenderer::pictureWaiting() const { return source_ && source_->pictureWaiting(); }

void VideoRenderer::deliverWaiting() {
    // Detached (the session was disposed): nothing more is shown.
    if (!source_) return;
    if (auto picture = source_->takePicture()) show(picture->image, picture->fitted, picture->arrivedNs);
}

void VideoRenderer::deliver(const QImage& image, const QImage& fitted) { show(image, fitted, 0); }

void VideoRenderer::show(const QImage& image, const QImage& fitted, qint64 arrivedNs) {
    if (!source_) return;
    // An empty frame_ is 0×0, so the first real picture counts as resized too.
    const bool resized = image.size() != frame_.size();
    frame_ = image;
    fitted_ = fitted;
    frameArrivedNs_ = arrivedNs;
    if (++framesShown_ == 1) emit firstFrame();
    if (resized) emit this->resized(image.width(), image.height(), rotation());
    emit frameReady(frame_);
}
