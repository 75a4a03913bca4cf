/*
 * Draws two small pills over the picture: a text label that lets presses through, and a chip with
 * a dot, a label and a cross that runs an action when tapped. Each measures its text with the
 * style it paints with, so size and drawing agree. The label resizes itself when its text changes,
 * while the chip gives its size and face to PressScale.
 */
#include "viewer/viewer_overlays.h"

#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/icon_painter.h"
#include "viewer/on_device_colors.h"

#include <QPainter>

#include <cmath>

namespace {

AppTextStyle floatingLabelStyle() { return AppText::monoXs().withColor(on_device::text()); }
AppTextStyle captureChipStyle() { return AppText::labelXs().withColor(on_device::text()); }
// Nearly black at 82% opacity, so the picture still shows faintly through.
const QColor overlayGround = QColor::fromRgbF(0.04f, 0.05f, 0.05f, 0.82f);

}  // namespace

// ---- FloatingLabel

FloatingLabel::FloatingLabel(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Leaves the corners outside the rounded shape see-through.
    setAttribute(Qt::WA_TranslucentBackground);
}

void FloatingLabel::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    setAccessibleName(text);
    // The top left corner stays put, so a label meant to be centred has to be placed again after
    // its text changes.
    resize(sizeHint());
    update();
}

QSize FloatingLabel::sizeHint() const {
    const AppTextStyle style = floatingLabelStyle();
    // Rounded up so a fraction of a pixel is not cut off: an advance of 41.2 takes 42, plus padX
    // on both sides.
    return {int(std::ceil(style.advance(text_))) + 2 * padX, int(std::ceil(style.lineHeight())) + 2 * padY};
}

void FloatingLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(overlayGround);
    p.drawRoundedRect(rect(), height() / 2.0, height() / 2.0);
    floatingLabelStyle().drawLine(p, rect(), text_, Qt::AlignCenter);
}

// ---- CaptureOnChip

namespace {
constexpr qreal chipDot = 7;
constexpr qreal chipCross = 10;
constexpr qreal chipInnerPad = 10;
constexpr qreal chipInnerGap = 6;
}  // namespace

CaptureOnChip::CaptureOnChip(const QString& label, Action action, QWidget* parent)
    : PressScale(0.94, parent), label_(label) {
    setSemanticLabel(label + QStringLiteral(". Turn off"));
    setHoverFill(false);
    setFocusRadius(height / 2.0);
    setTapAction(std::move(action));
}

QSize CaptureOnChip::faceSizeHint() const {
    // The terms follow the order paintFace draws in, and the two must change together. A label
    // 40.3 wide gives 10 + 7 + 6 + 40.3 + 6 + 10 + 10 = 89.3, so 90.
    return {int(std::ceil(chipInnerPad + chipDot + chipInnerGap + captureChipStyle().advance(label_) + chipInnerGap + chipCross + chipInnerPad)), height};
}

void CaptureOnChip::paintFace(QPainter& painter, const QRectF& face) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(overlayGround);
    painter.drawRoundedRect(face, face.height() / 2, face.height() / 2);
    // x walks from left to right: with that label and a face starting at 0, the dot is at 10, the
    // text at 23 and the cross at 69.3.
    qreal x = face.left() + chipInnerPad;
    painter.setBrush(on_device::danger());
    painter.drawEllipse(QRectF(x, face.center().y() - chipDot / 2, chipDot, chipDot));
    x += chipDot + chipInnerGap;
    const qreal textWidth = captureChipStyle().advance(label_);
    // The spare pixel is only room for the text; x moves on by the bare width, so the cross stays
    // where the size hint counts it.
    captureChipStyle().drawLine(painter, QRectF(x, face.top(), textWidth + 1, face.height()), label_, Qt::AlignVCenter | Qt::AlignLeft);
    x += textWidth + chipInnerGap;
    IconPainter::paint(painter, AppIcons::close, QRectF(x, face.center().y() - chipCross / 2, chipCross, chipCross), on_device::muted());
}
