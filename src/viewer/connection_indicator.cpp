#include "viewer/connection_indicator.h"

#include "theme/app_text.h"
#include "theme/curves.h"
#include "theme/reduced_motion.h"
#include "widgets/status_dot.h"

#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace {

// On the viewer's near-black ground, whatever the palette.
const QColor labelColor = QColor(0xF2, 0xF4, 0xF7);
const QColor latencyColor = QColor(0xF2, 0xF4, 0xF7, 0x99);
constexpr qreal fillAlpha = 0.06;
constexpr qreal borderAlpha = 0.28;   // of the quality's colour: a faint ring of it

AppTextStyle labelStyle() { return AppText::interfaceStyle(600, 11, 14, labelColor); }
AppTextStyle latencyStyle() { return AppText::monoStyle(400, 10.5, 14, latencyColor); }

QColor qualityColor(ConnectionQuality quality) { return QColor::fromRgba(quality.onDeviceColor()); }

QColor mix(const QColor& a, const QColor& b, qreal t) {
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

}  // namespace

ConnectionIndicator::ConnectionIndicator(ConnectionQuality quality, int latencyMs, QWidget* parent)
    : QWidget(parent),
      quality_(quality),
      latencyMs_(latencyMs),
      dot_(new StatusDot(qualityColor(quality), dotSize, false, pulsePeriod, this)),
      tintFrom_(qualityColor(quality)),
      tint_(tintFrom_),
      change_(new QVariantAnimation(this)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
    change_->setDuration(int(changeTime.count()));
    change_->setEasingCurve(Curves::easeOutCubic());
    change_->setStartValue(0.0);
    change_->setEndValue(1.0);
    connect(change_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        tint_ = mix(tintFrom_, qualityColor(quality_), value.toReal());
        update();
    });
    follow();
}

void ConnectionIndicator::set(ConnectionQuality quality, int latencyMs) {
    if (quality == quality_ && latencyMs == latencyMs_) return;
    if (quality != quality_) {
        tintFrom_ = tint_;
        quality_ = quality;
        change_->stop();
        if (ReducedMotion::enabled()) tint_ = qualityColor(quality_);
        else change_->start();
    }
    latencyMs_ = latencyMs;
    follow();
    updateGeometry();   // the label and the figure change the pill's width
    update();
}

QString ConnectionIndicator::latencyText() const { return QString::number(latencyMs_) + QStringLiteral(" ms"); }

void ConnectionIndicator::follow() {
    dot_->setColor(qualityColor(quality_));
    dot_->setPulse(quality_ == ConnectionQuality::reconnecting, pulsePeriod);
    setAccessibleName(quality_.label() + QStringLiteral(", ") + latencyText());
}

QSize ConnectionIndicator::sizeHint() const {
    const qreal width = padX + dotSize + gap + labelStyle().advance(quality_.label()) + gap + latencyStyle().advance(latencyText()) + padX;
    const qreal height = padY + std::max(labelStyle().lineHeight(), latencyStyle().lineHeight()) + padY;
    return {int(std::ceil(width)), int(std::ceil(height))};
}

void ConnectionIndicator::resizeEvent(QResizeEvent*) {
    dot_->setGeometry(padX, int(std::round((height() - dotSize) / 2)), int(dotSize), int(dotSize));
}

void ConnectionIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = pill.height() / 2;
    QColor fill = labelColor;
    fill.setAlphaF(fillAlpha);
    QColor border = tint_;
    border.setAlphaF(borderAlpha);
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    p.drawRoundedRect(pill, radius, radius);

    qreal x = padX + dotSize + gap;
    const AppTextStyle label = labelStyle();
    const qreal labelWidth = label.advance(quality_.label());
    label.drawLine(p, QRectF(x, 0, labelWidth + 1, height()), quality_.label());
    x += labelWidth + gap;
    latencyStyle().drawLine(p, QRectF(x, 0, width() - x - padX + 1, height()), latencyText());
}
