#pragma once

#include "theme/color_ref.h"
#include "widgets/press_scale.h"

struct ButtonContent;
struct IconSpec;

// The outlined button: a lit border ring around a sheened face, the label in textPrimary.
class SecondaryButton : public PressScale {
    Q_OBJECT
public:
    static constexpr qreal defaultHeight = 48;
    static constexpr qreal defaultRadius = 14;

    explicit SecondaryButton(const QString& label, Action tap = {}, QWidget* parent = nullptr);

    QString label() const { return label_; }
    QString faceText() const override { return label_; }
    void setLabel(const QString& label);
    void setIcon(const IconSpec* icon);
    void setButtonHeight(qreal height);
    void setRadius(qreal radius);
    void setFullWidth(bool fullWidth);
    void setBackground(ColorRef background);   // surface3 unless given

protected:
    void paintFace(QPainter& painter, const QRectF& face) override;
    QSize faceSizeHint() const override;

private:
    void relayout();
    ButtonContent content() const;

    QString label_;
    const IconSpec* icon_ = nullptr;
    qreal height_ = defaultHeight;
    qreal radius_ = defaultRadius;
    bool fullWidth_ = true;
    ColorRef background_;
};
