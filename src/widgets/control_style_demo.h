#pragma once

#include "models/preference_choices.h"

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <chrono>
#include <optional>

class ClockTimer;

// Where one loop of the demo stands at position t (0 … 1): the curves of the timeline and the
// shapes drawn from them. A pure function of t, the style, the side and the size, so the
// painter and its tests read the same numbers.
struct ControlDemoFrame {
    // The timeline.
    qreal pulse = 0;     // the press, 0 … 1 … 0
    qreal arrival = 0;   // the control gliding to its lower place
    qreal tray = 0;      // how far the tray is open
    qreal dim = 0;       // hidden only: the screen dimming
    qreal glow = 0;      // hidden only: the back key lighting up

    enum class Control { none, floating, edgeTab };
    Control control = Control::none;
    QPointF centre;            // floating: the button's centre
    qreal radius = 0;          // floating: the body disc's radius
    QRectF tab;                // edge tab: its bounds
    QPainterPath tabOutline;   // edge tab: square against the edge, rounded towards the screen
    QList<QPointF> grip;       // edge tab: the three dots

    std::optional<QRectF> trayPanel;   // while the tray is open at all
    qreal dimOpacity = 0;              // black over the screen

    // Hidden only: the back chevron on the chin and its glow.
    bool backKey = false;
    QPointF chevron[3];
    QColor chevronColor;
    qreal glowRadius = 0;

    static ControlDemoFrame at(qreal t, ControlStyle style, ControlSide side, QSizeF size);
    // cubic-bezier(0.42, 0, 0.58, 1) of x clamped to 0 … 1.
    static qreal ease(qreal x);
    // The screen's rect inside the phone.
    static QRectF screen(QSizeF size);
};

// A small phone that shows, in a loop, how the viewer's control button behaves in one style:
// it glides in, is pressed, the tray slides up and goes down again. Fixed colours, the same in
// both palettes; purely decorative, so it takes no focus and says nothing to screen readers.
class ControlStyleDemo : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds loop{4200};
    static constexpr QSize demoSize{72, 144};

    explicit ControlStyleDemo(ControlStyle style, ControlSide side = ControlSide::right, QWidget* parent = nullptr);

    ControlStyle style() const { return style_; }
    ControlSide side() const { return side_; }
    void setStyle(ControlStyle style);
    void setSide(ControlSide side);
    // The loop position, 0 … 1.
    qreal t() const { return t_; }
    bool running() const;

    QSize sizeHint() const override { return demoSize; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void start();
    void tick();

    ControlStyle style_;
    ControlSide side_;
    qreal t_ = 0;
    qint64 startedMs_ = 0;
    ClockTimer* timer_ = nullptr;
};
