#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class OverlayLayer;

// What a phone drag carries: the phones (at least one) and the group they were shown under.
struct DeviceDrag {
    QStringList ids;
    std::optional<QString> sourceGroup;
    bool operator==(const DeviceDrag&) const = default;
};

// What a drop target does with a drag passing over it.
struct DeviceDropHooks {
    std::function<bool(const DeviceDrag&)> canDrop;
    std::function<void(bool acceptable)> hover;   // entered (with the verdict) …
    std::function<void()> leave;                  // … and left again
    std::function<void(const DeviceDrag&)> drop;
};

// The views that take dropped phones. A target is found by hit-testing its visible part, so it
// stops taking drops once hidden, scrolled away or deleted.
class DeviceDropTargets {
public:
    DeviceDropTargets() = delete;

    static void add(QWidget* target, DeviceDropHooks hooks);
    // The topmost visible target of `window` under the global point, or null.
    static QWidget* at(const QWidget* window, const QPoint& global);
    static const DeviceDropHooks* hooksOf(const QWidget* target);
};

// The card that follows the pointer during a phone drag: the phone icon and the label.
class DeviceDragCard final : public QWidget {
    Q_OBJECT
public:
    static constexpr QPoint pointerOffset{10, 6};

    explicit DeviceDragCard(QString label, QWidget* parent = nullptr);
    QString label() const { return label_; }
    // The card itself inside the widget, which also holds its shadow.
    QRect cardRect() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString label_;
    int shadow_;
};

// The view that follows the pointer for a drag labelled `label`.
DeviceDragCard* deviceDragFeedback(const QString& label);

// Our own drag within the window (a platform drag runs a nested loop that the offscreen
// platform cannot drive): the source feeds it its left-button mouse events; past the
// platform's drag distance a card follows the pointer in the window's overlay, drop targets
// are hit-tested, and the release drops. A press that became a drag is never also a tap.
class DeviceDragTracker final : public QObject {
    Q_OBJECT
public:
    struct Start {
        DeviceDrag drag;
        QString label;
    };
    using Payload = std::function<std::optional<Start>()>;

    DeviceDragTracker(QWidget* source, Payload payload);
    ~DeviceDragTracker() override;

    void press(const QPoint& global);
    // True while the move belongs to a drag (the source should not treat it as its own).
    bool move(const QPoint& global);
    // True when the release ended a drag (no tap).
    bool release(const QPoint& global);
    // Ends a drag without dropping.
    void cancel();

    bool isDragging() const { return dragging_; }
    const DeviceDrag& drag() const { return drag_; }
    DeviceDragCard* card() const { return card_; }
    // The process's drag under way, if any.
    static DeviceDragTracker* active();

signals:
    void draggingChanged(bool dragging);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void begin(const QPoint& global);
    void follow(const QPoint& global);
    void finish();

    QWidget* source_;
    Payload payload_;
    std::optional<QPoint> pressedAt_;
    bool dragging_ = false;
    DeviceDrag drag_;
    QPointer<DeviceDragCard> card_;
    QPointer<QWidget> hovered_;
    bool hoveredAcceptable_ = false;
};
