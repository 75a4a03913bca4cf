#pragma once

#include "theme/app_colors.h"
#include "theme/color_ref.h"
#include "util/lifetime.h"

#include <QList>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class ClockTimer;
class QVariantAnimation;
struct IconSpec;

// One action a swipe row offers: on a side revealed by a swipe, or only in its menu.
struct SwipeAction {
    QString label;
    const IconSpec* icon = nullptr;
    ColorRef color = &AppColors::accent;
    std::function<void()> onTap;
};

// A list row that a mouse drag moves sideways: dragged right past 30 % of its width it runs its
// start action, dragged left (only when it has an end action) its end action, and it springs back
// either way; it is never removed. A long press, a right-click, or the menu key opens the app
// menu at the pointer with the extra actions, then start, then end. The row itself keeps its
// clicks: a press that travels becomes a drag and is no tap.
class SwipeRow : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal runFraction = 0.3;
    static constexpr qreal iconSize = 17;
    static constexpr qreal tintAlpha = 0.16;
    static constexpr std::chrono::milliseconds longPressDelay{500};
    static constexpr std::chrono::milliseconds springDuration{220};

    SwipeRow(QWidget* row, SwipeAction start, std::optional<SwipeAction> end = std::nullopt,
             QList<SwipeAction> extra = {}, QWidget* parent = nullptr);
    ~SwipeRow() override;

    QWidget* row() const { return row_; }
    void setActions(SwipeAction start, std::optional<SwipeAction> end, QList<SwipeAction> extra);
    const SwipeAction& start() const { return start_; }
    const std::optional<SwipeAction>& end() const { return end_; }
    // How far the row is moved now: right above 0, left below.
    qreal offset() const { return offset_; }
    bool dragging() const { return dragging_; }

    // Opens the menu with its corner at `globalPosition`.
    void openMenu(const QPoint& globalPosition);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watch(QObject* object);
    void setOffset(qreal offset);
    void springBack();
    void release();
    void paintSide(QPainter& painter, const SwipeAction& action, const QRectF& area, bool start) const;

    QPointer<QWidget> row_;
    SwipeAction start_;
    std::optional<SwipeAction> end_;
    QList<SwipeAction> extra_;
    qreal offset_ = 0;
    bool tracking_ = false;
    bool dragging_ = false;
    QPointF pressGlobal_;
    QPointer<QWidget> pressed_;   // the widget under the press, whose tap a drag cancels
    std::unique_ptr<ClockTimer> longPress_;
    QVariantAnimation* spring_;
    Lifetime life_;   // last: it ends before what its callbacks touch
};
