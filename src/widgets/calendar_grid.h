#pragma once

#include <QDate>
#include <QRectF>
#include <QWidget>

// A painted calendar for picking one date in a range: a year list (the first view), then the
// days of a month with its weekdays and arrows to the neighbouring months. Click or keys:
// arrows move the date, Page Up and Page Down the month, Enter opens a year or accepts a day.
class CalendarGrid : public QWidget {
    Q_OBJECT
public:
    enum class View { years, days };

    static constexpr int yearColumns = 4;
    static constexpr qreal yearCellHeight = 40;
    static constexpr qreal dayCell = 36;
    static constexpr qreal headerHeight = 40;

    CalendarGrid(QDate first, QDate last, QDate selected, QWidget* parent = nullptr);

    QDate selected() const { return selected_; }
    void setSelected(QDate date);
    View view() const { return view_; }
    void setView(View view);

    // Where a date's cell (days) or a year's cell (years) is drawn now; empty when not shown.
    QRectF dayRect(const QDate& date) const;
    QRectF yearRect(int year) const;

    QSize sizeHint() const override;

signals:
    void selectedChanged(const QDate& date);
    // A day was clicked or Enter pressed on it.
    void accepted(const QDate& date);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QDate clamp(QDate date) const;
    void moveTo(QDate date);
    void showYear();   // scrolls the year list to the selected year
    void refreshName();
    QRectF previousRect() const;
    QRectF nextRect() const;
    QRectF titleRect() const;
    qreal yearListHeight() const;

    QDate first_;
    QDate last_;
    QDate selected_;
    View view_ = View::years;
    qreal yearScroll_ = 0;
};
