/*
 * Reads a time of day from free text and hands it back through a modal sheet. The text in the
 * field is the one state: parse() turns it into a time whenever the headline, a step key or the
 * confirmation needs it, and typed() writes a time back in a form parse() accepts. pickTimeOfDay()
 * shows the sheet, and the route's closing value becomes its result.
 */
#include "widgets/time_of_day_picker.h"

#include "theme/app_text.h"
#include "widgets/app_sheet_route.h"
#include "widgets/app_text_field.h"
#include "widgets/modal_route.h"

#include <QKeyEvent>
#include <QRegularExpression>

namespace {

const QString typedHint = QStringLiteral("9:30 AM");

}  // namespace

QTime TimeOfDayPicker::parse(const QString& text) {
    // Minutes need two digits, so "9:3" and "930" don't match, while "9h30" and "9 p.m." do.
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,2})(?:\\s*[:.h]\\s*(\\d{2}))?\\s*([ap])?\\.?\\s*(?:m\\.?)?$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const auto match = pattern.match(text.simplified());
    if (!match.hasMatch()) return {};
    int hour = match.captured(1).toInt();
    const bool hasMinutes = match.hasCaptured(2) && !match.captured(2).isEmpty();
    const int minute = hasMinutes ? match.captured(2).toInt() : 0;
    const QString half = match.captured(3).toLower();
    if (half.isEmpty()) {
        // A bare hour is too easily a slip: minutes are needed without am or pm.
        if (!hasMinutes || hour > 23) return {};
    } else {
        if (hour < 1 || hour > 12) return {};
        // The remainder turns 12 into 0 before the half day is added: 12 AM is 0, 12 PM is 12, 9
        // PM is 21.
        hour = hour % 12 + (half == u"p" ? 12 : 0);
    }
    if (minute > 59) return {};
    return QTime(hour, minute);
}

// The C locale keeps AM and PM in the letters parse() knows, whatever the user's language.
QString TimeOfDayPicker::typed(const QTime& time) { return QLocale::c().toString(time, QStringLiteral("h:mm AP")); }

TimeOfDayPicker::TimeOfDayPicker(QTime initial, const QString& title, QWidget* parent)
    : PickerSheet(title, QStringLiteral("Time"), typedHint, parent) {
    field()->setText(typed(initial));
    field()->editor()->installEventFilter(this);
    refreshHeadline();
}

std::optional<QTime> TimeOfDayPicker::current() const {
    const QTime time = parse(field()->text());
    if (!time.isValid()) return std::nullopt;
    return time;
}

bool TimeOfDayPicker::eventFilter(QObject* watched, QEvent* event) {
    if (watched != field()->editor() || event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    const auto* press = static_cast<QKeyEvent*>(event);
    // A key with Shift, Ctrl or the like stays with the editor; the keypad flag is let through
    // because macOS sets it on arrow keys.
    if (press->modifiers() & ~Qt::KeypadModifier) return false;
    int seconds = 0;
    switch (press->key()) {
    case Qt::Key_Up: seconds = 60; break;
    case Qt::Key_Down: seconds = -60; break;
    case Qt::Key_PageUp: seconds = 3600; break;
    case Qt::Key_PageDown: seconds = -3600; break;
    default: return false;
    }
    // Text that is no time yet is left for the user to fix.
    const std::optional<QTime> time = current();
    if (!time) return false;
    // The text is rewritten in the 12-hour form: "21:59" and Up give "10:00 PM".
    field()->setText(typed(time->addSecs(seconds)));   // wraps past midnight
    return true;
}

QString TimeOfDayPicker::headline() const {
    const std::optional<QTime> time = current();
    return time ? typed(*time) : QStringLiteral("Enter a time");
}

void TimeOfDayPicker::confirm() {
    const std::optional<QTime> time = current();
    if (!time) {
        field()->setError(QStringLiteral("Enter the time as hours and minutes, like 9:30 PM"));
        return;
    }
    if (ModalRoute* route = ModalRoute::of(this)) route->close(QVariant(*time));
}

QCoro::Task<std::optional<QTime>> pickTimeOfDay(QWidget* context, QTime initial, QString title) {
    const AppSheetRoute::Builder build = [=](QWidget* scope) { return new TimeOfDayPicker(initial, title, scope); };
    const QVariant answer = co_await showAppSheet(context, build);
    // An answer that holds no time counts as a dismissal.
    if (!answer.isValid() || !answer.canConvert<QTime>()) co_return std::nullopt;
    co_return answer.toTime();
}
