/*
 * Shows a text card in the overlay for an icon button, either while hovered or pinned by a tap.
 * hoverUpdate turns two pointer flags into show and hide timers, and toggle bypasses them. showTip
 * creates the card and hooks up what can end it: presses, Escape, resizing, scrolling and screen
 * changes. hideTip gives up the shared slot, and finishHide, possibly later, takes the card and
 * the hooks away. The two ends must match: a hook added in showTip needs its removal in
 * finishHide.
 */
#include "widgets/info_button.h"

#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/density.h"
#include "theme/icon_painter.h"
#include "util/build_phase.h"
#include "util/clock.h"
#include "widgets/info_tip_card.h"
#include "widgets/overlay_layer.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollBar>

namespace {

// The button whose tip is up, one for the process; the guarded pointer turns null when that button
// is destroyed.
QPointer<InfoButton>& currentButton() {
    static QPointer<InfoButton> button;
    return button;
}

ClockTimer* oneShot(QObject* owner) {
    ClockTimer* timer = Clock::current().createTimer(owner);
    timer->setSingleShot(true);
    return timer;
}

}  // namespace

InfoButton::InfoButton(const QString& title, const QString& body, QWidget* parent, const style::InfoTip& st)
    : PressScale(st.pressFactor, parent, *st.press), st_(st), title_(title), body_(body), showTimer_(oneShot(this)),
      hideTimer_(oneShot(this)) {
    setMinimumTapSize(Density::tapTarget);
    setFocusRadius(st.focusRadius);
    setHoverFill(true);
    setSemanticLabel(QStringLiteral("About ") + title);
    setAccessibleDescription(body);
    setTapAction([this] { toggle(); });
    connect(showTimer_, &ClockTimer::timeout, this, [this] { showTip(false); });
    connect(hideTimer_, &ClockTimer::timeout, this, [this] { hideTip(); });
}

void InfoButton::setBody(const QString& body) {
    if (body == body_) return;
    body_ = body;
    setAccessibleDescription(body);
    if (card_) hideTip();   // the card shown holds the old text
}

InfoButton::~InfoButton() {
    // Removing a filter that is not installed does nothing, so no check is needed. The card lives
    // in the overlay and would not go with the button, so it is deleted here.
    qApp->removeEventFilter(this);
    if (card_) delete card_.data();
}

InfoButton* InfoButton::current() { return currentButton(); }

AccessibleNode InfoButton::accessibleNode() const {
    AccessibleNode node = PressScale::accessibleNode();
    node.role = AccessibleNode::Role::button;
    return node;
}

QSize InfoButton::faceSizeHint() const { return {st_.side, st_.side}; }

void InfoButton::paintFace(QPainter& painter, const QRectF& face) {
    const qreal side = st_.icon;
    const QRectF icon(face.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    // The colour follows card_, so showTip and finishHide both call update after changing it.
    IconPainter::paint(painter, AppIcons::info, icon, card_ ? st_.iconShowing.resolve() : st_.iconIdle.resolve());
}

// A tap while a hover card is up pins that card; only a tap on an already pinned one hides it.
void InfoButton::toggle() {
    if (!card_ || !pinned_)
        showTip(true);
    else
        hideTip();
}

void InfoButton::showTip(bool pinned) {
    cancelTimers();
    // Losing the focus is what closes a pinned card in focusOutEvent, so the button has to hold
    // the focus first.
    if (pinned && !hasFocus()) setFocus(Qt::MouseFocusReason);
    if (card_) {
        if (pinned) pinned_ = true;   // the card stays where it is
        return;
    }
    OverlayLayer* overlay = OverlayLayer::of(this);
    if (!overlay || !isVisible() || overlay->width() <= 0) return;
    if (InfoButton* other = currentButton(); other && other != this) other->hideTip();
    currentButton() = this;
    pinned_ = pinned;
    const QRect face = faceRect().toAlignedRect();
    // Button and overlay have different origins, so the face goes through global coordinates. The
    // card is placed this once and does not follow the button, so scrolling or resizing has to
    // close it.
    const QRect anchor(overlay->mapFromGlobal(mapToGlobal(face.topLeft())), face.size());
    card_ = new InfoTipCard(title_, body_, this, overlay, st_);
    card_->place(anchor);
    overlay->insert(card_);
    window_ = window();
    if (window_) window_->installEventFilter(this);
    watchScale();
    qApp->installEventFilter(this);
    watchScrolling();
    update();
}

void InfoButton::hideTip() {
    cancelTimers();
    // Left true, this would make hoverUpdate take the pointer as still resting on a card that is
    // gone.
    overCard_ = false;
    if (currentButton() == this) currentButton() = nullptr;
    if (!card_) return;
    // The removal may run later. Two hides asked for in one build would both arrive then, and the
    // second finds no card, so the state is tested again inside.
    BuildPhase::runOrDefer(this, [this] {
        if (currentButton() != this && card_) finishHide();
    });
}

void InfoButton::finishHide() {
    pinned_ = false;
    qApp->removeEventFilter(this);
    if (window_) window_->removeEventFilter(this);
    if (screen_) screen_->disconnect(this);
    screen_ = nullptr;
    if (scrollArea_) {
        for (auto* bar : {scrollArea_->verticalScrollBar(), scrollArea_->horizontalScrollBar()}) bar->disconnect(this);
        scrollArea_ = nullptr;
    }
    if (InfoTipCard* card = card_) {
        // Cleared before the overlay lets go of the card, so events arriving during the removal
        // find no card and skip the closing logic in eventFilter.
        card_ = nullptr;
        if (auto* overlay = qobject_cast<OverlayLayer*>(card->parentWidget()); !overlay || !overlay->remove(card))
            card->deleteLater();
    }
    update();
}

void InfoButton::cancelTimers() {
    showTimer_->stop();
    hideTimer_->stop();
}

void InfoButton::setPointerOverCard(bool over) {
    overCard_ = over;
    hoverUpdate();
}

void InfoButton::enterEvent(QEnterEvent* event) {
    PressScale::enterEvent(event);
    overButton_ = true;
    hoverUpdate();
}

void InfoButton::leaveEvent(QEvent* event) {
    PressScale::leaveEvent(event);
    overButton_ = false;
    hoverUpdate();
}

void InfoButton::focusOutEvent(QFocusEvent* event) {
    PressScale::focusOutEvent(event);
    // Only a pinned card depends on the focus; one shown by hovering is closed by the pointer
    // leaving instead.
    if (pinned_ && card_) hideTip();
}

// Button and card count as one area: the hide delay gives the pointer time to cross between them,
// and arriving on either stops it. A timer already running is not restarted.
void InfoButton::hoverUpdate() {
    if (overButton_ || overCard_) {
        hideTimer_->stop();
        if (!card_ && !showTimer_->isActive()) showTimer_->start(showDelay);
    } else {
        showTimer_->stop();
        // A pinned card stays without hovering.
        if (card_ && !pinned_ && !hideTimer_->isActive()) hideTimer_->start(hideDelay);
    }
}

// Walks up the parents, so a press on a widget inside the card counts as a press on the card.
bool InfoButton::inTapGroup(const QWidget* widget) const {
    for (auto* w = widget; w; w = w->parentWidget())
        if (w == this || w == card_) return true;
    return false;
}

void InfoButton::watchScrolling() {
    // The search ends at the nearest scroll area; scroll areas further out are not watched.
    for (auto* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
            scrollArea_ = area;
            for (auto* bar : {area->verticalScrollBar(), area->horizontalScrollBar()})
                connect(bar, &QScrollBar::valueChanged, this, &InfoButton::hideTip);
            return;
        }
    }
}

// The window's scale moves with its screen's density, and with a move to another screen (which
// reaches the window as a screen change).
void InfoButton::watchScale() {
    screen_ = window_ ? window_->screen() : nullptr;
    if (!screen_) return;
    connect(screen_, &QScreen::logicalDotsPerInchChanged, this, &InfoButton::hideTip);
    connect(screen_, &QScreen::physicalDotsPerInchChanged, this, &InfoButton::hideTip);
}

bool InfoButton::eventFilter(QObject* watched, QEvent* event) {
    if (!card_) return PressScale::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // The application filter also sees presses sent to objects that are not widgets; the type
        // test skips those and makes the cast valid. The press is not consumed here.
        if (watched->isWidgetType() && !inTapGroup(static_cast<QWidget*>(watched))) hideTip();
        break;
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            hideTip();
            // Consumed, so the same Escape does not also act on what lies beneath, such as a
            // dialog.
            return true;
        }
        break;
    case QEvent::Resize:
    case QEvent::ScreenChangeInternal:
        if (watched == window_) hideTip();
        break;
    default: break;
    }
    return PressScale::eventFilter(watched, event);
}
