#pragma once

#include "theme/single_child_frame.h"

#include <QEvent>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class QMouseEvent;

// Choosing several items of a list or grid by dragging a band over them with the left mouse
// button from empty space. The host keeps the choice: it hands in its items' views by id and
// hears of every change. Presses and moves are watched, never taken from the child.
class MarqueeSelection : public SingleChildFrame {
    Q_OBJECT
public:
    static constexpr qreal dragThreshold = 4;   // logical pixels before a press becomes a band
    static constexpr qreal bandRadius = 3;
    static constexpr qreal bandFillAlpha = 0.12;
    static constexpr qreal bandBorderAlpha = 0.7;

    using Items = std::function<QHash<QString, QWidget*>()>;
    using Blockers = std::function<QList<QWidget*>()>;
    using Selection = std::function<QSet<QString>()>;
    using Changed = std::function<void(const QSet<QString>& chosen)>;

    MarqueeSelection(QWidget* child, Items items, Selection selection, Changed onChanged, QWidget* parent = nullptr);
    ~MarqueeSelection() override;

    void setBlockers(Blockers blockers) { blockers_ = std::move(blockers); }
    void setOnEmptyClick(std::function<void()> onEmptyClick) { onEmptyClick_ = std::move(onEmptyClick); }

    bool isDragging() const { return dragging_; }
    bool isTracking() const { return start_.has_value(); }
    // The band in local coordinates while dragging; empty otherwise.
    QRectF band() const;

    // Ends a tracked press as a pointer cancel does: no empty click.
    void cancel();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void pressed(const QMouseEvent& event, const QPointF& local);
    void moved(const QPointF& local);
    void released();
    QRect windowRectOf(QWidget* view) const;

    Items items_;
    Blockers blockers_;
    Selection selection_;
    Changed onChanged_;
    std::function<void()> onEmptyClick_;
    std::optional<QPointF> start_;
    QPointF current_;
    QSet<QString> base_;
    bool dragging_ = false;
    QWidget* bandView_;
    // The last event seen: an application filter meets an event again in each parent it passes.
    QEvent::Type lastType_ = QEvent::None;
    QPointF lastGlobal_;
    QPointer<QWidget> lastReceiver_;
};
