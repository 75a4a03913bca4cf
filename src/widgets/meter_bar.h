#pragma once

#include "theme/app_colors.h"
#include "theme/color_ref.h"
#include "theme/indicator_styles.h"

#include <QWidget>

class Tween;

// A pill-shaped track with a bar from the left over the value's fraction of it (clamped to
// 0..1). The width follows the value at once; a change of colour blends over the style's
// colour duration.
class MeterBar : public QWidget {
    Q_OBJECT
public:
    MeterBar(qreal value, qreal height, ColorRef color = &AppColors::accent, QWidget* parent = nullptr,
             const style::MeterBar& st = style::MeterBar::standard());

    void setValue(qreal value);
    qreal value() const { return value_; }
    void setColor(ColorRef color);
    QColor currentColor() const;
    qreal barWidth() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const style::MeterBar& st_;
    qreal value_;
    qreal height_;
    ColorRef from_;
    ColorRef to_;
    Tween* blend_;   // 0 = from_, 1 = to_
};
