#pragma once

#include "stream/motion_predictor.h"

#include <QHash>
#include <QPointF>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class ClockTimer;
class PointerInput;
class QNativeGestureEvent;
class QTouchEvent;

// The input layer over the phone's picture, at the picture's exact size: mouse, pen, touch
// screen and wheel become the phone's touches through PointerInput, and every touch leaves a
// fading ring and dot (its echo). Mouse events that the system made up from touches are
// dropped, as the touches themselves arrive.
class TouchLayer : public QWidget {
    Q_OBJECT
public:
    static constexpr int mousePointer = -2;   // the wheel's synthetic finger is -1
    static constexpr std::chrono::milliseconds echoFade{420};
    static constexpr std::chrono::milliseconds echoFrame{16};
    static constexpr qreal ringFrom = 9;
    static constexpr qreal ringGrowth = 22;
    static constexpr qreal ringWidth = 1.5;
    static constexpr qreal dotRadius = 6;
    static constexpr qreal dotOpacity = 0.22;
    static constexpr qreal ringOpacity = 0.5;
    static constexpr std::chrono::milliseconds tapLimit{500};
    static constexpr qreal tapSlop = 18;

    struct Hooks {
        // A pointer went down on the picture; `mouse` when it is the mouse.
        std::function<void(bool mouse)> pressed;
        // The mouse left the picture.
        std::function<void()> left;
        // A short press that hardly moved: a tap.
        std::function<void()> tapped;
        // The picture's own gestures come from touch screens, pens and touchpads only: the
        // mouse's presses are the phone's. A tap, a second tap soon after it at about the same
        // place, and a pinch with its scale counted from that pinch's start.
        std::function<void()> gestureTapped;
        std::function<void()> doubleTapped;
        std::function<void(qreal scale)> pinched;
    };
    static constexpr std::chrono::milliseconds doubleTapLimit{300};
    static constexpr qreal doubleTapSlop = 40;

    TouchLayer(PointerInput& input, Hooks hooks, QWidget* parent = nullptr);
    ~TouchLayer() override;

    // One echo of a touch: where, when on the echo clock, and whether still held.
    struct Echo {
        QPointF position;
        qint64 atMs = 0;
        bool held = false;

        // 0 when made, 1 once faded.
        qreal age(qint64 nowMs) const;
    };
    const QHash<int, Echo>& echoes() const { return echoes_; }
    bool echoRunning() const;
    bool strokeOpen() const { return predictor_.active(); }

    // The ring and dot of one echo at `nowMs` in `accent` (its own alpha replaced).
    static void paintEcho(QPainter& painter, const Echo& echo, qint64 nowMs, const QColor& accent);
    // The area an echo paints, for repainting it alone.
    static QRectF echoBounds(const Echo& echo);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    enum class Mark { move, down, up };

    void pointerDown(int pointer, QPointF at, std::chrono::milliseconds stamp, bool mouse, bool longPress);
    void pointerMove(int pointer, QPointF at, std::chrono::milliseconds stamp);
    void pointerUp(int pointer, QPointF at, std::chrono::milliseconds stamp);
    void pointerCancel(int pointer, QPointF at);
    void cancelMouse();
    void touchEvent(QTouchEvent* event);
    void markTouch(int pointer, QPointF at, Mark mark);
    void pokeTicker();
    void tickEchoes();
    void repaintEchoes();
    void startTap(int pointer, QPointF at, std::chrono::milliseconds stamp, bool rightButton);
    void moveTap(int pointer, QPointF at);
    void endTap(int pointer, QPointF at, std::chrono::milliseconds stamp);
    void followPinch(const QTouchEvent* event);
    void nativeGesture(QNativeGestureEvent* event);

    PointerInput& input_;
    Hooks hooks_;
    MotionPredictor predictor_;
    QHash<int, Echo> echoes_;
    QRectF painted_;   // where echoes were last painted
    ClockTimer* ticker_ = nullptr;
    bool mouseDown_ = false;
    QPointF mouseAt_;   // where the held mouse was last seen

    struct TapCandidate {
        int pointer = 0;
        QPointF at;
        std::chrono::milliseconds stamp{0};
        bool gesture = false;   // from a touch screen or a pen
    };
    std::optional<TapCandidate> tap_;
    std::optional<TapCandidate> lastGestureTap_;
    bool penDown_ = false;   // the held "mouse" is a pen
    std::optional<qreal> pinchFrom_;   // the distance of the two fingers when the pinch began
    qreal nativeScale_ = 1;           // a touchpad's pinch so far
};
