/*
 * Turns mouse events on a phone's view, and on the widgets inside it, into a drag. An event filter
 * on the content's whole widget tree feeds presses, moves and releases to the tracker, which
 * decides when a drag begins and asks back for the payload and label. While it reports a drag, the
 * view is faded and the moves no longer reach the widgets below.
 */
#include "phones/draggable_device.h"

#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/phones_area.h"

#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>

DraggableDevice::DraggableDevice(QString phoneId, std::optional<QString> fromGroup, QStringList together,
                                 QWidget* content, QWidget* parent)
    : SingleChildFrame(content, parent), phoneId_(std::move(phoneId)), fromGroup_(std::move(fromGroup)),
      together_(std::move(together)) {
    // Payload and label are worked out when the tracker asks, so a drag uses what the latest
    // setDrag() left.
    tracker_ = new DeviceDragTracker(this, [this]() -> std::optional<DeviceDragTracker::Start> {
        return DeviceDragTracker::Start{payload(), label()};
    });
    connect(tracker_, &DeviceDragTracker::draggingChanged, this, [this](bool dragging) {
        if (dragging) {
            fade_ = new QGraphicsOpacityEffect(this);
            fade_->setOpacity(draggedOpacity);
            // The widget takes ownership of the effect, so fade_ is only a borrowed pointer and
            // must be cleared once the effect is gone.
            setGraphicsEffect(fade_);
        } else {
            setGraphicsEffect(nullptr);   // deletes the effect
            fade_ = nullptr;
        }
    });
    if (content) watch(content);
}

QStringList DraggableDevice::dragged() const {
    // With together a, b, c, dragging b carries all three, while dragging d carries d alone.
    return together_.contains(phoneId_) ? together_ : QStringList{phoneId_};
}

void DraggableDevice::setDrag(std::optional<QString> fromGroup, QStringList together) {
    fromGroup_ = std::move(fromGroup);
    together_ = std::move(together);
}

DeviceDrag DraggableDevice::payload() const { return DeviceDrag{dragged(), fromGroup_}; }

QString DraggableDevice::label() const {
    const QStringList ids = dragged();
    if (ids.size() == 1) {
        if (const RozorOdive* phone = AppScope::read(this).phones().deviceOrNull(ids.first())) return phone->name;
    }
    return QStringLiteral("%1 phones").arg(ids.size());
}

bool DraggableDevice::isDragging() const { return tracker_->isDragging(); }

// The tile's own controls take the mouse; we watch them all, and the ones made later.
void DraggableDevice::watch(QObject* object) {
    if (!object->isWidgetType()) return;
    // Installing the same filter twice on an object still leaves one, so meeting a widget again
    // does no harm.
    object->installEventFilter(this);
    for (QObject* child : object->children()) watch(child);
}

bool DraggableDevice::eventFilter(QObject* watched, QEvent* event) {
    // The synthetic move below passes through this same filter; without this check it would be fed
    // to the tracker as a real position.
    if (cancelling_) return false;
    switch (event->type()) {
    case QEvent::ChildAdded:
        // The child may still be under construction here, so watch() relies on nothing beyond its
        // being a widget.
        watch(static_cast<QChildEvent*>(event)->child());
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The press is noted but not consumed, so the control below still gets it and a plain tap
        // works.
        if (mouse->button() == Qt::LeftButton) tracker_->press(mouse->globalPosition().toPoint());
        break;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!(mouse->buttons() & Qt::LeftButton)) break;
        const bool was = tracker_->isDragging();
        if (!tracker_->move(mouse->globalPosition().toPoint())) break;
        if (!was) {
            // The press under way must not end as a tap or a long press: a move far off its
            // start is what makes a pressable let go of it.
            const QPointF far(-1e5, -1e5);
            QMouseEvent away(QEvent::MouseMove, far, far, Qt::NoButton, mouse->buttons(), mouse->modifiers());
            cancelling_ = true;
            QCoreApplication::sendEvent(watched, &away);
            cancelling_ = false;
        }
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A release the tracker claims ends here; any other goes on to the control and completes
        // its tap.
        if (mouse->button() == Qt::LeftButton && tracker_->release(mouse->globalPosition().toPoint())) return true;
        break;
    }
    default: break;
    }
    return SingleChildFrame::eventFilter(watched, event);
}
