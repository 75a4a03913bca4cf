/*
 * Draws its source scaled about the centre and faded, by painting a pixmap of it. With a Source,
 * each draw takes both values from there, replacing what the setters stored. Zero opacity draws
 * nothing, and scale 1 at opacity 1 draws the source directly.
 */
#include "widgets/scale_fade_effect.h"

#include <QPainter>

ScaleFadeEffect::ScaleFadeEffect(QObject* parent, Source source) : QGraphicsEffect(parent), source_(std::move(source)) {}

void ScaleFadeEffect::setScale(qreal scale) {
    if (scale == scale_) return;
    scale_ = scale;
    update();
}

void ScaleFadeEffect::setOpacity(qreal opacity) {
    if (opacity == opacity_) return;
    opacity_ = opacity;
    update();
}

void ScaleFadeEffect::draw(QPainter* painter) {
    if (source_) {
        const Look look = source_();
        scale_ = look.scale;
        opacity_ = look.opacity;
    }
    if (opacity_ <= 0) return;
    if (scale_ == 1 && opacity_ == 1) {
        drawSource(painter);
        return;
    }
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::PadToEffectiveBoundingRect);
    if (pixmap.isNull()) return;
    const QRectF bounds = boundingRectFor(sourceBoundingRect(Qt::LogicalCoordinates));
    const QPointF centre = painter->worldTransform().map(bounds.center());

    painter->save();
    // The pixmap and centre are in device coordinates already, so the painter's own transform must
    // not apply again. At scale 0.5 about x 100, a pixel at 80 lands on 90.
    painter->setWorldTransform(QTransform());
    painter->setOpacity(painter->opacity() * opacity_);
    painter->translate(centre);
    painter->scale(scale_, scale_);
    painter->translate(-centre);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawPixmap(offset, pixmap);
    painter->restore();
}
