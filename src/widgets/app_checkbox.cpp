#include "widgets/app_checkbox.h"

#include "theme/app_colors.h"
#include "theme/curves.h"
#include "theme/app_icons.h"
#include "theme/icon_painter.h"
#include "widgets/press_scale_accessible.h"
#include "widgets/tween.h"

#include <QPainter>

#include <cmath>

AppCheckbox::AppCheckbox(bool value, ChangeAction onChanged, qreal size, const QString& semanticLabel, QWidget* parent,
                         const style::Checkbox& st)
    : PressScale(st.pressFactor, parent, *st.press), st_(st), value_(value), lastMarkWasCheck_(value), size_(size),
      on_(new Tween(value ? 1 : 0, st.changeDuration, Curves::linear(), this)) {
    setSemantics(false);
    setSemanticLabel(semanticLabel);
    setFocusRadius(st.radiusRatio * size);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(on_, &Tween::changed, this, qOverload<>(&QWidget::update));
    setChangeAction(std::move(onChanged));
}

void AppCheckbox::setValue(bool value) {
    if (value == value_) return;
    value_ = value;
    changed();
}

void AppCheckbox::setPartial(bool partial) {
    if (partial == partial_) return;
    partial_ = partial;
    changed();
}

void AppCheckbox::changed() {
    if (showsOn()) lastMarkWasCheck_ = value_;
    on_->animateTo(showsOn() ? 1 : 0, isVisible());
    update();
    QAccessible::State states;
    states.checked = true;
    states.checkStateMixed = true;
    notifyAccessibleState(this, states);
}

void AppCheckbox::setChangeAction(ChangeAction onChanged) {
    onChanged_ = std::move(onChanged);
    setMinimumTapSize(onChanged_ ? std::optional(QSizeF(size_ + st_.tapExtra, size_ + st_.tapExtra)) : std::nullopt);
    setTapAction(onChanged_ ? Action([this] {
        if (const ChangeAction action = onChanged_) action(!value_);
    })
                            : Action());
}

AccessibleNode AppCheckbox::accessibleNode() const {
    AccessibleNode node;
    if (!onChanged_) return node;
    node.role = AccessibleNode::Role::checkbox;
    node.label = semanticLabel();
    node.checked = value_;
    node.mixed = partial_ && !value_;
    node.enabled = isPressEnabled();
    node.actionable = isActive();
    return node;
}

QSize AppCheckbox::faceSizeHint() const {
    const int side = int(std::ceil(size_));
    return {side, side};
}

void AppCheckbox::paintFace(QPainter& painter, const QRectF& face) {
    const qreal t = on_->value();
    const QRectF box(face.center().x() - size_ / 2, face.center().y() - size_ / 2, size_, size_);
    const qreal radius = st_.radiusRatio * size_;
    const QColor on = st_.on.resolve();
    const qreal half = st_.borderWidth / 2;
    painter.setPen(QPen(AppColors::lerp(st_.offBorder.resolve(), on, t), st_.borderWidth));
    painter.setBrush(AppColors::withAlpha(on, t));
    painter.drawRoundedRect(box.adjusted(half, half, -half, -half), radius - half, radius - half);
    if (t <= 0) return;

    const qreal opacity = painter.opacity();
    painter.setOpacity(opacity * t);
    const bool check = showsOn() ? value_ : lastMarkWasCheck_;
    if (check) {
        const qreal mark = st_.checkRatio * size_;
        const QRectF markBox(box.center().x() - mark / 2, box.center().y() - mark / 2, mark, mark);
        IconPainter::paint(painter, AppIcons::check, markBox, st_.mark.resolve(), st_.checkStroke);
    } else {
        const qreal dash = st_.dashRatio * size_;
        painter.setPen(Qt::NoPen);
        painter.setBrush(st_.mark.resolve());
        painter.drawRect(QRectF(box.center().x() - dash / 2, box.center().y() - st_.dashHeight / 2, dash, st_.dashHeight));
    }
    painter.setOpacity(opacity);
}
