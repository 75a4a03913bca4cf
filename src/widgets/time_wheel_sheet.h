#pragma once

#include <QTime>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class PrimaryButton;
class QVariantAnimation;

// A turning wheel of the 48 half hours of a day, 44 px a slot in a 220 px window, that comes to
// rest on whole slots. It turns by drag, mouse wheel, Up and Down (Page Up and Down, Home and
// End); a click on a slot brings it to the middle. Screen readers read it as a spin box whose
// value is the time in the middle.
class TimeWheel : public QWidget {
    Q_OBJECT
public:
    static constexpr int slotCount = 48;
    static constexpr int itemHeight = 44;
    static constexpr int wheelHeight = 220;
    static constexpr qreal diameterRatio = 1.6;
    static constexpr int pageStep = 4;

    // The slot of a time: two a hour, the second from half past.
    static int slotOf(const QTime& time);
    static QTime timeOf(int slot);

    explicit TimeWheel(int slot, QWidget* parent = nullptr);

    // The slot the wheel rests on (or is turning to).
    int slot() const { return slot_; }
    // Turns to the slot (held to the wheel) and rests there; tells `settled` when it moved.
    void settleOn(int slot);
    // The drawn position in slots, between rests.
    qreal position() const { return position_; }
    QString valueText() const;

    QSize sizeHint() const override;

signals:
    void settled(int slot);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void glideTo(qreal target);
    int slotAt(qreal y) const;

    int slot_;
    qreal position_;
    QVariantAnimation* glide_;
    std::optional<qreal> dragFrom_;   // the pointer's y at the press
    qreal dragStart_ = 0;             // the position at the press
    bool dragged_ = false;
    int wheelRest_ = 0;               // wheel units not yet worth a slot
};

// The content of the time sheet: the title, the wheel and "Set", which closes the sheet with
// the picked time. The picked time starts as the initial time itself, minutes kept.
class TimeWheelSheet : public QWidget {
    Q_OBJECT
public:
    TimeWheelSheet(const QString& title, const QTime& initial, QWidget* parent = nullptr);

    TimeWheel* wheel() const { return wheel_; }
    PrimaryButton* setButton() const { return set_; }
    QTime picked() const { return picked_; }

private:
    QTime picked_;
    TimeWheel* wheel_;
    PrimaryButton* set_;
};

// Asks for a time of day in half-hour steps; none when the sheet is dismissed.
QCoro::Task<std::optional<QTime>> showTimeWheelSheet(QWidget* context, QTime initial, QString title);
