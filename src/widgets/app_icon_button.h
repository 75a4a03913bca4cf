#pragma once

#include "theme/button_styles.h"
#include "theme/color_ref.h"
#include "widgets/press_scale.h"

#include <optional>

struct IconSpec;

// A square icon button: a rounded box with an optional border and the icon centred, its tap
// target at least 34 pixels whatever the box size (callers use boxes of 26 to 52 and icons of
// 14 to 19). Sizes not given are the style's.
class AppIconButton : public PressScale {
    Q_OBJECT
public:
    AppIconButton(const IconSpec& icon, Action tap, const QString& semanticLabel, std::optional<qreal> boxSize = {},
                  std::optional<qreal> iconSize = {}, std::optional<qreal> radius = {}, QWidget* parent = nullptr,
                  const style::IconButton& st = style::IconButton::standard());

    void setIcon(const IconSpec& icon);
    const IconSpec& icon() const { return *icon_; }
    void setBoxSize(qreal size);
    qreal boxSize() const { return boxSize_; }
    void setIconSize(qreal size);
    void setRadius(qreal radius);
    void setBackground(ColorRef background);           // the style's unless given
    void setBorderColor(std::optional<ColorRef> color);   // the style's unless given; nullopt: none
    void setIconColor(ColorRef color);                  // the style's unless given

protected:
    void paintFace(QPainter& painter, const QRectF& face) override;
    QSize faceSizeHint() const override;

private:
    const style::IconButton& st_;
    const IconSpec* icon_;
    qreal boxSize_;
    qreal iconSize_;
    qreal radius_;
    std::optional<ColorRef> background_;   // the style's unless the caller gave one
    std::optional<ColorRef> border_;
    std::optional<ColorRef> iconColor_;
};
