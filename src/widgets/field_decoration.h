#pragma once

#include "theme/app_text_style.h"

#include <QMarginsF>
#include <QString>

#include <optional>

class QLineEdit;

// What the client's text fields share: the hint and the padding that centres one line in the
// field's box. The field draws its own box, so there is no frame and no length counter.
struct FieldDecoration {
    QString hint;
    std::optional<AppTextStyle> hintStyle;
    QMarginsF padding;

    // Frame off, hint (in the hint style's colour) and padding set.
    void apply(QLineEdit* field) const;
};

FieldDecoration fieldDecoration(const QString& hint, std::optional<AppTextStyle> hintStyle, const QMarginsF& padding);

// Top and bottom insets that centre one line of `style` (a 1.2 line and 14 pixels when the
// style gives none) in a box `height` high with a 1 pixel border, and `left` on the left.
QMarginsF fieldPadding(const std::optional<AppTextStyle>& style, qreal height, qreal left = 0);
