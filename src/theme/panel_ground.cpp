/*
 * Stores the ground colour and emits colorChanged after storing it, so listeners read the new
 * value.
 */
#include "theme/panel_ground.h"

PanelGround::PanelGround(const QColor& color, QWidget* child, QWidget* parent)
    : SingleChildFrame(child, parent), color_(color) {}

void PanelGround::setColor(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    emit colorChanged(color_);
}
