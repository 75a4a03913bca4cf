#pragma once

#include "theme/app_text_style.h"
#include "theme/button_styles.h"
#include "theme/color_ref.h"
#include "widgets/press_scale.h"

#include <QPointer>

#include <optional>

class Halo;
class Tween;
struct ButtonContent;
struct IconSpec;

// The filled accent button: a lit rim around a filled face, the label and optional icons in
// onAccent. Usable only when enabled and given a tap action; otherwise it turns to the style's
// steeped face under the disabled dimming and casts no shadow.
class PrimaryButton : public PressScale {
    Q_OBJECT
public:
    explicit PrimaryButton(const QString& label, Action tap = {}, QWidget* parent = nullptr,
                           const style::PrimaryButton& st = style::PrimaryButton::standard());

    QString label() const { return label_; }
    QString faceText() const override { return label_; }
    void setLabel(const QString& label);
    void setLeadingIcon(const IconSpec* icon);
    void setTrailingIcon(const IconSpec* icon);
    qreal buttonHeight() const { return height_; }
    void setButtonHeight(qreal height);
    qreal radius() const { return radius_; }
    void setRadius(qreal radius);
    void setFullWidth(bool fullWidth);
    // The fill colour (the style's unless given).
    ColorRef color() const { return color_.value_or(st_.color); }
    void setColor(ColorRef color);
    // The label's and icons' colour (the style's content colour unless given): a fill other than
    // the accent may need another for the label to read on it.
    ColorRef contentColor() const { return content_.value_or(st_.content); }
    void setContentColor(ColorRef color);
    // Default AppText::buttonLg; its colour is always contentColor().
    void setTextStyle(std::optional<AppTextStyle> style);

    bool isUsable() const { return isPressEnabled(); }
    // 1 shows the coloured face, 0 the steeped one of an unusable button; between them while it
    // changes.
    qreal usableLook() const;

protected:
    bool isPressEnabled() const override { return isEnabled() && hasTapAction(); }
    void stateRefreshed() override;
    void paintFace(QPainter& painter, const QRectF& face) override;
    QSize faceSizeHint() const override;
    void showEvent(QShowEvent* event) override;

private:
    AppTextStyle textStyle() const;
    ButtonContent content() const;
    void paintShell(QPainter& painter, const QRectF& face, const QBrush& rim, const QBrush& fill) const;
    void ensureShadow();
    void relayout();

    const style::PrimaryButton& st_;
    QString label_;
    const IconSpec* leading_ = nullptr;
    const IconSpec* trailing_ = nullptr;
    qreal height_;
    qreal radius_;
    bool fullWidth_ = true;
    std::optional<ColorRef> color_;   // the style's unless the caller gave one
    std::optional<ColorRef> content_;   // likewise
    std::optional<AppTextStyle> style_;
    Tween* usable_;
    QPointer<Halo> shadow_;   // lives in an ancestor, which may delete it first
};
