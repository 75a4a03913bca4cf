#pragma once

#include "widgets/press_scale.h"

// The full-width button of destructive actions, in the error colour: filled, or tinted with
// an error-coloured border.
class DestructiveButton : public PressScale {
    Q_OBJECT
public:
    static constexpr qreal height = 48;
    static constexpr qreal radius = 14;

    DestructiveButton(const QString& label, Action tap, bool filled, QWidget* parent = nullptr);

    QString label() const { return label_; }
    QString faceText() const override { return label_; }
    void setLabel(const QString& label);
    bool isFilled() const { return filled_; }
    void setFilled(bool filled);

protected:
    void paintFace(QPainter& painter, const QRectF& face) override;
    QSize faceSizeHint() const override;

private:
    QString label_;
    bool filled_;
};
