#include "widgets/ambient_glow.h"

#include "theme/app_colors.h"

#include <QPainter>
#include <QRadialGradient>

AmbientGlow::AmbientGlow(QWidget* parent) : QWidget(parent) {
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void AmbientGlow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QRadialGradient glow(QPointF(side / 2.0, side / 2.0), side / 2.0);
    glow.setColorAt(0, AppColors::withAlpha(AppColors::accent(), 0.1));
    glow.setColorAt(1, AppColors::withAlpha(AppColors::accent(), 0));
    p.fillRect(rect(), glow);
}
