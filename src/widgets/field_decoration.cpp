#include "widgets/field_decoration.h"

#include <QLineEdit>

#include <algorithm>
#include <cmath>

void FieldDecoration::apply(QLineEdit* field) const {
    field->setFrame(false);
    field->setPlaceholderText(hint);
    // A line edit writes its hint in its own font; the hint style lends it its colour.
    if (hintStyle) {
        QPalette palette = field->palette();
        palette.setColor(QPalette::PlaceholderText, hintStyle->colorToken ? hintStyle->colorToken() : hintStyle->color);
        field->setPalette(palette);
    }
    field->setTextMargins(int(std::round(padding.left())), int(std::round(padding.top())),
                          int(std::round(padding.right())), int(std::round(padding.bottom())));
}

FieldDecoration fieldDecoration(const QString& hint, std::optional<AppTextStyle> hintStyle, const QMarginsF& padding) {
    return {hint, std::move(hintStyle), padding};
}

QMarginsF fieldPadding(const std::optional<AppTextStyle>& style, qreal height, qreal left) {
    const qreal ratio = style && style->height > 0 ? style->height : 1.2;
    const qreal size = style ? style->size : 14;
    const qreal inner = std::max<qreal>(0, height - 2);
    const qreal inset = std::clamp((height - 2 - ratio * size) / 2, qreal(0), inner);
    return {left, inset, 0, inset};
}
