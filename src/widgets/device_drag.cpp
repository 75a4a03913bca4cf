#include "widgets/device_drag.h"

#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/icon_painter.h"
#include "theme/shadows.h"
#include "widgets/overlay_layer.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>

#include <cmath>

namespace {

struct DropEntry {
    QPointer<QWidget> target;
    DeviceDropHooks hooks;
};

QList<DropEntry>& dropEntries() {
    static QList<DropEntry> entries;
    return entries;
}

QPointer<DeviceDragTracker>& activeDrag() {
    static QPointer<DeviceDragTracker> tracker;
    return tracker;
}

constexpr qreal cardIcon = 14;
constexpr qreal cardGap = 8;
constexpr qreal cardText = 13;
constexpr qreal cardPadX = 12;
constexpr qreal cardPadY = 8;
constexpr qreal cardRadius = 10;
constexpr qreal borderAlpha = 0.6;

AppTextStyle cardStyle() { return AppText::label().withSize(cardText).withColor(&AppColors::textPrimary); }

}  // namespace

// ---- Drop targets

void DeviceDropTargets::add(QWidget* target, DeviceDropHooks hooks) {
    auto& entries = dropEntries();
    entries.removeIf([target](const DropEntry& e) { return !e.target || e.target == target; });
    entries.append({target, std::move(hooks)});
}

QWidget* DeviceDropTargets::at(const QWidget* window, const QPoint& global) {
    auto& entries = dropEntries();
    entries.removeIf([](const DropEntry& e) { return !e.target; });
    for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
        QWidget* target = it->target;
        if (!target->isVisible() || target->window() != window) continue;
        if (target->visibleRegion().contains(target->mapFromGlobal(global))) return target;
    }
    return nullptr;
}

const DeviceDropHooks* DeviceDropTargets::hooksOf(const QWidget* target) {
    for (const DropEntry& e : dropEntries())
        if (e.target == target) return &e.hooks;
    return nullptr;
}

// ---- The card

DeviceDragCard::DeviceDragCard(QString label, QWidget* parent)
    : QWidget(parent), label_(std::move(label)), shadow_(int(std::ceil(Shadows::extent(Shadows::sheet())))) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(label_);
    resize(sizeHint());
}

QSize DeviceDragCard::sizeHint() const {
    const qreal text = cardStyle().metrics().horizontalAdvance(label_);
    const qreal height = std::max(cardIcon, cardStyle().metrics().height()) + 2 * cardPadY;
    const qreal width = cardPadX + cardIcon + cardGap + text + cardPadX;
    return QSize(int(std::ceil(width)) + 2 * shadow_, int(std::ceil(height)) + 2 * shadow_);
}

QRect DeviceDragCard::cardRect() const { return rect().adjusted(shadow_, shadow_, -shadow_, -shadow_); }

void DeviceDragCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(cardRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    Shadows::paint(p, Shadows::sheet(), card, cardRadius);
    QColor border = AppColors::accent();
    border.setAlphaF(float(borderAlpha));
    p.setPen(QPen(border, 1));
    p.setBrush(AppColors::surface1());
    p.drawRoundedRect(card, cardRadius, cardRadius);
    const QRectF icon(card.left() + cardPadX, card.center().y() - cardIcon / 2, cardIcon, cardIcon);
    IconPainter::paint(p, AppIcons::phone, icon, AppColors::accent());
    // The phone's name, as its user gave it.
    const QRectF text(icon.right() + cardGap, card.top(), card.right() - cardPadX - icon.right() - cardGap, card.height());
    cardStyle().drawLine(p, text, label_, Qt::AlignLeft | Qt::AlignVCenter, AppTextStyle::Elision::byDesign);
}

DeviceDragCard* deviceDragFeedback(const QString& label) { return new DeviceDragCard(label); }

// ---- The drag

DeviceDragTracker::DeviceDragTracker(QWidget* source, Payload payload)
    : QObject(source), source_(source), payload_(std::move(payload)) {}

DeviceDragTracker::~DeviceDragTracker() {
    if (dragging_) {
        // Gone mid-drag (its view rebuilt or closed): the target under the pointer must not keep
        // its highlight. No signal: whoever listens may be going with us.
        if (hovered_) {
            if (const DeviceDropHooks* hooks = DeviceDropTargets::hooksOf(hovered_); hooks && hooks->leave) hooks->leave();
        }
        qApp->removeEventFilter(this);
        if (activeDrag() == this) activeDrag().clear();
    }
    if (card_) delete card_.data();
}

DeviceDragTracker* DeviceDragTracker::active() { return activeDrag(); }

void DeviceDragTracker::press(const QPoint& global) {
    if (dragging_) cancel();
    pressedAt_ = global;
}

bool DeviceDragTracker::move(const QPoint& global) {
    if (dragging_) {
        follow(global);
        return true;
    }
    if (!pressedAt_) return false;
    if ((global - *pressedAt_).manhattanLength() < QApplication::startDragDistance()) return false;
    begin(global);
    return dragging_;
}

bool DeviceDragTracker::release(const QPoint& global) {
    pressedAt_.reset();
    if (!dragging_) return false;
    follow(global);
    QPointer<QWidget> target = hovered_;
    const bool acceptable = hoveredAcceptable_;
    const DeviceDrag drag = drag_;
    finish();
    if (target && acceptable) {
        // The hooks may rebuild the view that holds the target; run from a copy.
        if (const DeviceDropHooks* hooks = DeviceDropTargets::hooksOf(target)) {
            const auto drop = hooks->drop;
            if (drop) drop(drag);
        }
    }
    return true;
}

void DeviceDragTracker::cancel() {
    pressedAt_.reset();
    if (dragging_) finish();
}

void DeviceDragTracker::begin(const QPoint& global) {
    const std::optional<Start> start = payload_ ? payload_() : std::nullopt;
    if (!start || start->drag.ids.isEmpty()) {
        pressedAt_.reset();
        return;
    }
    if (activeDrag() && activeDrag() != this) activeDrag()->cancel();
    activeDrag() = this;
    drag_ = start->drag;
    dragging_ = true;
    if (OverlayLayer* overlay = OverlayLayer::rootOf(source_)) {
        card_ = deviceDragFeedback(start->label);
        overlay->insert(card_);
    }
    qApp->installEventFilter(this);
    emit draggingChanged(true);
    follow(global);
}

void DeviceDragTracker::follow(const QPoint& global) {
    if (card_) {
        QWidget* overlay = card_->parentWidget();
        const QPoint corner = overlay->mapFromGlobal(global) + DeviceDragCard::pointerOffset;
        card_->move(corner - card_->cardRect().topLeft());
        card_->raise();
    }
    QWidget* target = DeviceDropTargets::at(source_->window(), global);
    if (target == hovered_) return;
    if (hovered_) {
        if (const DeviceDropHooks* hooks = DeviceDropTargets::hooksOf(hovered_); hooks && hooks->leave) hooks->leave();
    }
    hovered_ = target;
    hoveredAcceptable_ = false;
    if (!target) return;
    if (const DeviceDropHooks* hooks = DeviceDropTargets::hooksOf(target)) {
        hoveredAcceptable_ = hooks->canDrop && hooks->canDrop(drag_);
        if (hooks->hover) hooks->hover(hoveredAcceptable_);
    }
}

void DeviceDragTracker::finish() {
    if (hovered_) {
        if (const DeviceDropHooks* hooks = DeviceDropTargets::hooksOf(hovered_); hooks && hooks->leave) hooks->leave();
    }
    hovered_.clear();
    hoveredAcceptable_ = false;
    dragging_ = false;
    qApp->removeEventFilter(this);
    if (activeDrag() == this) activeDrag().clear();
    if (card_) {
        if (auto* overlay = qobject_cast<OverlayLayer*>(card_->parentWidget()))
            overlay->remove(card_);
        else
            delete card_.data();
    }
    emit draggingChanged(false);
}

bool DeviceDragTracker::eventFilter(QObject* watched, QEvent* event) {
    // Escape ends the drag and nothing else.
    if (dragging_ && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        cancel();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
