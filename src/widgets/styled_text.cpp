#include "widgets/styled_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

StyledText::StyledText(const QString& text, Style style, bool wrap, QWidget* parent)
    : QWidget(parent), text_(text), style_(std::move(style)), wrap_(wrap) {
    setAccessibleName(text);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(wrap);
    setSizePolicy(policy);
}

void StyledText::setText(const QString& text) {
    // Screens set their texts again on every refresh: the same text needs no new layout.
    if (text == text_) return;
    text_ = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void StyledText::setAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    update();
}

void StyledText::setMaximumTextWidth(int width) {
    maxWidth_ = width;
    setMaximumWidth(width);
    updateGeometry();
}

void StyledText::setWrapByLines(bool on) {
    byLines_ = on;
    wrap_ = wrap_ || on;
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(wrap_);
    setSizePolicy(policy);
    updateGeometry();
    update();
}

void StyledText::setMaximumLines(int count) {
    maxLines_ = std::max(0, count);
    setWrapByLines(true);
}

void StyledText::setElision(AppTextStyle::Elision elision) {
    elision_ = elision;
    update();
}

QStringList StyledText::shownLines(int width) const {
    QStringList found = lines(width);
    if (maxLines_ <= 0 || found.size() <= maxLines_) return found;
    // The rest joins the last line shown, which drawing cuts with an ellipsis.
    found[maxLines_ - 1] = found.mid(maxLines_ - 1).join(u' ');
    found.resize(maxLines_);
    return found;
}

QStringList StyledText::lines(int width) const {
    const QFont font = style_().font();
    QStringList found;
    for (const QString& paragraph : text_.split(u'\n')) {
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        const qsizetype before = found.size();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(std::max(1, width));
            found << paragraph.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        if (found.size() == before) found << QString();
    }
    return found;
}

QSize StyledText::sizeHint() const {
    const AppTextStyle s = style_();
    if (byLines_) {
        qreal widest = 0;
        for (const QString& paragraph : text_.split(u'\n')) widest = std::max(widest, s.advance(paragraph));
        const int width = std::min(maxWidth_, int(std::ceil(widest)));
        return {width, heightForWidth(width)};
    }
    const int width = std::min(maxWidth_, int(std::ceil(s.advance(text_))));
    return {width, wrap_ ? heightForWidth(width) : int(std::ceil(s.lineHeight()))};
}

QSize StyledText::minimumSizeHint() const {
    return {wrap_ ? std::min(sizeHint().width(), 40) : 0, int(std::ceil(style_().lineHeight()))};
}

bool StyledText::fitsUnwrapped(int width) const {
    const AppTextStyle s = style_();
    qreal widest = 0;
    for (const QString& paragraph : text_.split(u'\n')) widest = std::max(widest, s.advance(paragraph));
    return width >= int(std::ceil(widest));
}

int StyledText::heightForWidth(int width) const {
    const AppTextStyle s = style_();
    if (!wrap_) return int(std::ceil(s.lineHeight()));
    // A layout asks with the width it could give, which may exceed the widget's maximum: the
    // text wraps at the width it will really have.
    width = std::min(width, maximumWidth());
    // Text that fits its natural width keeps its lines: wrapped again there, a rounding
    // difference between the two measures could push a last word onto a line of its own.
    if (fitsUnwrapped(width)) {
        const qsizetype paragraphs = text_.split(u'\n').size();
        return int(std::ceil((maxLines_ > 0 ? std::min<qsizetype>(paragraphs, maxLines_) : paragraphs) * s.lineHeight()));
    }
    if (byLines_) return int(std::ceil(shownLines(width).size() * s.lineHeight()));
    const QRectF box = s.metrics().boundingRect(QRectF(0, 0, std::max(1, width), 1e6), Qt::TextWordWrap, text_);
    const int lines = std::max(1, int(std::round(box.height() / s.metrics().lineSpacing())));
    // Qt's wrapping sets the lines at the face's own spacing, which a tight style's line
    // height may not reach: the last line's descenders would be cut.
    return int(std::ceil(std::max(lines * s.lineHeight(), box.height())));
}

void StyledText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const AppTextStyle s = style_();
    if (!wrap_) {
        s.drawLine(p, rect(), text_, alignment_, elision_);
        return;
    }
    // At its natural width each paragraph is one line, as measured: wrapping it there could
    // still move a last word below, out of the height given.
    if (fitsUnwrapped(width()) && (maxLines_ <= 0 || text_.count(u'\n') < maxLines_)) {
        const QStringList paragraphs = text_.split(u'\n');
        const qreal block = paragraphs.size() * s.lineHeight();
        qreal y = 0;
        if (alignment_ & Qt::AlignVCenter) y = (height() - block) / 2;
        else if (alignment_ & Qt::AlignBottom) y = height() - block;
        for (const QString& paragraph : paragraphs) {
            // A box no narrower than the measure, so the line is never cut short.
            const qreal room = std::max<qreal>(width(), std::ceil(s.advance(paragraph)) + 1);
            s.drawLine(p, QRectF(0, y, room, s.lineHeight()), paragraph, (alignment_ & Qt::AlignHorizontal_Mask) | Qt::AlignTop,
                       elision_);
            y += s.lineHeight();
        }
        return;
    }
    if (byLines_) {
        qreal y = 0;
        for (const QString& line : shownLines(width())) {
            s.drawLine(p, QRectF(0, y, width(), s.lineHeight()), line, (alignment_ & Qt::AlignHorizontal_Mask) | Qt::AlignTop,
                       elision_);
            y += s.lineHeight();
        }
        return;
    }
    s.drawWrapped(p, rect(), text_, alignment_);
}
