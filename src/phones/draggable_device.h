#pragma once

#include "theme/single_child_frame.h"
#include "widgets/device_drag.h"

#include <QString>
#include <QStringList>

#include <optional>

class QGraphicsOpacityEffect;

// Makes a phone's view draggable onto a group, carrying the phone (or, when it is among
// `together`, all of those) and the group it is dragged from. A press that travels past the
// platform's drag distance drags instead of tapping; the view stays in place, faded, while the
// drag's card follows the pointer.
class DraggableDevice : public SingleChildFrame {
    Q_OBJECT
public:
    static constexpr qreal draggedOpacity = 0.45;

    DraggableDevice(QString phoneId, std::optional<QString> fromGroup, QStringList together, QWidget* content,
                    QWidget* parent = nullptr);

    const QString& phoneId() const { return phoneId_; }
    const std::optional<QString>& fromGroup() const { return fromGroup_; }
    // The ids a drag carries.
    QStringList dragged() const;
    void setDrag(std::optional<QString> fromGroup, QStringList together);
    // What a drag from here carries now: the payload and its label.
    DeviceDrag payload() const;
    QString label() const;
    bool isDragging() const;
    DeviceDragTracker* tracker() const { return tracker_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watch(QObject* object);

    QString phoneId_;
    std::optional<QString> fromGroup_;
    QStringList together_;
    DeviceDragTracker* tracker_;
    QGraphicsOpacityEffect* fade_ = nullptr;
    bool cancelling_ = false;
};
