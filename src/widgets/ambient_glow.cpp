#include "widgets/ambient_glow.h"

#include "theme/app_colors.h"

#include <QPainter>
#include <QRadialGradient>

AmbientGlow::AmbientGlow(QWidget* parent, const style::AmbientGlow& st) : QWidget(parent), st_(st) {
    setFixedSize(st.side, st.side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void AmbientGlow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const qreal half = st_.side / 2.0;
    const QColor color = st_.color.resolve();
    QRadialGradient glow(QPointF(half, half), half);
    glow.setColorAt(0, AppColors::withAlpha(color, st_.centreAlpha));
    glow.setColorAt(1, AppColors::withAlpha(color, st_.edgeAlpha));
    p.fillRect(rect(), glow);
}
