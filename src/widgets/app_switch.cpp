/*
 * Draws an on/off switch whose value belongs to its owner. A tap runs toggle, which hands the
 * opposite value to the change action and leaves value_ as it is; the owner answers through
 * setValue, which starts the slide. The tween moves between 0 and 1 and repaints the switch on
 * each change, and paintFace derives the knob's place and the colours from it.
 */
#include "widgets/app_switch.h"

#include "theme/app_colors.h"
#include "theme/curves.h"
#include "theme/density.h"
#include "widgets/haptics.h"
#include "widgets/press_scale_accessible.h"
#include "widgets/row_names_switch.h"
#include "widgets/tween.h"

#include <QPainter>

#include <cmath>

AppSwitch::AppSwitch(bool value, ChangeAction onChanged, const QString& semanticLabel, QWidget* parent,
                     const style::Switch& st)
    : PressScale(st.pressFactor, parent, *st.press), st_(st), value_(value),
      slide_(new Tween(value ? 1 : 0, st.slideDuration, Curves::easeOutCubic(), this)) {
    setSemantics(false);
    setSemanticLabel(semanticLabel);
    setMinimumTapSize(Density::tapTarget);
    setFocusRadius(st.focusRadius);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(slide_, &Tween::changed, this, qOverload<>(&QWidget::update));
    setChangeAction(std::move(onChanged));
}

void AppSwitch::setValue(bool value) {
    if (value == value_) return;
    value_ = value;
    slide_->animateTo(value ? 1 : 0, isVisible());
    // The flag names which state changed, not its new value, so it is true for switching off as
    // well.
    QAccessible::State changed;
    changed.checked = true;
    notifyAccessibleState(this, changed);
}

void AppSwitch::setChangeAction(ChangeAction onChanged) {
    onChanged_ = std::move(onChanged);
    // An empty tap action goes with an empty change action, so a switch without an owner's handler
    // has nothing to run.
    setTapAction(onChanged_ ? Action([this] { toggle(); }) : Action());
}

qreal AppSwitch::position() const { return slide_->value(); }

void AppSwitch::toggle() {
    Haptics::impact(HapticImpact::light);
    // Called through a copy, because the handler may call setChangeAction and replace onChanged_
    // while it is still running.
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

QSize AppSwitch::faceSizeHint() const { return {int(std::ceil(st_.trackWidth)), int(std::ceil(st_.trackHeight))}; }

void AppSwitch::paintFace(QPainter& painter, const QRectF& face) {
    const qreal t = position();
    const qreal w = st_.trackWidth;
    const qreal h = st_.trackHeight;
    const QRectF track(face.center().x() - w / 2, face.center().y() - h / 2, w, h);
    const qreal radius = h / 2;

    // The off track, with the on track fading in over it as the knob slides.
    const qreal opacity = painter.opacity();
    // A pen is centred on its path, so moving the outline in by half the border keeps the whole
    // stroke inside the track.
    const qreal half = st_.borderWidth / 2;
    painter.setPen(QPen(st_.offBorder.resolve(), st_.borderWidth));
    painter.setBrush(st_.offTrack.resolve());
    painter.drawRoundedRect(track.adjusted(half, half, -half, -half), radius - half, radius - half);
    if (t > 0) {
        painter.setOpacity(opacity * t);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::fill(st_.onTrack.resolve()));
        painter.drawRoundedRect(track, radius, radius);
        painter.setOpacity(opacity);
    }

    const qreal inset = st_.knobInset;
    // The knob travels the track's width less both insets and itself. With a width of 44, an inset
    // of 3 and a knob of 20 that is 18, so t = 0.5 puts it 3 + 9 = 12 from the left.
    const qreal x = track.left() + inset + t * (w - 2 * inset - st_.knob);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppColors::lerp(st_.offKnob.resolve(), st_.onKnob.resolve(), t));
    painter.drawEllipse(QRectF(x, track.top() + inset, st_.knob, st_.knob));
}
