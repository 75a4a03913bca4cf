#pragma once

#include <QPointer>
#include <QWidget>

// Shifts a control whose tap area is bigger than its face by half the extra size towards the
// edge it sits against, so that the face lines up with that edge. Layout is not affected: the
// frame keeps the control's size; only the (transparent) overhang of the tap area is lost.
class TapTargetInset : public QWidget {
    Q_OBJECT
public:
    enum class Direction { up, right, down, left };

    TapTargetInset(QWidget* child, qreal extra, Direction direction, QWidget* parent = nullptr);

    QWidget* child() const { return child_; }
    QPointF offset() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void place();

    QPointer<QWidget> child_;
    qreal extra_;
    Direction direction_;
};
