#include "widgets/app_checkbox.h"

#include "theme/app_colors.h"
#include "theme/curves.h"
#include "theme/app_icons.h"
#include "theme/icon_painter.h"
#include "widgets/press_scale_accessible.h"
#include "widgets/tween.h"

#include <QPainter>

#include <cmath>

AppCheckbox::AppCheckbox(bool value, ChangeAction onChanged, qreal size, const QString& semanticLabel, QWidget* parent)
    : PressScale(0.9, parent), value_(value), lastMarkWasCheck_(value), size_(size),
      on_(new Tween(value ? 1 : 0, changeDuration, Curves::linear(), this)) {
    setSemantics(false);
    setSemanticLabel(semanticLabel);
    setFocusRadius(0.28 * size);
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
    setMinimumTapSize(onChanged_ ? std::optional(QSizeF(size_ + 14, size_ + 14)) : std::nullopt);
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
    const qreal radius = 0.28 * size_;
    const QColor accent = AppColors::accent();

    painter.setPen(QPen(AppColors::lerp(AppColors::textMuted(), accent, t), 1.5));
    painter.setBrush(AppColors::withAlpha(accent, t));
    painter.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), radius - 0.75, radius - 0.75);
    if (t <= 0) return;

    const qreal opacity = painter.opacity();
    painter.setOpacity(opacity * t);
    const bool check = showsOn() ? value_ : lastMarkWasCheck_;
    if (check) {
        const qreal mark = 0.72 * size_;
        const QRectF markBox(box.center().x() - mark / 2, box.center().y() - mark / 2, mark, mark);
        IconPainter::paint(painter, AppIcons::check, markBox, AppColors::onAccent(), 2.4);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::onAccent());
        painter.drawRect(QRectF(box.center().x() - 0.25 * size_, box.center().y() - 1, 0.5 * size_, 2));
    }
    painter.setOpacity(opacity);
}
