/*
 * Writes a time of day in 12- or 24-hour form. A forced choice wins; otherwise the system locale's
 * short time format is examined on each call.
 */
#include "util/clock_format.h"

#include <QLocale>

#include <algorithm>

namespace {

std::optional<bool>& forcedForm() {
    static std::optional<bool> forced;
    return forced;
}

}  // namespace

bool ClockFormat::twelveHour() {
    if (forcedForm()) return *forcedForm();
    return hasAmPm(QLocale::system().timeFormat(QLocale::ShortFormat));
}

void ClockFormat::setTwelveHour(std::optional<bool> forced) { forcedForm() = forced; }

bool ClockFormat::hasAmPm(const QString& format) {
    // Quoted parts of a format are literal text, so an "a" inside them is no AM/PM marker. A
    // doubled quote toggles twice and changes nothing.
    bool quoted = false;
    for (const QChar c : format) {
        if (c == u'\'') quoted = !quoted;
        else if (!quoted && (c == u'a' || c == u'A')) return true;
    }
    return false;
}

QString ClockFormat::text(int hour, int minute) {
    hour = std::clamp(hour, 0, 23);
    minute = std::clamp(minute, 0, 59);
    const QString mm = QStringLiteral("%1").arg(minute, 2, 10, QLatin1Char('0'));
    if (!twelveHour()) return QStringLiteral("%1:%2").arg(hour, 2, 10, QLatin1Char('0')).arg(mm);
    // Hours 0 and 12 both show as 12: 0:05 becomes "12:05 AM" and 13:05 becomes "1:05 PM".
    const int shown = hour % 12 == 0 ? 12 : hour % 12;
    return QStringLiteral("%1:%2 %3").arg(shown).arg(mm, hour < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}
