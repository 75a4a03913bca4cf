/*
 * Breaks text into lines with QTextLayout and spaces them by the style's line height, not the
 * font's own. layoutHeight only measures when it has no painter, for heightForWidth, and also
 * draws when it has one, for paintEvent. Both take their width from textBox, so the painted lines
 * break where the measured ones did.
 */
#include "widgets/wrapped_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace {

// Lines of `text` broken to `width`, with the style's line height.
qreal layoutHeight(const AppTextStyle& style, const QString& text, qreal width, QPainter* painter, Qt::Alignment align) {
    QTextLayout layout(text, style.font());
    QTextOption option(align);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const QFontMetricsF metrics(style.font());
    const qreal line = style.lineHeight();
    // Half the spare height goes above each line: a line height of 20 over a font height of 16
    // moves the text down by 2.
    const qreal lead = (line - metrics.height()) / 2;
    qreal y = 0;
    layout.beginLayout();
    for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
        l.setLineWidth(width);
        l.setPosition(QPointF(0, y + lead));
        y += line;
    }
    layout.endLayout();
    if (painter) layout.draw(painter, QPointF());
    return y;
}

}  // namespace

WrappedText::WrappedText(const QString& text, std::function<AppTextStyle()> style, QWidget* parent)
    : QWidget(parent), text_(text), style_(std::move(style)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void WrappedText::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    updateGeometry();
    update();
}

void WrappedText::setAlignment(Qt::Alignment align) {
    align_ = align;
    update();
}

void WrappedText::setMaxTextWidth(qreal width) {
    maxWidth_ = width;
    updateGeometry();
    update();
}

QRectF WrappedText::textBox(qreal width) const {
    // A limit of 0 means none. Centred text limited to 200 in a widget 300 wide gets a box
    // starting at 50. Only the box's left edge and width are used, so its height stays 0.
    const qreal w = maxWidth_ > 0 ? std::min(width, maxWidth_) : width;
    qreal x = 0;
    if (align_ & Qt::AlignHCenter) x = (width - w) / 2;
    else if (align_ & Qt::AlignRight) x = width - w;
    return {x, 0, w, 0};
}

int WrappedText::heightForWidth(int width) const {
    return int(std::ceil(layoutHeight(style_(), text_, textBox(width).width(), nullptr, align_)));
}

QSize WrappedText::sizeHint() const {
    const AppTextStyle style = style_();
    // Rounding up and adding a pixel gives the line breaker a little more than the measured text,
    // so that a fraction does not push the last word onto a second line.
    qreal natural = std::ceil(style.advance(text_)) + 1;
    if (maxWidth_ > 0) natural = std::min(natural, maxWidth_);
    return {int(natural), heightForWidth(int(natural))};
}

QSize WrappedText::minimumSizeHint() const { return {0, int(std::ceil(style_().lineHeight()))}; }

void WrappedText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const AppTextStyle style = style_();
    const QRectF box = textBox(width());
    painter.setPen(style.color);
    // layoutHeight draws from x 0, so the origin moves to the box first.
    painter.translate(box.topLeft());
    layoutHeight(style, text_, box.width(), &painter, align_ & Qt::AlignHorizontal_Mask);
}
