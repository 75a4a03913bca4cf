#pragma once

#include "models/connection_quality.h"
#include "models/preference_choices.h"
#include "widgets/press_scale.h"

#include <QPointF>
#include <QPointer>

#include <chrono>
#include <functional>

class ClockTimer;
class QPainterPath;
class QTransform;
class ClockTween;

// What the orb and the edge tab share: their look follows the connection, a tap opens the
// tray, and a drag reports its moves (in global pixels) for the viewer to place the handle.
class ControlHandle : public PressScale {
    Q_OBJECT
public:
    struct Drag {
        std::function<void()> start;
        std::function<void(QPointF delta)> update;
        std::function<void()> end;
    };
    static constexpr std::chrono::milliseconds lookTime{200};
    static constexpr qreal alertBorder = 0.9;
    static constexpr qreal calmBorder = 0.55;
    static constexpr qreal glowAlpha = 0.35;

    ControlHandle(qreal pressFactor, Action tap, Drag drag, QWidget* parent);

    void setState(ConnectionQuality quality, int latencyMs, bool connecting);
    bool connecting() const { return connecting_; }
    // Connecting, or a poor or bad connection.
    bool alert() const;
    QColor colour() const;
    static QString label(ConnectionQuality quality, int latencyMs, bool connecting);
    bool dragging() const { return dragging_; }
    // Whether a press at `at` (in the handle's pixels) lands on the handle itself rather than
    // on the glow around it, which the picture under it keeps.
    virtual bool hits(QPointF at) const = 0;

protected:
    virtual void lookChanged() {}
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

    ClockTween* look_;   // 0 calm, 1 alert

private:
    // A drag that stops without a release (the handle hidden, the grab lost) ends as one would.
    void endDrag();
    QWidget* widgetUnder(QPointF at);
    // Hands a press on the glow, and the rest of its gesture, to the widget under the handle.
    bool forward(QMouseEvent* event);

    Drag drag_;
    QPointer<QWidget> forwardTo_;
    ConnectionQuality quality_;
    int latencyMs_ = 0;
    bool connecting_ = false;
    bool dragging_ = false;
    QPointF pressAt_;
    QPointF lastAt_;
};

// The floating orb: a dark disc with the brand mark in a ring of the connection's colour,
// glowing when something is wrong, faded while all is well and nobody drags it.
class ControlOrb : public ControlHandle {
    Q_OBJECT
public:
    static constexpr int diameter = 52;
    static constexpr int disc = 46;
    static constexpr int mark = 22;
    static constexpr int glow = 12;
    static constexpr int pulseDot = 8;
    static constexpr qreal ringWidth = 1.6;
    static constexpr qreal calmOpacity = 0.55;
    static constexpr qreal pressFactor = 0.92;
    static constexpr std::chrono::milliseconds pulsePeriod{1400};
    static constexpr std::chrono::milliseconds pulseFrame{50};

    ControlOrb(Action tap, Drag drag, QWidget* parent = nullptr);

    void setDragging(bool dragging);
    // The whole orb's opacity now (it moves over 200 ms).
    qreal opacity() const;
    // The area the connecting dot repaints.
    QRect pulseRect() const;
    bool hits(QPointF at) const override;

protected:
    void paintFace(QPainter& painter, const QRectF& face) override;
    QSize faceSizeHint() const override { return {diameter, diameter}; }
    void lookChanged() override;

private:
    ClockTween* shown_;   // the orb's opacity
    ClockTimer* pulse_ = nullptr;
    bool held_ = false;
};

// The edge tab: a slim tab glued to the left or right edge, stretched while pulled inwards.
class EdgeTab : public ControlHandle {
    Q_OBJECT
public:
    static constexpr int tabWidth = 26;
    static constexpr int tabHeight = 58;
    static constexpr qreal tabRadius = 29;
    static constexpr int glow = 10;
    static constexpr qreal borderWidth = 1.4;
    static constexpr qreal calmOpacity = 0.7;
    static constexpr qreal pressFactor = 0.94;

    EdgeTab(Action tap, Drag drag, QWidget* parent = nullptr);

    void setSide(ControlSide side);
    ControlSide side() const { return side_; }
    // The pull's stretch: widens up to 3 times and flattens to 0.8, bounded both ways.
    void setStretch(qreal stretch);
    qreal stretch() const { return stretch_; }
    static qreal scaleX(qreal stretch);
    static qreal scaleY(qreal stretch);
    // The widget's size for the stretch now: the stretched tab and its glow.
    QSize sizeFor(qreal stretch) const;
    qreal opacity() const;
    bool hits(QPointF at) const override;

protected:
    void paintFace(QPainter& painter, const QRectF& face) override;
    QSize faceSizeHint() const override;

private:
    // The tab's outline in unstretched units, its edge side at x = 0 and its middle at y = 0.
    QPainterPath outline() const;
    // From those units to the widget's pixels for the stretch now.
    QTransform toWidget(const QRectF& face) const;

    ControlSide side_ = ControlSide::right;
    qreal stretch_ = 0;
};
