#include "widgets/phone_status_mark.h"

#include "models/rozor_odive.h"
#include "theme/app_colors.h"
#include "theme/indicator_styles.h"

#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

PhoneStatusMark PhoneStatusMark::of(const RozorOdive& phone) {
    const DeviceStatus status = phone.status;
    PhoneStatusMark mark;
    switch (status) {
    case DeviceStatus::online: mark.color = AppColors::online(); return mark;
    case DeviceStatus::offline: mark.color = AppColors::error(); return mark;
    case DeviceStatus::provisioning:
        mark.kind = Kind::progress;
        mark.color = AppColors::accent();
        // A NaN progress reads as nothing done rather than reaching the painter.
        mark.fraction = std::isfinite(phone.setUpProgress) ? std::clamp(phone.setUpProgress, 0.0, 1.0) : 0.0;
        mark.endless = phone.settingUp;
        return mark;
    default: break;
    }
    mark.color = QColor::fromRgba(status.color());
    if (status.isTransitional()) mark.kind = Kind::spinner;
    return mark;
}

void PhoneStatusMark::paint(QPainter& p, const QRectF& area, qreal angle) const {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = area.center();
    if (kind == Kind::dot) {
        const auto& dot = style::StatusDot::standard();
        // The glow of a lit dot, kept inside the mark's own neighbourhood.
        if (color != dot.unlit.resolve()) {
            const qreal reach = dotSize * dot.glowBlur;
            QRadialGradient glow(centre, reach);
            glow.setColorAt(0, AppColors::withAlpha(color, dot.glowAlpha * AppColors::glowStrength()));
            glow.setColorAt(1, AppColors::withAlpha(color, 0));
            p.setPen(Qt::NoPen);
            p.setBrush(glow);
            p.drawEllipse(centre, reach, reach);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(centre, dotSize / 2, dotSize / 2);
        p.restore();
        return;
    }
    const qreal stroke = kind == Kind::progress ? progressStroke : spinnerStroke;
    const QRectF ring = QRectF(area.topLeft(), QSizeF(box, box))
                            .translated((area.width() - box) / 2, (area.height() - box) / 2)
                            .adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    const QColor track = kind == Kind::progress
                             ? AppColors::track()
                             : AppColors::withAlpha(color, color.alphaF() * style::Spinner::standard().trackAlpha);
    QPen pen(track, stroke, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(ring);
    pen.setColor(color);
    p.setPen(pen);
    // From the top, clockwise (Qt counts angles anticlockwise in 1/16 degrees).
    if (kind == Kind::progress && !endless) {
        if (fraction > 0) p.drawArc(ring, 90 * 16, -int(std::lround(fraction * 360 * 16)));
    } else {
        p.translate(centre);
        p.rotate(angle);
        p.translate(-centre);
        p.drawArc(ring, 90 * 16, -90 * 16);
    }
    p.restore();
}
