#include "widgets/label_and_control.h"

#include <QEvent>

#include <cmath>

LabelAndControl::LabelAndControl(QWidget* label, QWidget* control, QWidget* parent)
    : QWidget(parent), label_(label), control_(control) {
    label->setParent(this);
    control->setParent(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

bool LabelAndControl::stacks(qreal available, qreal controlNatural, qreal labelNatural) {
    return available - controlNatural - gap < std::min(labelNatural, longLabel);
}

qreal LabelAndControl::naturalWidth(const QWidget* child) { return child ? child->sizeHint().width() : 0; }

qreal LabelAndControl::heightAt(const QWidget* child, qreal width) {
    if (!child) return 0;
    return child->hasHeightForWidth() ? child->heightForWidth(int(width)) : child->sizeHint().height();
}

qreal LabelAndControl::controlWidth(qreal available) const {
    return std::clamp<qreal>(naturalWidth(control_), 0, std::max<qreal>(0, available));
}

int LabelAndControl::heightForWidth(int width) const {
    const qreal c = controlWidth(width);
    if (stacks(width, naturalWidth(control_), naturalWidth(label_)))
        return int(std::ceil(heightAt(label_, width) + stackGap + heightAt(control_, c)));
    return int(std::ceil(std::max(heightAt(label_, std::max<qreal>(0, width - c - gap)), heightAt(control_, c))));
}

QSize LabelAndControl::sizeHint() const {
    const int width = int(naturalWidth(label_) + gap + naturalWidth(control_));
    return {width, heightForWidth(width)};
}

QSize LabelAndControl::minimumSizeHint() const {
    const int width = std::max(label_ ? label_->minimumSizeHint().width() : 0,
                               control_ ? control_->minimumSizeHint().width() : 0);
    return {width, heightForWidth(width)};
}

void LabelAndControl::arrange() {
    if (!label_ || !control_) return;
    const qreal available = width();
    const qreal c = controlWidth(available);
    const qreal ch = heightAt(control_, c);
    if (isStacked()) {
        const qreal lh = heightAt(label_, available);
        label_->setGeometry(QRectF(0, 0, available, lh).toRect());
        control_->setGeometry(QRectF(0, lh + stackGap, c, ch).toRect());
        return;
    }
    const qreal lw = std::max<qreal>(0, available - c - gap);
    const qreal lh = heightAt(label_, lw);
    const qreal h = std::max(lh, ch);
    label_->setGeometry(QRectF(0, (h - lh) / 2, lw, lh).toRect());
    control_->setGeometry(QRectF(available - c, (h - ch) / 2, c, ch).toRect());
}

void LabelAndControl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

bool LabelAndControl::event(QEvent* event) {
    // A child's size hint changed.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        arrange();
    }
    return QWidget::event(event);
}
