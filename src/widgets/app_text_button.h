#pragma once

#include "theme/app_text_style.h"
#include "theme/color_ref.h"
#include "theme/button_styles.h"
#include "widgets/press_scale.h"

#include <optional>

// A text-only button (or link): the label in its colour, with a 34 pixel tap target.
class AppTextButton : public PressScale {
    Q_OBJECT
public:
    explicit AppTextButton(const QString& label, Action tap = {}, QWidget* parent = nullptr,
                           const style::TextButton& st = style::TextButton::standard());

    QString label() const { return label_; }
    QString faceText() const override { return label_; }
    void setLabel(const QString& label);
    void setColor(ColorRef color);                            // the style's unless given
    void setTextStyle(std::optional<AppTextStyle> style);    // AppText::labelStrong unless given

protected:
    void paintFace(QPainter& painter, const QRectF& face) override;
    QSize faceSizeHint() const override;
    QSize faceMinimumSizeHint() const override;

private:
    AppTextStyle style() const;

    const style::TextButton& st_;
    QString label_;
    std::optional<ColorRef> color_;   // the style's unless the caller gave one
    std::optional<AppTextStyle> style_;
};
