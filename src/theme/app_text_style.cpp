#include "theme/app_text_style.h"

#include "theme/app_fonts.h"
#include "theme/app_text.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QWidget>

namespace {

// QFont takes whole pixels or points. Points at the screen's logical resolution give the
// fractional pixel sizes of the scale (14.5, 12.5) exactly.
qreal logicalDpi() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    return dpi > 0 ? dpi : 96.0;
}

std::function<void(const AppTextStyle::CutLine&)>& cutObserver() {
    static std::function<void(const AppTextStyle::CutLine&)> observer;
    return observer;
}

// Whether the line `shown`, drawn at `origin`, reaches past the widget the painter paints,
// which clips it. A painter that clips says itself what it cuts (rows rolling out of a list).
bool pastItsWidget(const QPainter& painter, const QFontMetricsF& fm, const QPointF& origin, const QString& shown) {
    const auto* widget = dynamic_cast<const QWidget*>(painter.device());
    if (!widget || shown.isEmpty() || painter.hasClipping()) return false;
    // Across, the advance, as the elision measures; up and down, the glyphs' own ink, which
    // comes in whole pixels: hence the slack.
    constexpr qreal slack = 1;
    const QRectF ink = fm.tightBoundingRect(shown);
    const QRectF line(origin.x(), origin.y() + ink.top(), fm.horizontalAdvance(shown), ink.height());
    return !QRectF(widget->rect()).adjusted(-slack, -slack, slack, slack).contains(painter.worldTransform().mapRect(line));
}

}  // namespace

void AppTextStyle::setCutObserver(std::function<void(const CutLine&)> observer) { cutObserver() = std::move(observer); }

std::optional<qreal> AppTextStyle::variation(const QByteArray& axis) const {
    for (const auto& v : variations)
        if (v.axis == axis) return v.value;
    return std::nullopt;
}

qreal AppTextStyle::pixelSize() const { return size * AppText::scale(); }

QFont AppTextStyle::font() const {
    QFont font;
    int cut = weight;
    if (const auto face = AppFonts::faceOf(family)) {
        font.setFamilies({AppFonts::family(*face)});
        cut = AppFonts::cutWeight(*face, weight);
        if (const QString style = AppFonts::cutStyle(*face, weight); !style.isEmpty()) font.setStyleName(style);
    } else {
        font.setFamilies({family});
    }
    font.setWeight(QFont::Weight(qBound(1, cut, 1000)));
    font.setPointSizeF(pixelSize() * 72.0 / logicalDpi());
    // Tracking is measured in pixels of the design: it grows with the letters.
    if (letterSpacing) font.setLetterSpacing(QFont::AbsoluteSpacing, *letterSpacing * AppText::scale());
    return font;
}

QFontMetricsF AppTextStyle::metrics() const { return QFontMetricsF(font()); }

qreal AppTextStyle::advance(const QString& text) const { return metrics().horizontalAdvance(text); }

QString AppTextStyle::elided(const QString& text, qreal width) const {
    return metrics().elidedText(text, Qt::ElideRight, width);
}

void AppTextStyle::drawLine(QPainter& painter, const QRectF& box, const QString& text, Qt::Alignment align,
                            Elision elision) const {
    const QFont f = font();
    const QFontMetricsF fm(f, painter.device());
    const QString shown = fm.elidedText(text, Qt::ElideRight, box.width());
    const qreal line = lineHeight();

    qreal top = box.top();
    if (align & Qt::AlignVCenter) top = box.center().y() - line / 2;
    else if (align & Qt::AlignBottom) top = box.bottom() - line;
    const qreal baseline = top + (line - (fm.ascent() + fm.descent())) / 2 + fm.ascent();

    const qreal width = fm.horizontalAdvance(shown);
    qreal x = box.left();
    if (align & Qt::AlignHCenter) x = box.center().x() - width / 2;
    else if (align & Qt::AlignRight) x = box.right() - width;

    painter.save();
    painter.setFont(f);
    painter.setPen(color);
    painter.drawText(QPointF(x, baseline), shown);
    painter.restore();

    if (const auto& observer = cutObserver()) {
        if (shown != text && elision == Elision::unexpected) observer({painter.device(), text, true});
        else if (pastItsWidget(painter, fm, QPointF(x, baseline), shown)) observer({painter.device(), text, false});
    }
}

AppTextStyle AppTextStyle::withColor(const QColor& value) const {
    AppTextStyle s = *this;
    s.color = value;
    s.colorToken = nullptr;
    return s;
}

AppTextStyle AppTextStyle::withColor(ColorRef::Token token) const {
    AppTextStyle s = *this;
    s.color = token();
    s.colorToken = token;
    return s;
}

AppTextStyle AppTextStyle::withColor(const ColorRef& ref) const {
    return ref.token() ? withColor(ref.token()) : withColor(ref.resolve());
}

AppTextStyle AppTextStyle::withSize(qreal value) const {
    AppTextStyle s = *this;
    s.size = value;
    return s;
}

AppTextStyle AppTextStyle::withWeight(int value) const {
    AppTextStyle s = *this;
    s.weight = value;
    return s;
}

AppTextStyle AppTextStyle::withHeight(qreal value) const {
    AppTextStyle s = *this;
    s.height = value;
    return s;
}

AppTextStyle AppTextStyle::withLetterSpacing(std::optional<qreal> value) const {
    AppTextStyle s = *this;
    s.letterSpacing = value;
    return s;
}
