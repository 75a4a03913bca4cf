#include "viewer/picture_box.h"

#include "stream/video_renderer.h"

#include <QPainter>
#include <QPaintEvent>

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) {
    // Every pixel is drawn on each paint: Qt paints nothing beneath first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(QStringLiteral("Phone picture"));
}

PictureBox::~PictureBox() = default;

void PictureBox::showVideo(QPointer<VideoRenderer> renderer) {
    png_ = QImage();
    pngBytes_.clear();
    if (renderer == renderer_) return;
    disconnect(frames_);
    renderer_ = renderer;
    if (renderer_) frames_ = connect(renderer_, &VideoRenderer::frameReady, this, qOverload<>(&QWidget::update));
    update();
}

void PictureBox::showPng(const QByteArray& bytes, int quarterTurns) {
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
    const QImage& frame = renderer_ ? renderer_->frame() : png_;
    const int turns = renderer_ ? 0 : turns_;
    const QSizeF shown = QSizeF(frame.size()).scaled(turns % 2 ? QSizeF(size()).transposed() : QSizeF(size()), Qt::KeepAspectRatio);
    const QSizeF covered = turns % 2 ? shown.transposed() : shown;
    const bool faded = opacity_ < 1;
    // A faded picture lies over black: the box still paints every pixel.
    if (faded || frame.isNull() || covered.width() < width() - 0.5 || covered.height() < height() - 0.5) p.fillRect(event->rect(), Qt::black);
    if (faded) p.setOpacity(opacity_);
    drawPicture(p, rect(), frame, turns);
}
