/*
 * Lets a date be typed or chosen from a calendar, and gives it back as the answer of a sheet. The
 * field and the calendar each hold a date of their own; setTyping() carries it across when the
 * mode changes, and current() reads the side in use and checks the bounds. Headline and "OK" both
 * rest on current(), so they agree on what counts as a date. confirm() closes the route with that
 * date, which resumes the waiting pickDateOfBirth() or pickDate().
 */
#include "widgets/date_of_birth_picker.h"

#include "models/date_of_birth.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "util/clock.h"
#include "widgets/app_icon_button.h"
#include "widgets/app_sheet_route.h"
#include "widgets/app_text_field.h"
#include "widgets/calendar_grid.h"
#include "widgets/date_of_birth_field.h"
#include "widgets/modal_route.h"

#include <QLineEdit>
#include <QRegularExpression>

namespace {

constexpr int yearsBack = 18;
constexpr qreal modeBox = 36;

const QString typedHint = QStringLiteral("DD/MM/YYYY");

}  // namespace

// A text that matches one of the numeric patterns is settled there: "31/02/1990" gives an invalid
// date at once and the later formats are not tried.
QDate DateOfBirthPicker::parse(const QString& text) {
    const QString trimmed = text.simplified();
    static const QRegularExpression dayFirst(QStringLiteral("^(\\d{1,2})\\s*[/.\\-]\\s*(\\d{1,2})\\s*[/.\\-]\\s*(\\d{4})$"));
    static const QRegularExpression yearFirst(QStringLiteral("^(\\d{4})\\s*[/.\\-]\\s*(\\d{1,2})\\s*[/.\\-]\\s*(\\d{1,2})$"));
    // "7/3/1990" is captured as 7, 3 and 1990 and becomes QDate(1990, 3, 7).
    if (const auto m = dayFirst.match(trimmed); m.hasMatch())
        return QDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    if (const auto m = yearFirst.match(trimmed); m.hasMatch())
        return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    for (const QString& format : {QStringLiteral("d MMMM yyyy"), QStringLiteral("d MMM yyyy")}) {
        // The C locale reads English month names whatever the language of the system.
        const QDate date = QLocale::c().toDate(trimmed, format);
        if (date.isValid()) return date;
    }
    return {};
}

QString DateOfBirthPicker::typed(const QDate& date) { return date.toString(QStringLiteral("dd/MM/yyyy")); }

DateOfBirthPicker::DateOfBirthPicker(QDate first, QDate last, QDate initial, QWidget* parent, Mode mode,
                                     const QString& title)
    : PickerSheet(title, title, typedHint, parent), first_(first), last_(last), birth_(mode == Mode::birth) {
    field()->setText(typed(initial));

    calendar_ = new CalendarGrid(first, last, initial);
    calendar_->hide();
    connect(calendar_, &CalendarGrid::selectedChanged, this, [this] { refreshHeadline(); });
    connect(calendar_, &CalendarGrid::accepted, this, [this] { confirm(); });
    addBody(calendar_);

    // Beside the answers rather than by the title, where the sheet keeps its close button.
    mode_ = new AppIconButton(AppIcons::calendar, [this] { setTyping(!typing_); }, QStringLiteral("Switch to the calendar"),
                              modeBox);
    setLeading(mode_);
    // Comes last because headline() reads the field set up above, and a virtual call from the base
    // constructor could not have reached this class's override.
    refreshHeadline();
}

std::optional<QDate> DateOfBirthPicker::current() const {
    // The two sides are matched up only on a mode switch, so the hidden one may hold an older
    // date. Both bounds are inclusive.
    const QDate date = typing_ ? parse(field()->text()) : calendar_->selected();
    if (!date.isValid() || date < first_ || date > last_) return std::nullopt;
    return date;
}

// The date is carried over before the flag flips, and the headline is refreshed at the end, when
// current() reads the new side.
void DateOfBirthPicker::setTyping(bool typing) {
    if (typing_ == typing) return;
    if (!typing) {
        // The calendar starts from what was typed, when that is a date.
        const QDate date = parse(field()->text());
        // Text that is no date leaves the calendar on its earlier selection.
        if (date.isValid()) calendar_->setSelected(date);
        calendar_->setView(birth_ ? CalendarGrid::View::years : CalendarGrid::View::days);
    } else {
        // Replaces whatever was typed before, even text that could not be read.
        field()->setText(typed(calendar_->selected()));
    }
    typing_ = typing;
    field()->setVisible(typing_);
    calendar_->setVisible(!typing_);
    mode_->setIcon(typing_ ? AppIcons::calendar : AppIcons::edit);
    mode_->setSemanticLabel(typing_ ? QStringLiteral("Switch to the calendar") : QStringLiteral("Switch to typing"));
    (typing_ ? static_cast<QWidget*>(field()->editor()) : calendar_)->setFocus(Qt::OtherFocusReason);
    refreshHeadline();
}

QString DateOfBirthPicker::headline() const {
    const std::optional<QDate> date = current();
    return date ? DateOfBirth::label(*date) : QStringLiteral("Enter a date");
}

void DateOfBirthPicker::confirm() {
    const std::optional<QDate> date = current();
    if (!date) {
        if (!typing_) return;
        const QDate typedDate = parse(field()->text());
        // Two failures are told apart: a real date outside first_ to last_ gets the range message,
        // while text that parse() cannot turn into a date gets the format message.
        field()->setError(typedDate.isValid()
                             ? QStringLiteral("Enter a date from ") + DateOfBirth::label(first_) +
                                   (birth_ ? QStringLiteral(" to today") : QStringLiteral(" to ") + DateOfBirth::label(last_))
                             : QStringLiteral("Enter the date as day, month and year, like 07/03/1990"));
        return;
    }
    if (ModalRoute* route = ModalRoute::of(this)) route->close(QVariant(*date));
}

QCoro::Task<std::optional<QDate>> pickDateOfBirth(QWidget* context, std::optional<QDate> current) {
    const QDate today = Clock::current().now().toLocalTime().date();
    const QDate first(1900, 1, 1);
    // A leap day falls back to the last day of the month: 29 February 2024 less 18 years is 28
    // February 2006.
    const QDate initial = current && current->isValid() ? std::clamp(*current, first, today) : today.addYears(-yearsBack);
    const AppSheetRoute::Builder build = [=](QWidget* scope) { return new DateOfBirthPicker(first, today, initial, scope); };
    const QVariant answer = co_await showAppSheet(context, build);
    if (!answer.isValid() || !answer.canConvert<QDate>()) co_return std::nullopt;
    co_return answer.toDate();
}

QCoro::Task<std::optional<QDate>> pickDate(QWidget* context, QDate first, QDate last, QDate initial, QString title) {
    const AppSheetRoute::Builder build = [=](QWidget* scope) {
        // std::clamp needs first to be no later than last, so callers must pass the bounds in that
        // order.
        return new DateOfBirthPicker(first, last, std::clamp(initial, first, last), scope, DateOfBirthPicker::Mode::date,
                                     title);
    };
    const QVariant answer = co_await showAppSheet(context, build);
    if (!answer.isValid() || !answer.canConvert<QDate>()) co_return std::nullopt;
    co_return answer.toDate();
}
