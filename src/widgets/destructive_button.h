#pragma once

#include "theme/button_styles.h"
#include "widgets/press_scale.h"

// The full-width button of destructive actions, in the error colour: filled, or tinted with
// an error-coloured border.
class DestructiveButton : public PressScale {
    Q_OBJECT
public:
    DestructiveButton(const QString& label, Action tap, bool filled, QWidget* parent = nullptr,
                      const style::DestructiveButton& st = style::DestructiveButton::standard());

    QString label() const { return label_; }
    QString faceText() const override { return label_; }
    void setLabel(const QString& label);
    bool isFilled() const { return filled_; }
    void setFilled(bool filled);

protected:
    void paintFace(QPainter& painter, const QRectF& face) override;
    QSize faceSizeHint() const override;

private:
    const style::DestructiveButton& st_;
    QString label_;
    bool filled_;
};
