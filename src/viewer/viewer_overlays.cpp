#include "viewer/viewer_overlays.h"

#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/icon_painter.h"
#include "viewer/on_device_colors.h"

#include <QPainter>

#include <cmath>

namespace {

AppTextStyle labelStyle() { return AppText::monoXs().withColor(on_device::text()); }
AppTextStyle chipStyle() { return AppText::labelXs().withColor(on_device::text()); }
const QColor pillGround = QColor::fromRgbF(0.04f, 0.05f, 0.05f, 0.82f);

}  // namespace

// ---- FloatingLabel

FloatingLabel::FloatingLabel(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
}

void FloatingLabel::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    setAccessibleName(text);
    resize(sizeHint());
    update();
}

QSize FloatingLabel::sizeHint() const {
    const AppTextStyle style = labelStyle();
    return {int(std::ceil(style.advance(text_))) + 2 * padX, int(std::ceil(style.lineHeight())) + 2 * padY};
}

void FloatingLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(pillGround);
    p.drawRoundedRect(rect(), height() / 2.0, height() / 2.0);
    labelStyle().drawLine(p, rect(), text_, Qt::AlignCenter);
}

// ---- CaptureOnChip

namespace {
constexpr qreal dot = 7;
constexpr qreal cross = 10;
constexpr qreal chipPad = 10;
constexpr qreal chipGap = 6;
}  // namespace

CaptureOnChip::CaptureOnChip(const QString& label, Action action, QWidget* parent)
    : PressScale(0.94, parent), label_(label) {
    setSemanticLabel(label + QStringLiteral(". Turn off"));
    setHoverFill(false);
    setFocusRadius(height / 2.0);
    setTapAction(std::move(action));
}

QSize CaptureOnChip::faceSizeHint() const {
    return {int(std::ceil(chipPad + dot + chipGap + chipStyle().advance(label_) + chipGap + cross + chipPad)), height};
}

void CaptureOnChip::paintFace(QPainter& painter, const QRectF& face) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(pillGround);
    painter.drawRoundedRect(face, face.height() / 2, face.height() / 2);
    qreal x = face.left() + chipPad;
    painter.setBrush(on_device::danger());
    painter.drawEllipse(QRectF(x, face.center().y() - dot / 2, dot, dot));
    x += dot + chipGap;
    const qreal textWidth = chipStyle().advance(label_);
    chipStyle().drawLine(painter, QRectF(x, face.top(), textWidth + 1, face.height()), label_, Qt::AlignVCenter | Qt::AlignLeft);
    x += textWidth + chipGap;
    IconPainter::paint(painter, AppIcons::close, QRectF(x, face.center().y() - cross / 2, cross, cross), on_device::muted());
}
