/*
 * Writes a birth date as zero-padded digits or as readable text, and works out ages from calendar
 * fields alone. The minimum age check takes today's date from the shared clock, in local time.
 */
#include "models/date_of_birth.h"

#include "util/clock.h"

#include <QDate>
#include <QDateTime>

namespace {

constexpr const char* monthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                      "July",    "August",   "September", "October", "November", "December"};

}  // namespace

QString DateOfBirth::wire(const QDate& date) {
    return QStringLiteral("%1-%2-%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

int DateOfBirth::age(const QDate& birth, const QDate& today) {
    int years = today.year() - birth.year();
    // Takes off a year while the birthday is still ahead: someone born on 29 February 2008 is 12
    // on 28 February 2021 and 13 on 1 March.
    if (today.month() < birth.month() || (today.month() == birth.month() && today.day() < birth.day())) --years;
    return years;
}

bool DateOfBirth::oldEnough(const QDate& birth) {
    return age(birth, Clock::current().now().toLocalTime().date()) >= minimumAge;
}

QString DateOfBirth::label(const QDate& date) {
    // An invalid date has month 0, which would index before the start of the table.
    if (!date.isValid()) return {};
    return QStringLiteral("%1 %2 %3").arg(date.day()).arg(QLatin1String(monthNames[date.month() - 1])).arg(date.year());
}
