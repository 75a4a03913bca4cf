#pragma once

#include "stream/stream_input.h"

#include <QHash>
#include <QObject>
#include <QPointF>
#include <QSizeF>

#include <chrono>
#include <functional>
#include <optional>

class Clock;
class ClockTimer;
class TouchForwarding;
struct Touch;

// Turns pointer and wheel events on the phone's picture into the phone's touch messages.
// Positions are offsets in the input layer, which covers the picture exactly; what is sent
// are fractions of its size, so letterboxing and zoom never reach the phone. A right-button
// press is a long press whose up is held back until the hold has passed; the vertical wheel
// is a short one-finger drag.
class PointerInput : public QObject {
    Q_OBJECT
public:
    using Send = std::function<void(const StreamInput&)>;
    using Stamp = std::chrono::milliseconds;

    static constexpr int wheelPointer = -1;
    static constexpr std::chrono::milliseconds wheelEndDelay{90};
    static constexpr qreal wheelMargin = 8;         // the finger stays this far from the top and bottom
    static constexpr qreal wheelLowestLayer = 16;   // a layer this high or lower takes no wheel
    static constexpr qreal pixelsPerLine = 20;

    PointerInput(TouchForwarding& touch, Clock& clock, Send send, QObject* parent = nullptr);
    ~PointerInput() override;

    void down(int pointer, QPointF at, QSizeF layer, Stamp stamp, bool longPress);
    void move(int pointer, QPointF at, QSizeF layer, Stamp stamp);
    void up(int pointer, QPointF at, QSizeF layer, Stamp stamp);
    // A pointer the system took away: lifted without a time stamp of its own.
    void cancel(int pointer, QPointF at, QSizeF layer);
    // `dy` in logical pixels, positive scrolling down (wheelDistance).
    void wheel(QPointF at, qreal dy, QSizeF layer, Stamp stamp);

    // Cancels the held-back ups and the wheel drag without sending anything: the viewer goes.
    void stop();

    bool wheelDragging() const { return wheelAt_.has_value(); }
    int pendingReleases() const { return int(pendingReleases_.size()); }

    // The position as fractions of the layer, each clamped to 0..1; none for an empty layer.
    static std::optional<QPointF> fraction(QPointF at, QSizeF layer);
    // The vertical scroll distance of a wheel event in logical pixels, positive scrolling down:
    // the pixel distance when the device gives one, else notches (120 eighths of a degree
    // each, positive away from the user) times the lines per notch at 20 pixels a line.
    static qreal wheelDistance(QPoint angleDelta, QPoint pixelDelta, int linesPerNotch);

private:
    struct PendingRelease {
        ClockTimer* timer = nullptr;
        QPointF at;
        QSizeF layer;
        Stamp when;
    };

    void sendTouch(const std::optional<Touch>& touch, QSizeF layer);
    void release(int pointer, std::optional<Stamp> notAfter = std::nullopt);
    void endWheel();

    TouchForwarding& touch_;
    Clock& clock_;
    Send send_;

    QHash<int, QPointF> sentPositions_;   // by slot; single-touch phones use the key -1
    std::optional<Stamp> lastTouchTime_;
    std::optional<qint64> sinceTouchMs_;   // the clock's reading at the last time stamp
    QHash<int, PendingRelease> pendingReleases_;   // by pointer

    std::optional<QPointF> wheelAt_;
    std::optional<QSizeF> wheelBox_;
    ClockTimer* wheelEnd_ = nullptr;
};
