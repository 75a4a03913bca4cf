#pragma once

#include "theme/app_text_style.h"
#include "theme/color_ref.h"
#include "widgets/press_scale.h"

#include <QPointer>

#include <optional>

class Halo;
class Tween;
struct ButtonContent;
struct IconSpec;

// The filled accent button: a lit rim around a filled face, the label and optional icons in
// onAccent. Usable only when enabled and given a tap action; otherwise it fades to 0.45 on top
// of the disabled dimming and casts no shadow.
class PrimaryButton : public PressScale {
    Q_OBJECT
public:
    static constexpr qreal defaultHeight = 52;
    static constexpr qreal defaultRadius = 16;

    explicit PrimaryButton(const QString& label, Action tap = {}, QWidget* parent = nullptr);

    QString label() const { return label_; }
    QString faceText() const override { return label_; }
    void setLabel(const QString& label);
    void setLeadingIcon(const IconSpec* icon);
    void setTrailingIcon(const IconSpec* icon);
    void setButtonHeight(qreal height);
    void setRadius(qreal radius);
    void setFullWidth(bool fullWidth);
    // The fill colour (accent unless given).
    ColorRef color() const { return color_; }
    void setColor(ColorRef color);
    // Default AppText::buttonLg; the colour is always onAccent.
    void setTextStyle(std::optional<AppTextStyle> style);

    bool isUsable() const { return isPressEnabled(); }
    qreal ownOpacity() const;

protected:
    bool isPressEnabled() const override { return isEnabled() && hasTapAction(); }
    void stateRefreshed() override;
    void paintFace(QPainter& painter, const QRectF& face) override;
    QSize faceSizeHint() const override;
    void showEvent(QShowEvent* event) override;

private:
    AppTextStyle textStyle() const;
    ButtonContent content() const;
    void ensureShadow();
    void relayout();

    QString label_;
    const IconSpec* leading_ = nullptr;
    const IconSpec* trailing_ = nullptr;
    qreal height_ = defaultHeight;
    qreal radius_ = defaultRadius;
    bool fullWidth_ = true;
    ColorRef color_;
    std::optional<AppTextStyle> style_;
    Tween* usable_;
    QPointer<Halo> shadow_;   // lives in an ancestor, which may delete it first
};
