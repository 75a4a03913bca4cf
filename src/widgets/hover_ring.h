#pragma once

#include "theme/single_child_frame.h"
#include "widgets/press_scale.h"

#include <QImage>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <utility>

class ClockTimer;
class HoverRingLayer;
class QAbstractScrollArea;
class RingButton;
struct IconSpec;

// One quick action of a hover ring. The press receives the button's window rectangle (the
// zero rectangle when the button was never laid out); without a press the button is dimmed.
struct RingAction {
    QString label;   // also the tooltip and what a screen reader says
    const IconSpec* icon = nullptr;
    std::function<void(const QRect& buttonInWindow)> onPressed;
};

// Marks the part of a hover ring's child that lifts out of the grid (a tile's picture); the
// ring is laid over it. Outside a ring it is just its child.
class HoverRingAnchor : public SingleChildFrame {
    Q_OBJECT
public:
    explicit HoverRingAnchor(QWidget* child, QWidget* parent = nullptr);
};

// Quick actions for a grid tile without a menu: once the mouse rests on the tile for 150 ms,
// the anchor's picture lifts (a spring to 1.15 times its size, shadowed and darkened, a blurred
// disc behind it) and the actions fan out onto a circle as round buttons. Leaving tile and ring
// for 120 ms folds it back; a press on the tile or a scroll closes it at once. One ring is open
// in the whole process. The ring is drawn in the window's root overlay and takes no input there
// but its buttons: hover and presses over it are watched, never taken from the tile below.
class HoverRing : public SingleChildFrame {
    Q_OBJECT
public:
    using Painter = std::function<void(QPainter& painter, const QRectF& box)>;
    using ActionsProvider = std::function<QList<RingAction>()>;

    static constexpr std::chrono::milliseconds showDelay{150};
    static constexpr std::chrono::milliseconds hideDelay{120};
    static constexpr std::chrono::milliseconds fanBase{420};
    static constexpr std::chrono::milliseconds fanStep{40};
    static constexpr std::chrono::milliseconds fanReverse{280};
    static constexpr std::chrono::milliseconds popOut{200};
    static constexpr std::chrono::milliseconds haloTime{180};
    static constexpr qreal lift = 0.15;
    static constexpr qreal springMass = 1;
    static constexpr qreal springStiffness = 420;
    static constexpr qreal springDamping = 17.214877;
    static constexpr qreal startButtonSize = 36;
    static constexpr qreal pressSlack = 4;   // a press this far outside every button closes the ring
    static constexpr qreal captionGap = 8;
    static constexpr qreal cornerRadius = 9;

    // `picture` paints the lifted copy of the anchor's view into a box of the anchor's size,
    // `label` the caption under it; `actions` is asked each time the ring opens and is laid out.
    HoverRing(QWidget* child, Painter picture, Painter label, ActionsProvider actions, QWidget* parent = nullptr);
    ~HoverRing() override;

    // Button size and circle radius for `count` buttons round a lifted picture `width` wide.
    static std::pair<qreal, qreal> dial(int count, qreal width);
    // The button centres round the ring's centre, the first straight above, then clockwise.
    static QList<QPointF> spots(int count, qreal radius);
    // The fan's forward time for `count` buttons.
    static std::chrono::milliseconds fanDuration(int count);
    // The position of a spring of the ring's constants moving from 0 to 1 from rest, `seconds`
    // after it started.
    static qreal springAt(qreal seconds);

    // The ring open anywhere in the process, or null.
    static HoverRing* openRing();

    bool isOpen() const { return open_; }
    bool isSuppressed() const { return suppressed_; }
    qreal pop() const { return pop_; }
    qreal fan() const { return fan_; }
    // The buttons of the open ring, in the actions' order.
    QList<RingButton*> buttons() const;
    HoverRingAnchor* anchor() const;
    // The lifted picture's area in window coordinates (empty while closed).
    QRect ringArea() const;

    // Folds the ring back (animated) or at once.
    void hideRing();
    void closeNow();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend class HoverRingLayer;

    void updateOpen();
    void showRing();
    void setOverTile(bool over);
    void setOverRing(bool over);
    void press(int index);
    void hideOverlay();
    void layoutRing();
    void tick();
    void watchScroll();
    void startPop(qreal to);
    bool inViewTree() const;

    Painter picture_;
    Painter label_;
    ActionsProvider actions_;
    QList<RingAction> shown_;
    qreal pop_ = 0;
    qreal fan_ = 0;
    bool open_ = false;
    bool overTile_ = false;
    bool overRing_ = false;
    bool suppressed_ = false;
    QList<QPointF> spots_;
    qreal buttonSize_ = startButtonSize;
    ClockTimer* showTimer_;
    ClockTimer* hideTimer_;
    QVariantAnimation* popAnimation_;
    QVariantAnimation* fanAnimation_;
    bool popSpring_ = false;
    qreal popFrom_ = 0;
    QPointer<QAbstractScrollArea> scroll_;
    QPointer<HoverRingLayer> layer_;
    QList<QPointer<RingButton>> buttons_;
    QImage blurred_;   // the picture, blurred once per opening
    bool filtering_ = false;
};

// A round button of an open hover ring. It lives in the window's overlay, which takes clicks
// on the buttons only.
class RingButton : public PressScale {
    Q_OBJECT
public:
    static constexpr qreal pressFactor = 0.9;

    RingButton(RingAction action, QWidget* parent = nullptr);
    const RingAction& action() const { return action_; }
    // The fan's place of the button: its opacity and scale while it travels out.
    void setTravel(qreal opacity, qreal scale);

protected:
    void paintFace(QPainter& painter, const QRectF& face) override;
    QSize faceSizeHint() const override;

private:
    RingAction action_;
    qreal opacity_ = 1;
    qreal scale_ = 1;
};
