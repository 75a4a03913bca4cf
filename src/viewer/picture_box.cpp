#include "viewer/picture_box.h"

#include "stream/video_renderer.h"
#include "stream/video_tap.h"

#include <QPainter>
#include <QPaintEvent>

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) {
    // Every pixel is drawn on each paint: Qt paints nothing beneath first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(QStringLiteral("Phone picture"));
}

// The renderer may outlive the box: its pictures need no more scaling for it.
PictureBox::~PictureBox() { stopScale(); }

void PictureBox::showVideo(QPointer<VideoRenderer> renderer) {
    png_ = QImage();
    pngBytes_.clear();
    if (renderer == renderer_) return;
    stopScale();
    disconnect(frames_);
    renderer_ = renderer;
    // Painted at once rather than at the event loop's next turn: the picture is on its way to
    // the screen and nothing else on this thread is more urgent.
    if (renderer_) frames_ = connect(renderer_, &VideoRenderer::frameReady, this, qOverload<>(&QWidget::repaint));
    askScale();
    update();
}

void PictureBox::showPng(const QByteArray& bytes, int quarterTurns) {
    stopScale();
    disconnect(frames_);
    renderer_ = nullptr;
    const int turns = ((quarterTurns % 4) + 4) % 4;
    if (bytes == pngBytes_ && turns == turns_) return;
    turns_ = turns;
    if (bytes != pngBytes_) {
        pngBytes_ = bytes;
        png_ = QImage::fromData(bytes, "PNG");
    }
    update();
}

void PictureBox::setOpacity(qreal opacity) {
    if (opacity == opacity_) return;
    opacity_ = opacity;
    update();
}

void PictureBox::clear() {
    stopScale();
    disconnect(frames_);
    renderer_ = nullptr;
    pngBytes_.clear();
    png_ = QImage();
    update();
}

void PictureBox::setLayer(QWidget* layer) {
    if (layer == layer_) return;
    delete layer_.data();
    layer_ = layer;
    if (!layer_) return;
    layer_->setParent(this);
    layer_->setGeometry(rect());
    layer_->show();
    layer_->raise();
}

void PictureBox::resizeEvent(QResizeEvent*) {
    if (layer_) layer_->setGeometry(rect());
    askScale();
}

QSize PictureBox::deviceSize() const {
    const qreal ratio = devicePixelRatioF();
    return QSize(qRound(width() * ratio), qRound(height() * ratio));
}

void PictureBox::askScale() {
    if (!renderer_) return;
    const QSize size = deviceSize();
    if (size == asked_) return;
    asked_ = size;
    renderer_->scaleFor(size);
}

void PictureBox::stopScale() {
    if (renderer_) renderer_->scaleFor({});
    asked_ = QSize();
}

void PictureBox::drawPicture(QPainter& painter, const QRectF& target, const QImage& image, int quarterTurns) {
    if (image.isNull() || target.isEmpty()) return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Whole and centred: a quarter turn swaps the sides the picture is fitted into.
    const bool sideways = quarterTurns % 2 == 1;
    const QSizeF space = sideways ? target.size().transposed() : target.size();
    const QSizeF fitted = QSizeF(image.size()).scaled(space, Qt::KeepAspectRatio);
    if (quarterTurns == 0) {
        painter.drawImage(QRectF(target.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), image);
        return;
    }
    painter.save();
    painter.translate(target.center());
    painter.rotate(90.0 * quarterTurns);
    painter.drawImage(QRectF(QPointF(-fitted.width() / 2, -fitted.height() / 2), fitted), image);
    painter.restore();
}

// The box has the picture's shape, so the picture normally covers it; a picture of another
// shape (a PNG frame of a turned phone, a size change not yet learnt) leaves bars.
void PictureBox::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    // A change of screen changes the device pixels without a resize.
    askScale();
    const QImage& frame = renderer_ ? renderer_->frame() : png_;
    const int turns = renderer_ ? 0 : turns_;
    // The video at the size it is shown at already (scaled by the streaming thread, or sent at
    // it): copied pixel for pixel, with nothing left to scale here.
    const QSize device = deviceSize();
    const QSize fittedSize = renderer_ ? VideoTap::fittedSize(frame.size(), device) : QSize();
    const QImage* fitted = nullptr;
    if (!fittedSize.isEmpty() && renderer_->fittedFrame().size() == fittedSize) fitted = &renderer_->fittedFrame();
    else if (!fittedSize.isEmpty() && frame.size() == fittedSize) fitted = &frame;
    const QSizeF shown = QSizeF(frame.size()).scaled(turns % 2 ? QSizeF(size()).transposed() : QSizeF(size()), Qt::KeepAspectRatio);
    const QSizeF covered = turns % 2 ? shown.transposed() : shown;
    const bool faded = opacity_ < 1;
    const bool bars = fitted ? fittedSize != device : covered.width() < width() - 0.5 || covered.height() < height() - 0.5;
    // A faded picture lies over black: the box still paints every pixel.
    if (faded || frame.isNull() || bars) p.fillRect(event->rect(), Qt::black);
    if (faded) p.setOpacity(opacity_);
    if (!fitted) {
        drawPicture(p, rect(), frame, turns);
        return;
    }
    // In device pixels, so that the painter only translates and the raster engine copies rows.
    const qreal ratio = devicePixelRatioF();
    p.scale(1 / ratio, 1 / ratio);
    p.drawImage(QPoint((device.width() - fittedSize.width()) / 2, (device.height() - fittedSize.height()) / 2), *fitted);
}
