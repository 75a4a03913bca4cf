#pragma once

#include "billing/invoice_period.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppChip;
class CalendarGrid;
class PrimaryButton;

// The sheet that picks a span of days: a chip for each end, one calendar that edits the end
// whose chip is selected, and "Apply". The end never comes before the start: moving one past
// the other brings the other along.
class DateRangeSheet : public QWidget {
    Q_OBJECT
public:
    DateRangeSheet(QDate first, QDate last, DateRange initial, QWidget* parent = nullptr);

    DateRange range() const { return range_; }
    AppChip* startChip() const { return startChip_; }
    AppChip* endChip() const { return endChip_; }
    CalendarGrid* calendar() const { return calendar_; }
    PrimaryButton* applyButton() const { return apply_; }
    bool editingEnd() const { return editingEnd_; }
    void editEnd(bool end);

private:
    void pick(const QDate& day);
    void refresh();

    DateRange range_;
    bool editingEnd_ = false;
    AppChip* startChip_;
    AppChip* endChip_;
    CalendarGrid* calendar_;
    PrimaryButton* apply_;
};

// Qt has no range picker: this one is themed like the app and can be scripted by tests.
class DateRangePicker {
public:
    DateRangePicker() = delete;

    // Asks for a range between `first` and `last`, starting on `initial`; none when dismissed.
    static QCoro::Task<std::optional<DateRange>> pick(QWidget* context, QDate first, QDate last, DateRange initial);

    // Answers instead of the sheet; an empty script opens the sheet again.
    using Script = std::function<std::optional<DateRange>(QDate first, QDate last, DateRange initial)>;
    static void script(Script script);
};
