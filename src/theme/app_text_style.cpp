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

// Layouts round to whole pixels and glyph ink comes in whole pixels: a pixel over cuts nothing.
constexpr qreal cutSlack = 1;

bool reachesPast(const QRectF& room, const QRectF& drawn) {
    return !room.adjusted(-cutSlack, -cutSlack, cutSlack, cutSlack).contains(drawn);
}

}  // namespace

void AppTextStyle::setCutObserver(std::function<void(const CutLine&)> observer) { cutObserver() = std::move(observer); }

void AppTextStyle::noteDrawn(const QPainter& painter, const QString& text, const QRectF& drawn, const QRectF& box) {
    const auto& observer = cutObserver();
    if (!observer || text.trimmed().isEmpty() || drawn.isEmpty()) return;
    const QPaintDevice* device = painter.device();
    if (reachesPast(box, drawn)) {
        observer({device, text, CutLine::How::pastBox, drawn, box});
        return;
    }
    // A clip may cut rows rolling out of a list above or below, on purpose; a line it crosses
    // is cut sideways.
    if (painter.hasClipping()) {
        const QRectF clip = painter.clipBoundingRect();
        const bool crossed = drawn.bottom() > clip.top() && drawn.top() < clip.bottom();
        if (crossed && (drawn.left() < clip.left() - cutSlack || drawn.right() > clip.right() + cutSlack))
            observer({device, text, CutLine::How::clipped, drawn, clip});
        return;
    }
    const auto* widget = dynamic_cast<const QWidget*>(device);
    if (!widget) return;
    const QTransform& toWidget = painter.worldTransform();
    if (reachesPast(widget->rect(), toWidget.mapRect(drawn))) {
        bool invertible = false;
        const QTransform toPainter = toWidget.inverted(&invertible);
        observer({device, text, CutLine::How::pastWidget, drawn, invertible ? toPainter.mapRect(QRectF(widget->rect())) : QRectF()});
    }
}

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

    if (!cutObserver()) return;
    if (shown != text && elision == Elision::unexpected) {
        cutObserver()({painter.device(), text, CutLine::How::elided, QRectF(x, top, fm.horizontalAdvance(text), line), box});
        return;
    }
    // Across, the advance, as the elision measures; up and down, the glyphs' own ink.
    const QRectF ink = fm.tightBoundingRect(shown);
    noteDrawn(painter, text, QRectF(x, baseline + ink.top(), width, ink.height()), box);
}

void AppTextStyle::drawWrapped(QPainter& painter, const QRectF& box, const QString& text, Qt::Alignment align) const {
    QRectF drawn;
    painter.save();
    painter.setFont(font());
    painter.setPen(color);
    painter.drawText(box, int(align) | Qt::TextWordWrap, text, &drawn);
    painter.restore();
    noteDrawn(painter, text, drawn, box);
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
