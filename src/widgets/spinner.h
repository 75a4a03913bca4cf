#pragma once

#include "theme/app_colors.h"
#include "theme/color_ref.h"
#include "theme/indicator_styles.h"

#include <QWidget>

#include <optional>

class QVariantAnimation;

// A quarter arc turning clockwise once a turn of its style over a full circle of track, while
// shown. It turns even when the platform asks for reduced motion: it is the one sign of work
// going on.
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(qreal size, ColorRef color = &AppColors::accent, std::optional<ColorRef> track = {},
                     QWidget* parent = nullptr, const style::Spinner& st = style::Spinner::standard());

    void setColors(ColorRef color, std::optional<ColorRef> track = {});
    qreal angle() const;   // degrees of the current turn
    bool isTurning() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    const style::Spinner& st_;
    qreal size_;
    ColorRef color_;
    std::optional<ColorRef> track_;
    QVariantAnimation* rotation_;
};
