#pragma once

#include "theme/app_text_style.h"
#include "theme/color_ref.h"
#include "widgets/press_scale.h"

// "Continue with Google": a bordered box with Google's mark and the label centred in it at their
// natural width. The label is cut with an ellipsis when the box is narrow; the mark always stays whole.
class PlatformAuthButton : public PressScale {
    Q_OBJECT
public:
    static constexpr qreal radius = 14;
    static constexpr qreal markGap = 10;
    static constexpr qreal sidePadding = 21;   // in the natural width, as the other buttons'

    PlatformAuthButton(ColorRef fill, ColorRef textColor, qreal height, qreal fontSize, Action onTap,
                       QWidget* parent = nullptr);

    static QString label() { return QStringLiteral("Continue with Google"); }
    QString faceText() const override { return label(); }
    // The label as it fits the box now, and where the mark is drawn (face coordinates).
    QString shownText() const;
    QRectF markRect() const;

protected:
    void paintFace(QPainter& painter, const QRectF& face) override;
    QSize faceSizeHint() const override;
    QSize faceMinimumSizeHint() const override;

private:
    struct Placement {
        QRectF mark;
        QRectF text;
        QString shown;
    };
    Placement place(const QRectF& face) const;
    AppTextStyle textStyle() const;

    ColorRef fill_;
    ColorRef textColor_;
    qreal height_;
    qreal fontSize_;
};
