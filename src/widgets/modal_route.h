#pragma once

#include <QEasingCurve>
#include <QFuture>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QPromise>
#include <QVariant>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>

class ModalBarrier;
class QVariantAnimation;

// A modal element over the window (sheet, menu, side panel): it covers the window, draws its
// barrier, keeps the keyboard focus and Tab inside itself while it is the topmost, and takes
// Escape first. Elements stack in the order they open; the last one opened is on top.
//
// The content beneath is never disabled (its controls would paint their disabled look); the
// route simply covers it and pulls back any focus that lands there.
class ModalRoute : public QWidget {
    Q_OBJECT
public:
    ~ModalRoute() override;

    // Puts `route` over the window of `context` and waits until it closes. Completes with the
    // value it was closed with; invalid when dismissed, or when the window takes the route
    // along before it closed. Callers re-check their own guards after the wait.
    static QCoro::Task<QVariant> open(QWidget* context, ModalRoute* route);

    // The first call settles the result and plays the exit; later calls do nothing.
    void close(const QVariant& result = {});
    bool isClosing() const { return closing_; }
    // Topmost among the window's open routes.
    bool isTop() const;
    // The entrance, curved: 0 hidden … 1 in place (and back while closing).
    qreal shown() const;
    bool isTransitioning() const;

    // The route that encloses `context`, and the topmost open route of its window.
    static ModalRoute* of(const QWidget* context);
    static ModalRoute* topOf(const QWidget* context);

signals:
    // The entrance moved, ended, or the route started to leave.
    void transitionChanged();

protected:
    ModalRoute(std::chrono::milliseconds duration, QEasingCurve curve);

    // Barrier colour at full entrance (transparent: none); read each paint.
    void setBarrier(std::function<QColor()> color) { barrier_ = std::move(color); }
    // Names the barrier, which assistive technology sees as a button that presses it.
    void setBarrierLabel(const QString& label);
    // A press beside the cards closes with no value when set.
    void setDismissible(bool on) { dismissible_ = on; }
    // While `above`, opened over this route, is shown, this route's cards give way to it: they
    // fade out as it comes in and are back, as they are now, as soon as it starts to leave.
    void yieldTo(ModalRoute* above);

    // Lays the cards out for the route's size (the window's); called on every resize.
    virtual void placeContent() {}
    // The widgets that make up the element, drawn as snapshots while it moves in or out.
    virtual QList<QWidget*> cards() const = 0;
    // Where a card's snapshot is drawn at entrance `shown` (its own rect by default, faded).
    virtual void paintSnapshot(QPainter& painter, QWidget* card, const QPixmap& snapshot, qreal shown);
    // Fades the painter in with `shown` and scales it about the box's centre from `startScale`.
    static void growFromCentre(QPainter& painter, const QRectF& box, qreal shown, qreal startScale);
    // A press that no card took; the side panel closes on it whatever its barrier says.
    virtual void pressedOutside(const QPoint& position);
    // Escape while this route is on top.
    virtual void escapePressed();

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class ModalBarrier;

    void attach(QWidget* context);
    void startTransition(bool in);
    void transitionEnded();
    void takeSnapshots();
    void setCardsVisible(bool visible);
    void settle(const QVariant& result);
    void pullFocus();
    void followAbove();
    // How far the route this one yielded to covers it: 0 not at all … 1 wholly.
    qreal covered() const;

    ModalBarrier* barrierArea_;
    QVariantAnimation* transition_;
    QEasingCurve curve_;
    QPromise<QVariant> result_;
    bool settled_ = false;
    bool closing_ = false;
    bool dismissible_ = true;
    std::function<QColor()> barrier_;
    QPointer<QWidget> focusBefore_;
    QPointer<ModalRoute> above_;
    bool yielding_ = false;   // the cards gave way to the route above
    QList<QPair<QPointer<QWidget>, QPixmap>> snapshots_;
};
