#pragma once

#include "theme/app_colors.h"
#include "theme/color_ref.h"
#include "theme/indicator_styles.h"

#include <QWidget>

// Four rising bars, the first `count` of them lit in the colour, the rest dim.
class SignalBars : public QWidget {
    Q_OBJECT
public:
    explicit SignalBars(int count, ColorRef color = &AppColors::online, QWidget* parent = nullptr,
                        const style::SignalBars& st = style::SignalBars::standard());

    int count() const { return count_; }
    void setCount(int count);
    ColorRef color() const { return color_; }
    void setColor(ColorRef color);
    // The colour bar `index` (0..3) is painted in.
    QColor barColor(int index) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const style::SignalBars& st_;
    int count_;
    ColorRef color_;
};
