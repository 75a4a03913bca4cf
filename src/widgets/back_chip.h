#pragma once

#include "widgets/press_scale.h"

// A 36 pixel square with a left chevron: the way back from a screen.
class BackChip : public PressScale {
    Q_OBJECT
public:
    static constexpr int side = 36;
    static constexpr qreal overhang = 0;   // how far the tap area reaches past the visible box

    explicit BackChip(Action onTap, QWidget* parent = nullptr);

protected:
    void paintFace(QPainter& painter, const QRectF& face) override;
    QSize faceSizeHint() const override { return {side, side}; }
};
