#include "widgets/empty_device_illustration.h"

#include "theme/app_colors.h"
#include "widgets/signal_glyph.h"

#include <QPainter>

namespace {

constexpr QSizeF faintPhone{76, 132};
constexpr qreal faintRadius = 16;
constexpr qreal faintTop = 22;
constexpr qreal faintInset = 8;
constexpr qreal tilt = 10;
constexpr QRectF frontPhone{33, 6, 84, 148};
constexpr qreal frontRadius = 18;
constexpr qreal frontBorderAlpha = 0.4;
constexpr qreal glyphSize = 40;

void paintFaint(QPainter& p, const QRectF& rect, qreal degrees) {
    p.save();
    p.translate(rect.center());
    p.rotate(degrees);
    p.translate(-rect.center());
    p.setBrush(AppColors::surface1());
    p.setPen(QPen(AppColors::divider(), 1));
    p.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), faintRadius, faintRadius);
    p.restore();
}

}  // namespace

EmptyDeviceIllustration::EmptyDeviceIllustration(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
    auto* glyph = new SignalGlyph(glyphSize, this);
    glyph->move((frontPhone.center() - QPointF(glyphSize / 2, glyphSize / 2)).toPoint());
}

void EmptyDeviceIllustration::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Qt turns clockwise for positive angles (the y axis points down).
    paintFaint(p, QRectF(QPointF(faintInset, faintTop), faintPhone), -tilt);
    paintFaint(p, QRectF(QPointF(width() - faintInset - faintPhone.width(), faintTop), faintPhone), tilt);
    p.setBrush(AppColors::surface3());
    p.setPen(QPen(AppColors::withAlpha(AppColors::accent(), frontBorderAlpha), 1));
    p.drawRoundedRect(frontPhone.adjusted(0.5, 0.5, -0.5, -0.5), frontRadius, frontRadius);
}
