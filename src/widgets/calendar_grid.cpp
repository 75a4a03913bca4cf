#include "widgets/calendar_grid.h"

#include "models/date_of_birth.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/icon_painter.h"

#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal arrowBox = 32;
constexpr qreal arrowIcon = 16;
constexpr qreal cellRadius = 10;
constexpr const char* weekdayLetters[] = {"M", "T", "W", "T", "F", "S", "S"};

QString monthTitle(const QDate& date) {
    return QLocale::c().standaloneMonthName(date.month()) + u' ' + QString::number(date.year());
}

}  // namespace

CalendarGrid::CalendarGrid(QDate first, QDate last, QDate selected, QWidget* parent)
    : QWidget(parent), first_(first), last_(last), selected_(clamp(selected)) {
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumHeight(int(headerHeight + 7 * dayCell));
    refreshName();
}

QSize CalendarGrid::sizeHint() const { return {int(7 * dayCell), int(headerHeight + 7 * dayCell)}; }

QDate CalendarGrid::clamp(QDate date) const {
    if (!date.isValid()) return last_;
    return std::clamp(date, first_, last_);
}

void CalendarGrid::setSelected(QDate date) {
    date = clamp(date);
    if (date == selected_) return;
    selected_ = date;
    if (view_ == View::years) showYear();
    refreshName();
    update();
    emit selectedChanged(selected_);
}

void CalendarGrid::setView(View view) {
    if (view_ == view) return;
    view_ = view;
    if (view_ == View::years) showYear();
    refreshName();
    update();
}

void CalendarGrid::refreshName() {
    setAccessibleName(view_ == View::years ? QStringLiteral("Year, ") + QString::number(selected_.year())
                                           : QStringLiteral("Day, ") + DateOfBirth::label(selected_));
}

qreal CalendarGrid::yearListHeight() const {
    const int years = last_.year() - first_.year() + 1;
    return std::ceil(years / qreal(yearColumns)) * yearCellHeight;
}

QRectF CalendarGrid::yearRect(int year) const {
    if (view_ != View::years || year < first_.year() || year > last_.year()) return {};
    const int index = year - first_.year();
    const qreal cell = width() / qreal(yearColumns);
    return {(index % yearColumns) * cell, (index / yearColumns) * yearCellHeight - yearScroll_, cell, yearCellHeight};
}

void CalendarGrid::showYear() {
    const qreal top = ((selected_.year() - first_.year()) / yearColumns) * yearCellHeight;
    const qreal room = height();
    // The selected year sits in the middle of the list where it can.
    yearScroll_ = std::clamp(top - (room - yearCellHeight) / 2, 0.0, std::max(0.0, yearListHeight() - room));
}

QRectF CalendarGrid::titleRect() const { return {0, 0, width() - 2 * arrowBox, headerHeight}; }
QRectF CalendarGrid::previousRect() const { return {width() - 2 * arrowBox, (headerHeight - arrowBox) / 2, arrowBox, arrowBox}; }
QRectF CalendarGrid::nextRect() const { return {width() - arrowBox, (headerHeight - arrowBox) / 2, arrowBox, arrowBox}; }

QRectF CalendarGrid::dayRect(const QDate& date) const {
    if (view_ != View::days || date.year() != selected_.year() || date.month() != selected_.month()) return {};
    const QDate firstOfMonth(date.year(), date.month(), 1);
    const int offset = firstOfMonth.dayOfWeek() - 1;   // Monday first
    const int index = offset + date.day() - 1;
    const qreal cell = width() / 7.0;
    return {(index % 7) * cell, headerHeight + dayCell + (index / 7) * dayCell, cell, dayCell};
}

void CalendarGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (view_ == View::years) showYear();
}

void CalendarGrid::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppTextStyle plain = AppText::label().withColor(&AppColors::textPrimary);
    const AppTextStyle muted = AppText::label().withColor(&AppColors::textMuted);
    const AppTextStyle chosen = AppText::labelStrong().withColor(&AppColors::onAccent);
    const auto cellFace = [&](const QRectF& cell, bool isSelected, bool focusMark) {
        const QRectF face = cell.adjusted(3, 3, -3, -3);
        if (isSelected) {
            p.setPen(Qt::NoPen);
            p.setBrush(AppColors::accent());
            p.drawRoundedRect(face, cellRadius, cellRadius);
        }
        if (isSelected && focusMark && hasFocus()) {
            p.setPen(QPen(AppColors::textPrimary(), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(face.adjusted(-1.5, -1.5, 1.5, 1.5), cellRadius + 1.5, cellRadius + 1.5);
        }
    };
    if (view_ == View::years) {
        p.setClipRect(rect());
        for (int year = first_.year(); year <= last_.year(); ++year) {
            const QRectF cell = yearRect(year);
            if (cell.bottom() < 0 || cell.top() > height()) continue;
            const bool isSelected = year == selected_.year();
            cellFace(cell, isSelected, true);
            (isSelected ? chosen : plain).drawLine(p, cell, QString::number(year), Qt::AlignCenter);
        }
        return;
    }
    AppText::labelLg().withColor(&AppColors::textPrimary).drawLine(p, titleRect(), monthTitle(selected_), Qt::AlignLeft | Qt::AlignVCenter);
    const QDate firstOfMonth(selected_.year(), selected_.month(), 1);
    const bool hasPrevious = firstOfMonth > first_;
    const bool hasNext = firstOfMonth.addMonths(1) <= last_;
    const auto arrow = [&](const QRectF& box, const IconSpec& icon, bool on) {
        const QRectF iconBox(box.center().x() - arrowIcon / 2, box.center().y() - arrowIcon / 2, arrowIcon, arrowIcon);
        IconPainter::paint(p, icon, iconBox, on ? AppColors::textSecondary() : AppColors::withAlpha(AppColors::textMuted(), 0.4));
    };
    arrow(previousRect(), AppIcons::chevronLeft, hasPrevious);
    arrow(nextRect(), AppIcons::chevronRight, hasNext);
    const qreal cell = width() / 7.0;
    for (int i = 0; i < 7; ++i) {
        AppText::caption().withColor(&AppColors::textMuted).drawLine(
            p, QRectF(i * cell, headerHeight, cell, dayCell), QString::fromLatin1(weekdayLetters[i]), Qt::AlignCenter);
    }
    for (int day = 1; day <= firstOfMonth.daysInMonth(); ++day) {
        const QDate date(selected_.year(), selected_.month(), day);
        const QRectF box = dayRect(date);
        const bool isSelected = date == selected_;
        const bool inRange = date >= first_ && date <= last_;
        cellFace(box, isSelected, true);
        (isSelected ? chosen : inRange ? plain : muted).drawLine(p, box, QString::number(day), Qt::AlignCenter);
    }
}

void CalendarGrid::moveTo(QDate date) { setSelected(date); }

void CalendarGrid::mousePressEvent(QMouseEvent* event) {
    const QPointF at = event->position();
    setFocus(Qt::MouseFocusReason);
    if (view_ == View::years) {
        for (int year = first_.year(); year <= last_.year(); ++year) {
            if (!yearRect(year).contains(at)) continue;
            const QDate within(year, selected_.month(), 1);
            setSelected(QDate(year, selected_.month(), std::min(selected_.day(), within.daysInMonth())));
            setView(View::days);
            return;
        }
        return;
    }
    if (titleRect().contains(at)) {
        setView(View::years);
        return;
    }
    if (previousRect().contains(at)) {
        moveTo(selected_.addMonths(-1));
        return;
    }
    if (nextRect().contains(at)) {
        moveTo(selected_.addMonths(1));
        return;
    }
    const QDate firstOfMonth(selected_.year(), selected_.month(), 1);
    for (int day = 1; day <= firstOfMonth.daysInMonth(); ++day) {
        const QDate date(selected_.year(), selected_.month(), day);
        if (!dayRect(date).contains(at)) continue;
        if (date < first_ || date > last_) return;
        setSelected(date);
        emit accepted(date);
        return;
    }
}

void CalendarGrid::keyPressEvent(QKeyEvent* event) {
    const bool years = view_ == View::years;
    switch (event->key()) {
    case Qt::Key_Left: moveTo(years ? selected_.addYears(-1) : selected_.addDays(-1)); break;
    case Qt::Key_Right: moveTo(years ? selected_.addYears(1) : selected_.addDays(1)); break;
    case Qt::Key_Up: moveTo(years ? selected_.addYears(-yearColumns) : selected_.addDays(-7)); break;
    case Qt::Key_Down: moveTo(years ? selected_.addYears(yearColumns) : selected_.addDays(7)); break;
    case Qt::Key_PageUp: moveTo(years ? selected_.addYears(-4 * yearColumns) : selected_.addMonths(-1)); break;
    case Qt::Key_PageDown: moveTo(years ? selected_.addYears(4 * yearColumns) : selected_.addMonths(1)); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (years) setView(View::days);
        else emit accepted(selected_);
        break;
    default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
}

void CalendarGrid::wheelEvent(QWheelEvent* event) {
    if (view_ != View::years) {
        QWidget::wheelEvent(event);
        return;
    }
    const qreal step = event->pixelDelta().isNull() ? -event->angleDelta().y() / 120.0 * yearCellHeight : -event->pixelDelta().y();
    yearScroll_ = std::clamp(yearScroll_ + step, 0.0, std::max(0.0, yearListHeight() - height()));
    update();
    event->accept();
}
