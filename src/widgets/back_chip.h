#pragma once

#include "theme/surface_styles.h"
#include "widgets/press_scale.h"

// A rounded square with a left chevron: the way back from a screen.
class BackChip : public PressScale {
    Q_OBJECT
public:
    static constexpr qreal overhang = 0;   // how far the tap area reaches past the visible box

    explicit BackChip(Action onTap, QWidget* parent = nullptr, const style::BackChip& st = style::BackChip::standard());

protected:
    void paintFace(QPainter& painter, const QRectF& face) override;
    QSize faceSizeHint() const override { return {st_.side, st_.side}; }

private:
    const style::BackChip& st_;
};
