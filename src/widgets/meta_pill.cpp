/*
 * Paints a text centred in a filled rounded rectangle. The size hint and the paint take their text
 * style from the same helper, so what is measured is what is drawn, and a new text asks the layout
 * for a new size as well as a repaint.
 */
#include "widgets/meta_pill.h"

#include "theme/app_colors.h"
#include "theme/app_text.h"

#include <QPainter>

#include <cmath>

namespace {

AppTextStyle pillStyle(const style::MetaPill& st) {
    return st.text.token() ? AppText::badge().withColor(st.text.token()) : AppText::badge().withColor(st.text.resolve());
}

}  // namespace

MetaPill::MetaPill(const QString& text, QWidget* parent, const style::MetaPill& st)
    : QWidget(parent), st_(st), text_(text) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text);
}

void MetaPill::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

QSize MetaPill::sizeHint() const {
    const AppTextStyle style = pillStyle(st_);
    // Text sizes are rounded up so that a fraction is not cut off: an advance of 30.2 with a
    // paddingX of 8 gives 31 + 16 = 47.
    return {int(std::ceil(style.advance(text_))) + 2 * st_.paddingX, int(std::ceil(style.lineHeight())) + 2 * st_.paddingY};
}

void MetaPill::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(st_.fill.resolve());
    p.drawRoundedRect(rect(), height() / 2.0, height() / 2.0);
    pillStyle(st_).drawLine(p, QRectF(rect()).adjusted(st_.paddingX, 0, -st_.paddingX, 0), text_, Qt::AlignCenter);
}
