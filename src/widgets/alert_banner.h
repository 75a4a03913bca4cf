#pragma once

#include "theme/color_ref.h"
#include "theme/surface_styles.h"
#include "widgets/press_scale.h"

class StyledText;

// A tinted box with a dot, a title over a message, and a chevron: an account alert that
// leads somewhere. Announced as one node.
class AlertBanner : public PressScale {
    Q_OBJECT
public:
    AlertBanner(const QString& title, const QString& message, ColorRef color, Action onTap, QWidget* parent = nullptr,
                const style::AlertBanner& st = style::AlertBanner::standard());

    QString faceText() const override { return title_ + QStringLiteral(", ") + message_; }
    QString title() const { return title_; }
    QString message() const { return message_; }
    // Changed in place: the banner keeps its focus and hover.
    void setTitle(const QString& title);
    void setMessage(const QString& message);

protected:
    void paintFace(QPainter& painter, const QRectF& face) override;

private:
    const style::AlertBanner& st_;
    QString title_;
    QString message_;
    StyledText* titleText_ = nullptr;
    StyledText* messageText_ = nullptr;
    ColorRef color_;
};
