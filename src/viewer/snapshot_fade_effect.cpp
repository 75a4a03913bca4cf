/*
 * Fades a widget by drawing one kept picture of it at the current opacity, so its content is not
 * painted again for each step; at full opacity the source is drawn directly, at zero nothing is.
 */
#include "viewer/snapshot_fade_effect.h"

#include <QPainter>

#include <algorithm>

SnapshotFadeEffect::SnapshotFadeEffect(QObject* parent) : QGraphicsEffect(parent) {}

void SnapshotFadeEffect::setOpacity(qreal opacity) {
    opacity = std::clamp(opacity, 0.0, 1.0);
    if (opacity == opacity_) return;
    opacity_ = opacity;
    // At rest the picture is of no use: the next fade starts from what shows then.
    if (opacity_ <= 0 || opacity_ >= 1) snapshot_ = QPixmap();
    update();
}

void SnapshotFadeEffect::invalidate() {
    snapshot_ = QPixmap();
    update();
}

void SnapshotFadeEffect::draw(QPainter* painter) {
    if (opacity_ >= 1) {
        drawSource(painter);
        return;
    }
    if (opacity_ <= 0) return;
    // Taken on the first partly faded frame and reused with its offset until invalidate() or the
    // fade's end drops it.
    if (snapshot_.isNull()) snapshot_ = sourcePixmap(Qt::LogicalCoordinates, &offset_, QGraphicsEffect::NoPad);
    painter->save();
    painter->setOpacity(painter->opacity() * opacity_);
    painter->drawPixmap(offset_, snapshot_);
    painter->restore();
}
