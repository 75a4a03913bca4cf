#pragma once

#include "theme/app_colors.h"
#include "theme/color_ref.h"

#include <QWidget>

// Four rising bars, the first `count` of them lit in the colour, the rest dim.
class SignalBars : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal barWidth = 3;
    static constexpr qreal gap = 1.5;
    static constexpr qreal heights[4] = {5, 8, 11, 14};

    explicit SignalBars(int count, ColorRef color = &AppColors::online, QWidget* parent = nullptr);

    int count() const { return count_; }
    void setCount(int count);
    // The colour bar `index` (0..3) is painted in.
    QColor barColor(int index) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int count_;
    ColorRef color_;
};
