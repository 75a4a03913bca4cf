/*
 * Turns a choice of how long a share lasts into an end moment, the fields of a request and the
 * texts that describe it, and runs the dialogs that ask for it. The fixed choices form one ordered
 * list, and the sheet hands back a position rather than the choice itself, so the list shown and
 * the list indexed must be the same. A negative marker instead leads on to the date picker and
 * then the time picker. The calling widget may go away while a dialog is awaited, so it is held
 * weakly and tested before its next use.
 */
#include "files/share_duration.h"

#include "models/transfer_carry.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/density.h"
#include "util/clock.h"
#include "util/fmt.h"
#include "widgets/app_sheet.h"
#include "widgets/app_sheet_route.h"
#include "widgets/date_of_birth_picker.h"
#include "widgets/fit_scroll.h"
#include "widgets/modal_route.h"
#include "widgets/settings_group.h"
#include "widgets/settings_row.h"
#include "widgets/styled_text.h"
#include "widgets/time_of_day_picker.h"
#include "widgets/toast.h"

#include <QPointer>
#include <QVBoxLayout>

namespace {

constexpr qint64 hourSecs = 3600;
constexpr qint64 daySecs = 24 * hourSecs;
constexpr int latestDays = 3650;
// Negative, so it cannot be mistaken for a row's position; 0 is a real choice.
constexpr int customMarker = -1;
constexpr int noteGap = 4;
constexpr int groupGap = 14;

ShareDuration choice(const char* label, std::optional<int> hours, std::optional<int> days) {
    ShareDuration duration;
    duration.label = QString::fromLatin1(label);
    duration.hours = hours;
    duration.days = days;
    return duration;
}
ShareDuration hoursOf(const char* label, int hours) { return choice(label, hours, std::nullopt); }
ShareDuration daysOf(const char* label, int days) { return choice(label, std::nullopt, days); }

SettingsRow* choiceRow(const QString& label, const IconSpec* icon, std::function<void()> tap) {
    SettingsRow::Options options;
    options.label = label;
    options.icon = icon;
    options.chevron = icon != nullptr;
    options.onTap = std::move(tap);
    auto* made = new SettingsRow(options);
    made->setMinimumHeight(Density::row);   // the sheet is as tall as its rows ask
    return made;
}

// The "How long?" sheet: one row per choice, then the custom row; it closes with the chosen
// index into `choices`, or customMarker.
class ShareDurationSheet final : public QWidget {
public:
    ShareDurationSheet(const QList<ShareDuration>& choices, const QString& note, QWidget* parent) : QWidget(parent) {
        setAccessibleName(QStringLiteral("How long?"));
        auto* column = new QWidget;
        auto* layout = new QVBoxLayout(column);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(new StyledText(QStringLiteral("How long?"), [] { return AppText::titleXs(); }, true));
        layout->addSpacing(noteGap);
        layout->addWidget(new StyledText(note, [] { return AppText::bodySm().withColor(&AppColors::textSecondary); }, true));
        layout->addSpacing(groupGap);
        QList<QWidget*> rows;
        for (int i = 0; i < choices.size(); ++i)
            rows << choiceRow(choices.at(i).label, nullptr, [this, i] { finish(i); });
        rows << choiceRow(QStringLiteral("Pick a date and time"), &AppIcons::clock, [this] { finish(customMarker); });
        layout->addWidget(new SettingsGroup(rows));
        layout->addStretch(1);   // spare height stays below the rows
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(new AppSheet(new FitScroll(column), AppSheet::listPadding(), this));
        // Sized by its content's height for the sheet's width.
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

private:
    // The number travels through the route as a QVariant and comes out of the co_await in
    // pickShareDuration. If the sheet has no route around it, a tap does nothing.
    void finish(int choice) {
        if (ModalRoute* route = ModalRoute::of(this)) route->close(QVariant(choice));
    }
};

}  // namespace

// Built on the first call and shared by reference. The order carries meaning: rows appear in it,
// and week() takes position 5, so a choice inserted before that would change the default.
const QList<ShareDuration>& ShareDuration::all() {
    static const QList<ShareDuration> choices{
        hoursOf("1 hour", 1),  hoursOf("3 hours", 3), hoursOf("12 hours", 12),
        daysOf("1 day", 1),    daysOf("3 days", 3),   daysOf("1 week", 7),
        daysOf("1 month", 30), daysOf("3 months", 90), choice("No end date", std::nullopt, std::nullopt),
    };
    return choices;
}

// Filters on `hours` being unset rather than on `days` being set, which is what lets "No end date"
// through. Positions shift: index 2 is "1 week" here but "12 hours" in all().
QList<ShareDuration> ShareDuration::dayOptions() {
    QList<ShareDuration> choices;
    for (const ShareDuration& choice : all())
        if (!choice.hours) choices << choice;
    return choices;
}

// The label is worded once, against the clock at this moment: one that says "tomorrow" still says
// so after midnight. The label takes part in ==, so the same end made on two different days can
// compare unequal.
ShareDuration ShareDuration::until(const QDateTime& time) {
    ShareDuration duration;
    duration.end = time;
    duration.label = QStringLiteral("Until ") + shareEnd(time);
    return duration;
}

ShareDuration ShareDuration::week() { return all().at(5); }

// The first field that is set decides, so a custom end ignores `from`. "3 days" adds 3 × 86400 =
// 259200 seconds.
std::optional<QDateTime> ShareDuration::endFrom(const QDateTime& from) const {
    if (end) return end;
    if (hours) return from.addSecs(*hours * hourSecs);
    if (days) return from.addSecs(*days * daySecs);
    return std::nullopt;
}

// At 10:00, "3 hours" goes out as the moment 13:00 without days, while "1 week" goes out as the
// number 7 without a moment.
std::pair<std::optional<QDateTime>, std::optional<int>> ShareDuration::requestAt(const QDateTime& now) const {
    if (end || hours) return {endFrom(now), std::nullopt};
    return {std::nullopt, days};
}

QString shareEnd(const QDateTime& time) {
    const QDateTime local = time.toLocalTime();
    // Counts midnights, not hours: at 11:50 PM, an end at 12:30 AM is one day away and reads
    // "tomorrow".
    const qint64 days = Clock::current().now().toLocalTime().date().daysTo(local.date());
    if (days < 0 || days > 2) return Fmt::dateLong(local);
    const QString day = days == 0 ? QStringLiteral("today") : days == 1 ? QStringLiteral("tomorrow") : Fmt::date(local);
    return day + QStringLiteral(", ") + Fmt::clock(local);
}

QString shareUntil(const std::optional<QDateTime>& end) {
    if (!end) return QStringLiteral("No end date");
    return QStringLiteral("Until ") + shareEnd(*end);
}

// An unset `days` equals no number, so the hour choices and "No end date" cannot match. 30 gives
// "1 month"; 14 is in no choice and gives "14 days".
QString spanLabel(int days) {
    for (const ShareDuration& choice : ShareDuration::all())
        if (choice.days == days) return choice.label;
    return QString::number(days) + QStringLiteral(" days");
}

// An end moment wins over a number of days when both are set. The leading space lets the result be
// appended directly to a sentence.
QString forSpan(const std::optional<TransferCarry>& carry) {
    if (!carry) return {};
    if (carry->shareBackUntil) return QStringLiteral(" until ") + shareEnd(*carry->shareBackUntil);
    if (carry->shareBackDays) return QStringLiteral(" for ") + spanLabel(*carry->shareBackDays);
    return {};
}

QCoro::Task<std::optional<ShareDuration>> pickShareDuration(QWidget* context, bool hours, QString note) {
    const QPointer<QWidget> caller(context);
    const QList<ShareDuration> choices = hours ? ShareDuration::all() : ShareDuration::dayOptions();
    const AppSheetRoute::Builder build = [choices, note](QWidget* scope) {
        return new ShareDurationSheet(choices, note, scope);
    };
    const QVariant answer = co_await showAppSheet(context, build);
    // Dismissal must be ruled out before toInt(), which would turn an invalid QVariant into 0, the
    // position of the first choice.
    if (!answer.isValid()) co_return std::nullopt;
    const int index = answer.toInt();
    if (index >= 0 && index < choices.size()) co_return choices.at(index);
    if (index != customMarker || !caller) co_return std::nullopt;
    const std::optional<QDateTime> end = co_await pickShareEnd(caller);
    if (!end) co_return std::nullopt;
    co_return ShareDuration::until(*end);
}

QCoro::Task<std::optional<QDateTime>> pickShareEnd(QWidget* context) {
    const QPointer<QWidget> caller(context);
    // Read once, before the pickers open: the date range, the suggested time and the earliest end
    // all count from this moment, however long the pickers stay up.
    const QDateTime now = Clock::current().now().toLocalTime();
    const std::optional<QDate> date = co_await pickDate(context, now.date(), now.addDays(latestDays).date(),
                                                        now.addSecs(daySecs).date(), QStringLiteral("Shared until"));
    if (!date || !caller) co_return std::nullopt;
    const QTime initial = now.addSecs(2 * hourSecs).time();
    const std::optional<QTime> time =
        co_await pickTimeOfDay(caller, QTime(initial.hour(), initial.minute()), QStringLiteral("Shared until"));
    if (!time || !caller) co_return std::nullopt;
    QDateTime result(*date, QTime(time->hour(), time->minute()), Qt::LocalTime);
    // The chosen time has whole minutes, while `now` keeps its seconds. Opened at 10:20:45, a
    // choice of 11:20 today is 11:20:00, falls short of 11:20:45 and is raised to it.
    const QDateTime earliest = now.addSecs(hourSecs);
    if (result < earliest) {
        ToastOptions options;
        options.icon = &AppIcons::clock;
        Toast::show(caller, QStringLiteral("A share lasts at least an hour"), options);
        result = earliest;
    }
    co_return result;
}
