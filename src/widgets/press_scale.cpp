/*
 * Wraps a content widget, or a face painted by a subclass, in a control that can be tapped,
 * long-pressed and right-clicked, and that answers with scale, dimming and a focus ring. Changes
 * that bear on whether it works go through refreshState(), which brings focus policy, cursor,
 * right-click handling and both tweens into line. Mouse events and the long-press timer share
 * tracking_ and longPressed_, so that one press does not end in both a long press and a tap; keys
 * go straight to activate(). An action may delete the control, so the handlers run it last.
 */
#include "widgets/press_scale.h"

#include "theme/app_colors.h"
#include "theme/curves.h"
#include "util/clock.h"
#include "widgets/halo.h"
#include "widgets/haptics.h"
#include "widgets/press_scale_accessible.h"
#include "widgets/right_click.h"
#include "widgets/scale_fade_effect.h"
#include "widgets/styled_text.h"
#include "widgets/tween.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include <algorithm>
#include <cmath>

namespace {

// The ring reaches from `gap` to `gap + width` outside the face (inside for a negative gap).
qreal ringGrowth(qreal gap, qreal width) { return gap >= 0 ? gap + width / 2 : gap - width / 2; }

// The layer around the face that the ring may paint in, one pixel more for antialiasing.
qreal ringMargin(qreal gap, qreal width) { return std::max<qreal>(0, gap + width) + 1; }

// The keypad's Enter carries KeypadModifier, so that one is masked out; with Ctrl, Shift or Alt
// held the key is not an activation and goes on to QWidget.
bool isActivationKey(const QKeyEvent* event) {
    const int key = event->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Space) return false;
    return (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

}  // namespace

// The search starts at `context` itself and the nearest PressScale wins, so a control nested in
// another reports its own state; none when there is no such ancestor.
std::optional<PressState> PressState::of(const QWidget* context) {
    for (auto* w = context; w; w = w->parentWidget())
        if (auto* press = qobject_cast<const PressScale*>(w)) return press->pressState();
    return std::nullopt;
}

// The style is kept by address, not copied, so `st` must outlive the control.
PressScale::PressScale(qreal pressFactor, QWidget* parent, const style::Press& st)
    : QWidget(parent), st_(&st),
      scale_(new Tween(1, st.scaleDuration, Curves::easeOut(), this)),
      dim_(new Tween(0, st.dimDuration, Curves::linear(), this)),
      pressFactor_(pressFactor), focusRadius_(st.focusRadius), focusGap_(st.focusGap) {
    installPressScaleAccessible();
    connect(scale_, &Tween::changed, this, &PressScale::applyFeedback);
    connect(dim_, &Tween::changed, this, &PressScale::applyFeedback);
    refreshState();
}

PressScale::~PressScale() { RightClick::detach(this); }

// Takes ownership of `content` and deletes the view it replaces; null leaves the control without
// content. setParent() hides a widget, hence the show() afterwards.
void PressScale::setContent(QWidget* content) {
    if (content == content_) return;
    if (content_) delete content_.data();
    content_ = content;
    // The graphics effect belongs to the old content and was deleted with it, so the pointer must
    // not be used again.
    effect_ = nullptr;
    if (content) {
        content->setParent(this);
        effect_ = new ScaleFadeEffect(content, [this] { return ScaleFadeEffect::Look{currentScale(), currentOpacity()}; });
        content->setGraphicsEffect(effect_);
        content->show();
    }
    applyFeedback();
    updateGeometry();
    placeContent();
}

void PressScale::setTapAction(Action action) {
    tapAction_ = std::move(action);
    refreshState();
}

void PressScale::setLongPressAction(Action action) {
    longPressAction_ = std::move(action);
    refreshState();
}

void PressScale::setSecondaryTapAction(SecondaryAction action) {
    secondaryAction_ = std::move(action);
    refreshState();
}

void PressScale::setPressFactor(qreal factor) {
    pressFactor_ = factor;
    if (pressed_) scale_->animateTo(factor);
}

void PressScale::setHoverFill(bool on) {
    hoverFill_ = on;
    update();
}

void PressScale::setFaceOpacity(qreal opacity) {
    if (opacity == faceOpacity_) return;
    faceOpacity_ = opacity;
    applyFeedback();
}

void PressScale::setDimmed(bool dimmed) {
    dimmed_ = dimmed;
    refreshState();
}

void PressScale::setMinimumTapSize(std::optional<QSizeF> size) {
    minimumTapSize_ = size;
    updateGeometry();
    placeContent();
    update();
}

void PressScale::setSelected(std::optional<bool> selected) {
    if (selected == selected_) return;
    selected_ = selected;
    QAccessible::State changed;
    // This marks which state changed, not its new value, so it is true for a deselection as well.
    changed.selected = true;
    notifyAccessibleState(this, changed);
}

void PressScale::setFocusRadius(qreal radius) {
    focusRadius_ = radius;
    if (ring_) ring_->update();
}

void PressScale::setFocusGap(qreal gap) {
    focusGap_ = gap;
    if (ring_) ring_->setMargin(ringMargin(gap, st_->ringWidth));
}

void PressScale::setTabStop(bool on) {
    tabStop_ = on;
    refreshState();
}

// A secondary action alone does not make the control active: right click still works, but there is
// no hand cursor, tab stop or key activation.
bool PressScale::isActive() const { return isPressEnabled() && (tapAction_ || longPressAction_); }

PressState PressScale::pressState() const {
    const bool active = isActive();
    return {hovered_ && active, pressed_ && active, focusRing_};
}

qreal PressScale::currentScale() const { return scale_->value(); }

qreal PressScale::currentOpacity() const { return faceOpacity_ * (1 - dim_->value() * (1 - disabledOpacity())); }

// Each axis is decided by itself and the face is centred in the widget. With a 48 x 48 minimum and
// a 24 x 60 hint in a 48 x 60 widget, the width is below the minimum and stays 24, the height
// fills all 60, and the face starts at x = 12, y = 0. A hint of 0 fills the axis.
QRectF PressScale::faceRect() const {
    const QSize hint = faceSizeHint();
    // Only a minimum tap size makes the hit area bigger than the face; otherwise the face is
    // the whole widget.
    auto extent = [](qreal available, int natural, std::optional<qreal> minimum) {
        if (minimum && natural > 0 && natural < *minimum) return std::min(available, qreal(natural));
        return available;
    };
    const qreal w = extent(width(), hint.width(), minimumTapSize_ ? std::optional(minimumTapSize_->width()) : std::nullopt);
    const qreal h = extent(height(), hint.height(), minimumTapSize_ ? std::optional(minimumTapSize_->height()) : std::nullopt);
    return {(width() - w) / 2, (height() - h) / 2, w, h};
}

QSize PressScale::faceSizeHint() const { return content_ ? content_->sizeHint() : QSize(0, 0); }

QSize PressScale::faceMinimumSizeHint() const { return content_ ? content_->minimumSizeHint() : faceSizeHint(); }

QSize PressScale::sizeHint() const {
    QSize size = faceSizeHint();
    if (minimumTapSize_) size = size.expandedTo(minimumTapSize_->toSize());
    return size;
}

QSize PressScale::minimumSizeHint() const {
    QSize size = faceMinimumSizeHint();
    if (minimumTapSize_) size = size.expandedTo(minimumTapSize_->toSize());
    return size;
}

bool PressScale::hasHeightForWidth() const { return content_ && content_->hasHeightForWidth(); }

int PressScale::heightForWidth(int width) const {
    if (!hasHeightForWidth()) return QWidget::heightForWidth(width);
    int height = std::max(content_->heightForWidth(width), content_->minimumHeight());
    // The tap size is a floor, rounded up so that the hit area never falls short of it: a content
    // height of 30 with a minimum of 43.2 gives 44.
    if (minimumTapSize_) height = std::max(height, int(std::ceil(minimumTapSize_->height())));
    return height;
}

// A control with only a long press runs it here, so that the keyboard can reach it too.
void PressScale::activate() {
    if (!isActive()) return;
    if (tapAction_) handleTap();
    else handleLongPress();
}

void PressScale::activateLongPress() {
    if (isActive()) handleLongPress();
}

AccessibleNode PressScale::accessibleNode() const {
    AccessibleNode node;
    // Tests the actions rather than isActive(), so a disabled control is still described as a
    // button or link, only not enabled.
    if (!semantics_ || !(tapAction_ || longPressAction_)) return node;
    node.role = link_ ? AccessibleNode::Role::link : AccessibleNode::Role::button;
    node.label = semanticLabel_.isEmpty() ? faceText() : semanticLabel_;
    node.enabled = isPressEnabled();
    node.actionable = isActive();
    node.labelReplacesContent = !semanticLabel_.isEmpty();
    node.selected = selected_;
    node.inMutuallyExclusiveGroup = exclusive_;
    // Reported only beside a tap action; without one, activate() already performs the long press.
    node.longPressable = node.actionable && tapAction_ && longPressAction_;
    return node;
}

QString PressScale::faceText() const {
    if (!content_) return {};
    // Labels and styled texts alike, in the order they were built.
    QList<QWidget*> widgets = content_->findChildren<QWidget*>();
    // findChildren() leaves out the content itself, which may be the only label there is.
    widgets.prepend(content_.data());
    QStringList parts;
    for (const QWidget* widget : std::as_const(widgets)) {
        // isHidden() asks about the widget's own hiding, not its ancestors', so texts are found
        // even while the control is not on screen.
        if (widget->isHidden()) continue;
        QString text;
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            text = Qt::mightBeRichText(label->text()) ? QTextDocumentFragment::fromHtml(label->text()).toPlainText()
                                                      : label->text();
        } else if (const auto* styled = qobject_cast<const StyledText*>(widget)) {
            text = styled->text();
        }
        if (!text.trimmed().isEmpty()) parts << text.trimmed();
    }
    return parts.join(u' ');
}

void PressScale::paintFace(QPainter&, const QRectF&) {}

// Run by the constructor, by the setters that affect activity or dimming, and on EnabledChange. It
// may be called at any time, even during a press.
void PressScale::refreshState() {
    const bool active = isActive();
    // TabFocus without ClickFocus: a mouse press does not move the focus here.
    setFocusPolicy(active && tabStop_ ? Qt::TabFocus : Qt::NoFocus);
    if (active) setCursor(Qt::PointingHandCursor);
    else unsetCursor();
    // Losing the action or being disabled in the middle of a press drops that press, so the later
    // release does not tap.
    if (!active) {
        cancelPress();
        if (hasFocus()) clearFocus();
        setFocusRing(false);
    }
    if (isPressEnabled() && secondaryAction_) RightClick::attach(this, secondaryAction_);
    else RightClick::detach(this);

    // A control that nobody sees yet starts in its state instead of animating into it.
    dim_->animateTo(!isPressEnabled() || dimmed_ ? 1 : 0, isVisible());
    scale_->animateTo(pressed_ && active ? pressFactor_ : 1, isVisible());
    stateRefreshed();
    emit pressStateChanged();
    update();
}

void PressScale::handleTap() {
    auto tap = life_.guard([this] {
        if (!tapAction_) return;
        const Action action = tapAction_;   // the action may replace or delete us
        action();
    });
    if (haptic_) Haptics::impact(HapticImpact::light);
    tap();
}

void PressScale::handleLongPress() {
    if (!longPressAction_) return;
    // The copy keeps the running function alive if it replaces longPressAction_ or deletes the
    // control; no member is touched after the call.
    const Action action = longPressAction_;
    action();
}

// Ends a press without running anything: the release that follows finds tracking_ false, and a
// long press still waiting goes with its timer. Release, too much movement and deactivation all
// come through here.
void PressScale::cancelPress() {
    tracking_ = false;
    longPressTimer_.reset();
    setPressed(false);
}

void PressScale::setPressed(bool pressed) {
    if (pressed == pressed_) return;
    pressed_ = pressed;
    scale_->animateTo(pressed && isActive() ? pressFactor_ : 1);
    emit pressStateChanged();
    update();
}

void PressScale::setHovered(bool hovered) {
    if (hovered == hovered_) return;
    hovered_ = hovered;
    // The flag is kept even while inactive, where pressState() masks it; a control enabled under
    // the pointer then shows its hover at once, as refreshState() emits the signal.
    if (isActive()) emit pressStateChanged();
    update();
}

void PressScale::setFocusRing(bool shown) {
    if (shown == focusRing_) return;
    focusRing_ = shown;
    // The halo is made the first time a ring is wanted and kept afterwards; without a parent
    // widget none is made, though focusRing_ still reports the state.
    if (shown && !ring_ && parentWidget()) {
        ring_ = new Halo(this, Halo::Layer::above, ringMargin(focusGap_, st_->ringWidth),
                         [this](QPainter& painter, const QRectF& target) { paintRing(painter, target); });
    }
    if (ring_) ring_->setWanted(shown);
    emit pressStateChanged();
}

void PressScale::paintRing(QPainter& painter, const QRectF& target) {
    // The pen straddles its path, so the path runs through the middle of the ring: gap 2 and width
    // 2 grow the face by 3 and the stroke covers 2 to 4 outside it; gap -3 and width 2 give -4,
    // covering 3 to 5 inside.
    const qreal grow = ringGrowth(focusGap_, st_->ringWidth);
    const QRectF ring = faceRect().translated(target.topLeft()).adjusted(-grow, -grow, grow, grow);
    const qreal radius = std::max<qreal>(0, focusRadius_ + grow);
    painter.setPen(QPen(st_->ringColor.resolve(), st_->ringWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(ring, radius, radius);
}

void PressScale::placeContent() {
    if (content_) content_->setGeometry(faceRect().toAlignedRect());
}

// Runs on every step of both tweens. The effect fetches the current scale and opacity when it
// draws the content, while update() repaints a face drawn by paintFace().
void PressScale::applyFeedback() {
    if (effect_) effect_->update();
    emit feedbackChanged();
    update();
}

void PressScale::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF face = faceRect();
    // Painted before the transform and the opacity are set, so the hover fill keeps its full size
    // while the face shrinks.
    if (isActive() && hoverFill_ && hovered_) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::withAlpha(st_->hoverColor.resolve(), pressed_ ? st_->pressedAlpha : st_->hoverAlpha));
        painter.drawRoundedRect(face, st_->hoverRadius, st_->hoverRadius);
    }
    const qreal scale = currentScale();
    // Scales about the centre rather than the top left corner: at 0.97, a face 100 wide moves in
    // 1.5 at each side.
    painter.translate(face.center());
    painter.scale(scale, scale);
    painter.translate(-face.center());
    painter.setOpacity(currentOpacity());
    paintFace(painter, face);
}

void PressScale::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeContent();
}

void PressScale::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !isActive()) {
        event->ignore();
        return;
    }
    event->accept();
    tracking_ = true;
    longPressed_ = false;
    pressPosition_ = event->position();
    setFocusRing(false);   // pointer use hides the keyboard's ring
    setPressed(true);
    if (longPressAction_) {
        longPressTimer_.reset(Clock::current().createTimer());
        longPressTimer_->setSingleShot(true);
        connect(longPressTimer_.get(), &ClockTimer::timeout, this, [this] {
            // The timer is still emitting its signal here, so it is released and deleted later
            // rather than destroyed on the spot. This comes before the action, which may delete
            // the control.
            longPressTimer_.release()->deleteLater();
            if (!tracking_ || !isActive()) return;
            // tracking_ stays true as well, so the coming release is still accepted here, but
            // longPressed_ keeps it from counting as a tap.
            longPressed_ = true;
            setPressed(false);
            handleLongPress();
        });
        longPressTimer_->start(longPressDelay);
    }
}

void PressScale::mouseMoveEvent(QMouseEvent* event) {
    if (!tracking_) {
        event->ignore();
        return;
    }
    const QPointF travel = event->position() - pressPosition_;
    // Straight-line distance from the press point: a move of 3 across and 4 down counts as 5.
    // Coming back does not revive the press, as tracking_ is now false.
    if (std::hypot(travel.x(), travel.y()) > touchSlop) cancelPress();
}

void PressScale::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !tracking_) {
        event->ignore();
        return;
    }
    const bool tapped = !longPressed_;
    // The press is cleared before the action runs, since the control may be gone afterwards;
    // cancelPress() leaves longPressed_ alone.
    cancelPress();
    if (tapped && isActive()) handleTap();
}

void PressScale::keyPressEvent(QKeyEvent* event) {
    if (isActive() && isActivationKey(event)) {
        // Repeats are accepted as well, though they do nothing, so that they do not travel on to a
        // parent.
        event->accept();
        if (!event->isAutoRepeat()) activate();   // holding Enter must not repeat a purchase
        return;
    }
    QWidget::keyPressEvent(event);
}

void PressScale::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    const Qt::FocusReason reason = event->reason();
    // The ring is for keyboard focus only. When the window becomes active again, the ring returns
    // only if it was showing when the window lost activation.
    const bool keyboard = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                          reason == Qt::ShortcutFocusReason ||
                          (reason == Qt::ActiveWindowFocusReason && ringBeforeDeactivation_);
    setFocusRing(keyboard && isActive());
}

void PressScale::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    // Must be read before setFocusRing(false) clears focusRing_; any other reason for losing focus
    // resets it.
    ringBeforeDeactivation_ = event->reason() == Qt::ActiveWindowFocusReason && focusRing_;
    setFocusRing(false);
}

void PressScale::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    setHovered(true);
}

void PressScale::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    setHovered(false);
}

void PressScale::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Qt also sends this when an ancestor is enabled or disabled, so the control follows its
    // parents.
    if (event->type() == QEvent::EnabledChange) refreshState();
}

bool PressScale::event(QEvent* event) {
    // The content's size hint changed.
    if (event->type() == QEvent::LayoutRequest) {
        // The new hint may leave the widget's size as it is, and then no resize event comes to
        // place the content again.
        updateGeometry();
        placeContent();
    }
    return QWidget::event(event);
}
