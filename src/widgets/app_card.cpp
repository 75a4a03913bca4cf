#include "widgets/app_card.h"

#include "theme/app_colors.h"
#include "theme/shadows.h"
#include "widgets/halo.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

AppCard::AppCard(QWidget* child, Options options, QWidget* parent, const style::Card& st)
    : QWidget(parent), st_(st), child_(child), options_(options) {
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    const QMargins& pad = options.padding;
    const int rim = int(std::ceil(st.rimWidth));
    if (isLit())
        // The rim takes its width on every side, inside the box.
        layout->setContentsMargins(pad + QMargins(rim, rim, rim, rim));
    else
        layout->setContentsMargins(0, qRound(pad.top() / 2.0), 0, qRound(pad.bottom() / 2.0));
    if (child) layout->addWidget(child);
}

QColor AppCard::faceColor() const {
    if (options_.face) return options_.face->resolve();
    return options_.raised ? st_.raisedFace.resolve() : st_.face.resolve();
}

QColor AppCard::borderColor() const {
    if (options_.border) return options_.border->resolve();
    return options_.raised ? st_.raisedBorder.resolve() : st_.border.resolve();
}

QColor AppCard::edgeColor() const { return options_.raised ? st_.raisedEdge.resolve() : st_.edge.resolve(); }

void AppCard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!castsShadow() || shadow_ || !parentWidget()) return;
    shadow_ = new Halo(this, Halo::Layer::below, Shadows::extent(Shadows::card()),
                       [this](QPainter& painter, const QRectF& target) {
                           Shadows::paint(painter, Shadows::card(), target, options_.radius);
                       });
    shadow_->setWanted(true);
}

void AppCard::paintEvent(QPaintEvent*) {
    if (!isLit()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const qreal r = options_.radius;
    const qreal rim = st_.rimWidth;
    const QRectF inner = QRectF(rect()).adjusted(rim, rim, -rim, -rim);
    const QColor face = faceColor();
    p.setBrush(AppColors::litBorder(borderColor(), edgeColor()));
    if (face.alpha() == 255) {
        // An opaque face covers the fill's middle; one fill leaves no seam along the rim's inside.
        p.drawRoundedRect(rect(), r, r);
    } else {
        // A see-through face would let the border show through it: the border is only a ring.
        QPainterPath ring;
        ring.setFillRule(Qt::OddEvenFill);
        ring.addRoundedRect(QRectF(rect()), r, r);
        ring.addRoundedRect(inner, r - rim, r - rim);
        p.drawPath(ring);
    }
    p.setBrush(AppColors::sheen(face, options_.raised ? st_.raisedSheen : st_.sheen));
    p.drawRoundedRect(inner, r - rim, r - rim);
}
