/*
 * Lets the user choose a start and an end day in a sheet and returns them from a coroutine.
 * DateRangeSheet keeps the range and a flag for the end being edited; the chips set the flag, a
 * day accepted in the calendar goes to pick(), and refresh() brings the chips in line. "Apply"
 * closes the route with the two days as a list, which DateRangePicker::pick() turns back into a
 * DateRange. A script, when set, answers in place of the sheet.
 */
#include "billing/date_range_picker.h"

#include "theme/app_colors.h"
#include "theme/app_text.h"
#include "util/fmt.h"
#include "widgets/app_chip.h"
#include "widgets/app_sheet.h"
#include "widgets/app_sheet_route.h"
#include "widgets/button_pair.h"
#include "widgets/calendar_grid.h"
#include "widgets/modal_route.h"
#include "widgets/primary_button.h"
#include "widgets/secondary_button.h"
#include "widgets/styled_text.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// Starts out empty, which means the sheet is used. The static lives for the whole process, so a
// script stays in force until another call to script() replaces it.
DateRangePicker::Script& scripted() {
    static DateRangePicker::Script script;
    return script;
}

QString chipText(const QString& label, const QDate& day) { return label + Fmt::dateLong(day.startOfDay()); }

}  // namespace

DateRangeSheet::DateRangeSheet(QDate first, QDate last, DateRange initial, QWidget* parent)
    : QWidget(parent), range_(initial) {
    setAccessibleName(QStringLiteral("Choose dates"));
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(new StyledText(QStringLiteral("Choose dates"), [] { return AppText::titleXs(); }, true, column));
    auto* ends = new QHBoxLayout;
    ends->setSpacing(8);
    startChip_ = new AppChip(QString(), true, [this] { editEnd(false); }, column);
    endChip_ = new AppChip(QString(), false, [this] { editEnd(true); }, column);
    ends->addWidget(startChip_);
    ends->addWidget(endChip_);
    ends->addStretch(1);
    layout->addLayout(ends);
    // Opens on the start day because editingEnd_ is false at first, matching the start chip
    // created as selected.
    calendar_ = new CalendarGrid(first, last, range_.start, column);
    calendar_->setView(CalendarGrid::View::days);
    connect(calendar_, &CalendarGrid::accepted, this, [this](const QDate& day) { pick(day); });
    layout->addWidget(calendar_, 0, Qt::AlignHCenter);
    auto* cancel = new SecondaryButton(QStringLiteral("Cancel"), [this] {
        // Closes without a value, which pick() reports as no range.
        if (ModalRoute* route = ModalRoute::of(this)) route->close();
    }, column);
    apply_ = new PrimaryButton(QStringLiteral("Apply"), [this] {
        if (ModalRoute* route = ModalRoute::of(this))
            route->close(QVariant::fromValue(QList<QDate>{range_.start, range_.end}));
    }, column);
    layout->addLayout(buttonPair(cancel, apply_, 8));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new AppSheet(column, AppSheet::defaultPadding(), this));
    refresh();
}

void DateRangeSheet::editEnd(bool end) {
    editingEnd_ = end;
    // Moves the calendar to the day held by the chosen end, so the user edits from its current
    // value.
    calendar_->setSelected(end ? range_.end : range_.start);
    refresh();
}

// Changes the edited end and drags the other along if they would cross. With March 5 to 10,
// picking March 3 as the end gives March 3 to 3, and picking March 12 as the start gives March 12
// to 12. After an end is picked the flag stays on the end, so another day replaces it.
void DateRangeSheet::pick(const QDate& day) {
    if (editingEnd_) {
        range_.end = day;
        if (range_.start > day) range_.start = day;
    } else {
        range_.start = day;
        if (range_.end < day) range_.end = day;
        // The start set, the end comes next, picked from the month in view.
        editingEnd_ = true;
    }
    refresh();
}

void DateRangeSheet::refresh() {
    startChip_->setLabel(chipText(QStringLiteral("From "), range_.start));
    endChip_->setLabel(chipText(QStringLiteral("To "), range_.end));
    startChip_->setSelected(!editingEnd_);
    endChip_->setSelected(editingEnd_);
}

QCoro::Task<std::optional<DateRange>> DateRangePicker::pick(QWidget* context, QDate first, QDate last,
                                                            DateRange initial) {
    // Comes before the context test, so a script also answers when there is no widget.
    if (scripted()) co_return scripted()(first, last, initial);
    if (!context) co_return std::nullopt;
    const QVariant result = co_await showAppSheet(
        context, [=](QWidget* scope) { return new DateRangeSheet(first, last, initial, scope); });
    const QList<QDate> days = result.value<QList<QDate>>();
    // A sheet closed without a value gives an empty list here, so the size tells a dismissal from
    // a chosen range.
    if (days.size() != 2) co_return std::nullopt;
    co_return DateRange{days[0], days[1]};
}

void DateRangePicker::script(Script script) { scripted() = std::move(script); }
