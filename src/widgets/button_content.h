#pragma once

#include "theme/app_text_style.h"

#include <optional>

struct IconSpec;

// The row inside a button: an optional leading icon, the label on one line and an optional
// trailing icon, centred, the label cut with an ellipsis when the row does not fit.
struct ButtonContent {
    QString label;
    AppTextStyle style;            // its colour is the label's
    const IconSpec* leading = nullptr;
    const IconSpec* trailing = nullptr;
    QColor iconColor;
    qreal iconSize = 17;
    std::optional<qreal> iconStroke;
    qreal gap = 9;

    qreal naturalWidth() const;
    void paint(QPainter& painter, const QRectF& box) const;
};
