#pragma once

#include "theme/app_colors.h"
#include "theme/color_ref.h"

#include <QWidget>

class Tween;

// A pill-shaped track with a bar from the left over the value's fraction of it (clamped to
// 0..1). The width follows the value at once; a change of colour blends in 200 ms.
class MeterBar : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds colorDuration{200};

    MeterBar(qreal value, qreal height, ColorRef color = &AppColors::accent, QWidget* parent = nullptr);

    void setValue(qreal value);
    qreal value() const { return value_; }
    void setColor(ColorRef color);
    QColor currentColor() const;
    qreal barWidth() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal value_;
    qreal height_;
    ColorRef from_;
    ColorRef to_;
    Tween* blend_;   // 0 = from_, 1 = to_
};
