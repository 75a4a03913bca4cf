#include "widgets/app_card.h"

#include "theme/app_colors.h"
#include "theme/shadows.h"
#include "widgets/halo.h"

#include <QPainter>
#include <QVBoxLayout>

AppCard::AppCard(QWidget* child, Options options, QWidget* parent)
    : QWidget(parent), child_(child), options_(options) {
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    const QMargins& pad = options.padding;
    if (isLit())
        // The rim takes one pixel on every side, inside the box.
        layout->setContentsMargins(pad + QMargins(1, 1, 1, 1));
    else
        layout->setContentsMargins(0, qRound(pad.top() / 2.0), 0, qRound(pad.bottom() / 2.0));
    if (child) layout->addWidget(child);
}

QColor AppCard::faceColor() const {
    if (options_.face) return options_.face->resolve();
    return options_.raised ? AppColors::surface2() : AppColors::surface1();
}

QColor AppCard::borderColor() const {
    if (options_.border) return options_.border->resolve();
    return options_.raised ? AppColors::border() : AppColors::divider();
}

QColor AppCard::edgeColor() const { return options_.raised ? AppColors::edgeLitStrong() : AppColors::edgeLit(); }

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
    p.setBrush(AppColors::litBorder(borderColor(), edgeColor()));
    p.drawRoundedRect(rect(), r, r);
    p.setBrush(AppColors::sheen(faceColor(), options_.raised ? 0.05 : 0.035));
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), r - 1, r - 1);
}
