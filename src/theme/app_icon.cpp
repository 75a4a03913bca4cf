/*
 * Paints one icon in a fixed-size widget that lets mouse events through. The setters skip equal
 * values and otherwise schedule a repaint; paintEvent() resolves the colours at that moment and
 * hands them to IconPainter with the spec and the box to fill.
 */
#include "theme/app_icon.h"

#include "theme/icon_painter.h"
#include "theme/icon_spec.h"

#include <QPainter>

#include <cmath>

// Only the address of `spec` is kept, so it must outlive the widget, as the AppIcons constants do.
AppIcon::AppIcon(const IconSpec& spec, qreal size, ColorRef color, QWidget* parent)
    : QWidget(parent), spec_(&spec), size_(size), color_(color) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void AppIcon::setSpec(const IconSpec& spec) {
    if (&spec == spec_) return;
    spec_ = &spec;
    update();
}

void AppIcon::setIconSize(qreal size) {
    if (size == size_) return;
    size_ = size;
    updateGeometry();
    update();
}

void AppIcon::setColor(ColorRef color) {
    if (color == color_) return;
    color_ = color;
    update();
}

void AppIcon::setStrokeWidth(std::optional<qreal> width) {
    if (width == strokeWidth_) return;
    strokeWidth_ = width;
    update();
}

void AppIcon::setKnockout(std::optional<ColorRef> color) {
    if (color == knockout_) return;
    knockout_ = color;
    update();
}

QSize AppIcon::sizeHint() const {
    // Rounded up so that a fractional size still fits: 17.5 asks for 18 pixels.
    const int side = int(std::ceil(size_));
    return {side, side};
}

void AppIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // A widget smaller than the icon shrinks it: size 24 in 30 by 20 gives side 20, placed at (5,
    // 0).
    const qreal side = std::min<qreal>(size_, std::min(width(), height()));
    const QRectF box((width() - side) / 2, (height() - side) / 2, side, side);
    std::optional<QColor> ground;
    if (knockout_) ground = knockout_->resolve();
    IconPainter::paint(painter, *spec_, box, color_.resolve(), strokeWidth_, ground);
}
