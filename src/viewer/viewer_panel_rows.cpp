/*
 * Draws the panel's parts by hand: the wide row, the rail icon and the rail's dot. Setters store a
 * look or an action, pass the labels and the tap on to PressScale and ask for a repaint, and the
 * paint methods read the stored state. Entering and leaving drive a hover tween whose changes
 * repaint the row or icon, while the icon and the dot also start a delayed tooltip. The timers
 * come from the current Clock.
 */
#include "viewer/viewer_panel_rows.h"

#include "theme/app_colors.h"
#include "theme/app_text.h"
#include "theme/curves.h"
#include "theme/icon_painter.h"
#include "util/clock.h"
#include "viewer/clock_tween.h"
#include "viewer/on_device_colors.h"
#include "widgets/spinner.h"

#include <QPainter>
#include <QToolTip>

namespace {

// Peak opacities of the tints. The hover ones are multiplied by the tween's value, so an ordinary
// row halfway through its fade is tinted at 0.07 * 0.5 = 0.035.
constexpr qreal panelHoverAlpha = 0.07;
constexpr qreal panelDangerHoverAlpha = 0.12;
constexpr qreal railActiveAlpha = 0.16;
constexpr int panelRowPaddingX = 12;
constexpr int panelStatusGap = 6;
constexpr int panelShortcutGap = 8;
constexpr int panelRowRadius = 8;
constexpr int railIconRadius = 10;

AppTextStyle panelRowLabel() { return OnDeviceText::onDevice(AppText::label()).withSize(PanelAction::labelSize); }
AppTextStyle panelSmallMuted() { return OnDeviceText::onDevice(AppText::caption()); }

ClockTimer* railTipTimer(QObject* owner) {
    ClockTimer* timer = Clock::current().createTimer(owner);
    // Single-shot, so one stay of the pointer raises one tip; a repeating timer would raise it
    // again after each delay.
    timer->setSingleShot(true);
    return timer;
}

// Above the control, centred, as tooltips of toolbars are.
void showRailTipAbove(QWidget* control, const QString& text) {
    // The middle of the top edge in global coordinates, which QToolTip expects: for a control 40
    // wide, the local point (20, 0).
    const QPoint at = control->mapToGlobal(QPoint(control->width() / 2, 0));
    QToolTip::showText(at, text, control);
}

}  // namespace

// ---- PanelAction

PanelAction::PanelAction(Look look, Action action, QWidget* parent)
    : PressScale(pressFactor, parent), look_(std::move(look)), action_(std::move(action)),
      hover_(new ClockTween(0, hoverTime, Curves::easeOutCubic(), this)),
      spinner_(new Spinner(spinnerSize, on_device::text(), std::nullopt, this)) {
    // paintFace draws its own eased tint, so the base class's hover fill is turned off.
    setHoverFill(false);
    setFocusRadius(panelRowRadius);
    // The spinner is a child lying over the row and would otherwise take the pointer events meant
    // for it.
    spinner_->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(hover_, &ClockTween::changed, this, qOverload<>(&QWidget::update));
    refresh();
}

void PanelAction::setLook(Look look) {
    look_ = std::move(look);
    refresh();
}

void PanelAction::setAction(Action action) {
    action_ = std::move(action);
    refresh();
}

// False as well while the row or one of its parents is hidden, since Qt's isVisible takes the
// ancestors into account.
bool PanelAction::spinning() const { return spinner_->isVisible(); }

// Brings the labels, the tap, the spinner and the painting in line with look_ and action_. Both
// setters end here, so they may be called in either order.
void PanelAction::refresh() {
    setSemanticLabel(look_.semanticLabel.value_or(look_.label));
    setAccessibleName(look_.semanticLabel.value_or(look_.label));
    // action_ is kept while the row is busy, so the next look that is not busy restores the tap.
    setTapAction(look_.busy ? Action() : action_);
    spinner_->setVisible(look_.busy);
    setCursor(Qt::PointingHandCursor);
    // Called directly to place the spinner; there is no real event, which is why resizeEvent skips
    // the base class on null.
    resizeEvent(nullptr);
    update();
}

QSize PanelAction::faceSizeHint() const { return {200, rowHeight}; }

void PanelAction::enterEvent(QEnterEvent* event) {
    PressScale::enterEvent(event);
    hover_->animateTo(1);
}

void PanelAction::leaveEvent(QEvent* event) {
    PressScale::leaveEvent(event);
    hover_->animateTo(0);
}

void PanelAction::resizeEvent(QResizeEvent* event) {
    if (event) PressScale::resizeEvent(event);
    // Right-aligned inside the padding and centred vertically: in a row of 200 by 36 the spinner
    // sits at x = 200 - 12 - 13 = 175 and y = 11.
    spinner_->setGeometry(width() - panelRowPaddingX - spinnerSize, (height() - spinnerSize) / 2, spinnerSize, spinnerSize);
}

// Paints the tint, then the icon from the left, then the status and shortcut from the right; the
// label gets the width left between x and right. Keep that order, as each step moves one of the
// two edges.
void PanelAction::paintFace(QPainter& painter, const QRectF& face) {
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor tone = look_.danger ? on_device::danger() : on_device::text();
    if (hover_->value() > 0) {
        QColor ground = tone;
        ground.setAlphaF(float((look_.danger ? panelDangerHoverAlpha : panelHoverAlpha) * hover_->value()));
        painter.setPen(Qt::NoPen);
        painter.setBrush(ground);
        painter.drawRoundedRect(face, panelRowRadius, panelRowRadius);
    }
    qreal x = face.left() + panelRowPaddingX;
    const qreal mid = face.center().y();
    if (look_.icon) {
        // Gold applies to the icon alone; the label keeps the row's tone.
        const QColor iconTone = look_.active ? on_device::gold() : tone;
        IconPainter::paint(painter, *look_.icon, QRectF(x, mid - iconSize / 2.0, iconSize, iconSize), iconTone);
    }
    // Advanced even without an icon, so labels line up across rows: they start 12 + 16 + 11 = 39
    // pixels from the left.
    x += iconSize + iconGap;
    qreal right = face.right() - panelRowPaddingX;
    // From the right: the spinner or the status with its dot, then the shortcut.
    if (look_.busy) {
        // Only the room is reserved here, as the spinner child paints itself.
        right -= spinnerSize + panelStatusGap;
    } else if (look_.status) {
        const AppTextStyle status = panelSmallMuted().withColor(look_.active ? on_device::gold() : on_device::palette().textSecondary);
        const qreal width = status.advance(*look_.status);
        status.drawLine(painter, QRectF(right - width, face.top(), width, face.height()), *look_.status, Qt::AlignRight | Qt::AlignVCenter);
        // In a face 200 wide, right starts at 188. A status 20 wide moves it to 162, the dot fills
        // 156 to 162, and the shortcut then ends at 150.
        right -= width + panelStatusGap;
        QColor dot = look_.active ? on_device::gold() : on_device::muted();
        painter.setPen(Qt::NoPen);
        painter.setBrush(dot);
        painter.drawEllipse(QRectF(right - dotSize, mid - dotSize / 2.0, dotSize, dotSize));
        right -= dotSize + panelStatusGap;
    }
    if (!look_.shortcut.isEmpty()) {
        const AppTextStyle shortcut = panelSmallMuted().withColor(on_device::muted());
        const qreal width = shortcut.advance(look_.shortcut);
        shortcut.drawLine(painter, QRectF(right - width, face.top(), width, face.height()), look_.shortcut,
                          Qt::AlignRight | Qt::AlignVCenter);
        right -= width + panelShortcutGap;
    }
    const AppTextStyle label = panelRowLabel().withColor(tone);
    // The width is held at zero or more, because a long status and shortcut can push right past x.
    label.drawLine(painter, QRectF(x, face.top(), std::max<qreal>(0, right - x), face.height()), look_.label);
}

// ---- RailIcon

RailIcon::RailIcon(Look look, Action action, QWidget* parent)
    : PressScale(PanelAction::pressFactor, parent), look_(std::move(look)), action_(std::move(action)),
      hover_(new ClockTween(0, PanelAction::hoverTime, Curves::easeOutCubic(), this)), tipTimer_(railTipTimer(this)) {
    setHoverFill(false);
    setFocusRadius(railIconRadius);
    setCursor(Qt::PointingHandCursor);
    connect(hover_, &ClockTween::changed, this, qOverload<>(&QWidget::update));
    connect(tipTimer_, &ClockTimer::timeout, this, &RailIcon::showTip);
    // The by-value parameter copies look_ before it is moved back, so passing the member itself
    // loses nothing.
    setLook(look_);
}

void RailIcon::setLook(Look look) {
    look_ = std::move(look);
    setSemanticLabel(look_.label);
    setAccessibleName(look_.label);
    setTapAction(action_);
    update();
}

void RailIcon::setAction(Action action) {
    action_ = std::move(action);
    setTapAction(action_);
}

bool RailIcon::tipShown() const { return tipShown_; }

void RailIcon::enterEvent(QEnterEvent* event) {
    PressScale::enterEvent(event);
    hover_->animateTo(1);
    tipTimer_->start(tipDelay);
}

void RailIcon::leaveEvent(QEvent* event) {
    PressScale::leaveEvent(event);
    hover_->animateTo(0);
    tipTimer_->stop();
    // The tooltip is shared by the whole application, so it is hidden only if this icon raised
    // one; otherwise another widget's tip could be closed.
    if (tipShown_) QToolTip::hideText();
    tipShown_ = false;
}

void RailIcon::showTip() {
    tipShown_ = true;
    // The label is read when the delay ends, so a look set in the meantime shows its new text.
    showRailTipAbove(this, look_.label);
}

void RailIcon::paintFace(QPainter& painter, const QRectF& face) {
    painter.setRenderHint(QPainter::Antialiasing);
    // Danger wins over active, which is also why the gold ground below is skipped for a danger
    // icon.
    const QColor tone = look_.danger ? on_device::danger() : look_.active ? on_device::gold() : on_device::text();
    painter.setPen(Qt::NoPen);
    if (look_.active && !look_.danger) {
        painter.setBrush(AppColors::withAlpha(on_device::gold(), railActiveAlpha));
        painter.drawRoundedRect(face, railIconRadius, railIconRadius);
    }
    // Drawn over the active ground, so hovering an active icon deepens its tint.
    if (hover_->value() > 0) {
        QColor ground = tone;
        ground.setAlphaF(float((look_.danger ? panelDangerHoverAlpha : panelHoverAlpha) * hover_->value()));
        painter.setBrush(ground);
        painter.drawRoundedRect(face, railIconRadius, railIconRadius);
    }
    if (look_.icon) {
        const QRectF box(face.center() - QPointF(iconSize / 2.0, iconSize / 2.0), QSizeF(iconSize, iconSize));
        IconPainter::paint(painter, *look_.icon, box, tone);
    }
}

// ---- RailDot

RailDot::RailDot(QWidget* parent) : QWidget(parent), tipTimer_(railTipTimer(this)) {
    // Reads tip_ when the timer fires. Before the first set it is empty, and QToolTip shows
    // nothing for an empty text.
    connect(tipTimer_, &ClockTimer::timeout, this, [this] { showRailTipAbove(this, tip_); });
}

void RailDot::set(QColor color, QString tip) {
    // The panel calls this on each refresh, so unchanged values return early and cost no repaint.
    if (color == color_ && tip == tip_) return;
    color_ = color;
    tip_ = std::move(tip);
    setAccessibleName(tip_);
    update();
}

void RailDot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color_);
    // Centred in whatever size the layout gives: at the hinted 40 by 24 the dot starts at (16, 8).
    painter.drawEllipse(QRectF((width() - dotSize) / 2.0, (height() - dotSize) / 2.0, dotSize, dotSize));
}

void RailDot::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    tipTimer_->start(RailIcon::tipDelay);
}

void RailDot::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    // A pointer that leaves before the delay is over raises no tip.
    tipTimer_->stop();
}
