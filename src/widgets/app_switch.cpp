#include "widgets/app_switch.h"

#include "theme/app_colors.h"
#include "theme/curves.h"
#include "theme/density.h"
#include "widgets/haptics.h"
#include "widgets/press_scale_accessible.h"
#include "widgets/row_names_switch.h"
#include "widgets/tween.h"

#include <QPainter>

namespace {

constexpr qreal trackWidth = 44;
constexpr qreal trackHeight = 26;
constexpr qreal knob = 20;
constexpr qreal inset = 3;

}  // namespace

AppSwitch::AppSwitch(bool value, ChangeAction onChanged, const QString& semanticLabel, QWidget* parent)
    : PressScale(0.95, parent), value_(value),
      slide_(new Tween(value ? 1 : 0, slideDuration, Curves::easeOutCubic(), this)) {
    setSemantics(false);
    setSemanticLabel(semanticLabel);
    setMinimumTapSize(Density::tapTarget);
    setFocusRadius(13);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(slide_, &Tween::changed, this, qOverload<>(&QWidget::update));
    setChangeAction(std::move(onChanged));
}

void AppSwitch::setValue(bool value) {
    if (value == value_) return;
    value_ = value;
    slide_->animateTo(value ? 1 : 0, isVisible());
    QAccessible::State changed;
    changed.checked = true;
    notifyAccessibleState(this, changed);
}

void AppSwitch::setChangeAction(ChangeAction onChanged) {
    onChanged_ = std::move(onChanged);
    setTapAction(onChanged_ ? Action([this] { toggle(); }) : Action());
}

qreal AppSwitch::position() const { return slide_->value(); }

void AppSwitch::toggle() {
    Haptics::impact(HapticImpact::light);
    if (const ChangeAction action = onChanged_) action(!value_);
}

AccessibleNode AppSwitch::accessibleNode() const {
    AccessibleNode node;
    node.role = AccessibleNode::Role::toggle;
    node.checked = value_;
    node.enabled = bool(onChanged_);
    node.actionable = isActive();
    // Inside a settings row the switch speaks for the whole line, named as the row names it.
    const auto* row = nearestAncestor<RowNamesSwitch>(this);
    node.label = row ? row->accessibleName() : semanticLabel();
    return node;
}

QSize AppSwitch::faceSizeHint() const { return {int(trackWidth), int(trackHeight)}; }

void AppSwitch::paintFace(QPainter& painter, const QRectF& face) {
    const qreal t = position();
    const QRectF track(face.center().x() - trackWidth / 2, face.center().y() - trackHeight / 2, trackWidth, trackHeight);
    const qreal radius = trackHeight / 2;

    // The off track, with the on track fading in over it as the knob slides.
    const qreal opacity = painter.opacity();
    painter.setPen(QPen(AppColors::border(), 1));
    painter.setBrush(AppColors::surface3());
    painter.drawRoundedRect(track.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
    if (t > 0) {
        painter.setOpacity(opacity * t);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::fill(AppColors::accent()));
        painter.drawRoundedRect(track, radius, radius);
        painter.setOpacity(opacity);
    }

    const qreal x = track.left() + inset + t * (trackWidth - 2 * inset - knob);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppColors::lerp(AppColors::textMuted(), AppColors::onAccent(), t));
    painter.drawEllipse(QRectF(x, track.top() + inset, knob, knob));
}
