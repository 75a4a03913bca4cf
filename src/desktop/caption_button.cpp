#include "desktop/caption_button.h"

#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr double pressedOpacity = 0.16;
constexpr double hoveredOpacity = 0.10;
constexpr double destructivePressedOpacity = 0.85;
constexpr double disabledGlyphOpacity = 0.35;

QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

void strokeArrow(QPainter& p, double w, double h, double tipX, double tailX, const QColor& color) {
    p.setRenderHint(QPainter::Antialiasing, true);
    QPen pen(color, 1.1);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.drawLine(QPointF(0.5, h / 2), QPointF(w - 0.5, h / 2));
    QPainterPath head;
    head.moveTo(tailX, 0.5);
    head.lineTo(tipX, h / 2);
    head.lineTo(tailX, h - 0.5);
    p.drawPath(head);
}

// Screen readers hear a button with its label; QAccessibleWidget reports the enabled state.
QAccessibleInterface* accessibleCaptionButton(const QString& className, QObject* object) {
    if (className != QLatin1String("CaptionButton") || !object->isWidgetType()) return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Button);
}

}  // namespace

void paintCaptionGlyph(QPainter& p, CaptionGlyph glyph, const QRectF& box, const QColor& color) {
    const double w = box.width();
    const double h = box.height();
    p.save();
    p.translate(box.topLeft());
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(color, 1));
    switch (glyph) {
    case CaptionGlyph::menu:
        for (const double y : {0.2 * h + 0.5, 0.5 * h + 0.5, 0.8 * h + 0.5}) p.drawLine(QPointF(0, y), QPointF(w, y));
        break;
    case CaptionGlyph::sidebar:
        p.drawRect(QRectF(QPointF(0.5, 1.5), QPointF(w - 0.5, h - 0.5)));
        p.drawLine(QPointF(0.38 * w, 1.5), QPointF(0.38 * w, h - 0.5));
        break;
    case CaptionGlyph::back:
        strokeArrow(p, w, h, 0.5, 0.45 * w, color);
        break;
    case CaptionGlyph::forward:
        strokeArrow(p, w, h, w - 0.5, 0.55 * w, color);
        break;
    case CaptionGlyph::minimize:
        p.drawLine(QPointF(0, h / 2 + 0.5), QPointF(w, h / 2 + 0.5));
        break;
    case CaptionGlyph::maximize:
        p.drawRect(QRectF(QPointF(0.5, 0.5), QPointF(w - 0.5, h - 0.5)));
        break;
    case CaptionGlyph::restore: {
        p.drawRect(QRectF(QPointF(0.5, 2.5), QPointF(w - 2.5, h - 0.5)));
        QPainterPath behind;
        behind.moveTo(2.5, 2.5);
        behind.lineTo(2.5, 0.5);
        behind.lineTo(w - 0.5, 0.5);
        behind.lineTo(w - 0.5, h - 2.5);
        behind.lineTo(w - 2.5, h - 2.5);
        p.drawPath(behind);
        break;
    }
    case CaptionGlyph::close:
        p.setRenderHint(QPainter::Antialiasing, true);
        p.drawLine(QPointF(0, 0), QPointF(w, h));
        p.drawLine(QPointF(w, 0), QPointF(0, h));
        break;
    }
    p.restore();
}

CaptionButton::CaptionButton(CaptionGlyph glyph, const QString& label, int width, std::function<void()> onPressed,
                             QWidget* parent)
    : QWidget(parent), glyph_(glyph), onPressed_(std::move(onPressed)) {
    static const bool accessible = [] {
        QAccessible::installFactory(accessibleCaptionButton);
        return true;
    }();
    Q_UNUSED(accessible);
    setFixedSize(width, height);
    setAccessibleName(label);
    setFocusPolicy(Qt::NoFocus);
}

void CaptionButton::setGlyph(CaptionGlyph glyph, const QString& label) {
    glyph_ = glyph;
    setAccessibleName(label);
    update();
}

void CaptionButton::setColor(ColorRef color) {
    color_ = color;
    update();
}

void CaptionButton::setDestructive(bool destructive) {
    destructive_ = destructive;
    update();
}

void CaptionButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QColor color = color_.resolve();
    QColor glyphColor = isEnabled() ? color : withOpacity(color, disabledGlyphOpacity);
    if (active()) {
        if (destructive_) {
            p.fillRect(rect(), withOpacity(destructiveFill, pressed_ ? destructivePressedOpacity : 1.0));
            glyphColor = Qt::white;
        } else {
            p.fillRect(rect(), withOpacity(color, pressed_ ? pressedOpacity : hoveredOpacity));
        }
    }
    const QRectF box((width() - glyphSize) / 2, (height - glyphSize) / 2, glyphSize, glyphSize);
    paintCaptionGlyph(p, glyph_, box, glyphColor);
}

void CaptionButton::enterEvent(QEnterEvent*) {
    hovered_ = true;
    update();
}

void CaptionButton::leaveEvent(QEvent*) {
    hovered_ = false;
    pressed_ = false;
    update();
}

void CaptionButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    pressed_ = true;
    update();
}

void CaptionButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed_) return;
    pressed_ = false;
    update();
    // A release outside the button cancels the press.
    if (rect().contains(event->position().toPoint()) && isEnabled() && onPressed_) onPressed_();
}

void CaptionButton::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        pressed_ = false;
        update();
    }
}
