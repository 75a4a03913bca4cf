#pragma once

#include "theme/color_ref.h"
#include "theme/button_styles.h"
#include "widgets/press_scale.h"

#include <optional>

struct ButtonContent;
struct IconSpec;

// The outlined button: a lit border ring around a sheened face, the label in textPrimary.
class SecondaryButton : public PressScale {
    Q_OBJECT
public:
    explicit SecondaryButton(const QString& label, Action tap = {}, QWidget* parent = nullptr,
                             const style::SecondaryButton& st = style::SecondaryButton::standard());

    QString label() const { return label_; }
    QString faceText() const override { return label_; }
    void setLabel(const QString& label);
    void setIcon(const IconSpec* icon);
    void setButtonHeight(qreal height);
    void setRadius(qreal radius);
    void setFullWidth(bool fullWidth);
    void setBackground(ColorRef background);   // the style's unless given

protected:
    void paintFace(QPainter& painter, const QRectF& face) override;
    QSize faceSizeHint() const override;

private:
    void relayout();
    ButtonContent content() const;

    const style::SecondaryButton& st_;
    QString label_;
    const IconSpec* icon_ = nullptr;
    qreal height_;
    qreal radius_;
    bool fullWidth_ = true;
    std::optional<ColorRef> background_;   // the style's unless the caller gave one
};
