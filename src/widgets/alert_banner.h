#pragma once

#include "theme/color_ref.h"
#include "widgets/press_scale.h"

// A tinted box with a dot, a title over a message, and a chevron: an account alert that
// leads somewhere. Announced as one node.
class AlertBanner : public PressScale {
    Q_OBJECT
public:
    AlertBanner(const QString& title, const QString& message, ColorRef color, Action onTap, QWidget* parent = nullptr);

    QString faceText() const override { return title_ + QStringLiteral(", ") + message_; }

protected:
    void paintFace(QPainter& painter, const QRectF& face) override;

private:
    QString title_;
    QString message_;
    ColorRef color_;
};
