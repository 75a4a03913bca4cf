#include "util/fmt.h"

#include "util/clock.h"
#include "util/saturating.h"

#include <QDateTime>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr std::array<const char*, 12> monthAbbreviations = {
    "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Qt's fixed notation gives the decimal nearest to the binary value, ties away from zero,
// and never groups thousands. A value that is not a number, or infinite, shows as 0; one that
// rounds to zero shows no sign ("-0.00" would read as a debt).
QString fixed(double value, int decimals) {
    if (!std::isfinite(value)) value = 0;
    QString text = QString::number(value, 'f', decimals);
    const auto zeroDigit = [](QChar c) { return c == QLatin1Char('0') || c == QLatin1Char('.'); };
    if (text.startsWith(QLatin1Char('-')) && std::all_of(text.cbegin() + 1, text.cend(), zeroDigit)) text.remove(0, 1);
    return text;
}

bool isWhole(double value) { return std::isfinite(value) && value == std::trunc(value); }

// Rounded to 1/scale. A value too large to scale has no fraction left to round.
double roundedTo(double value, double scale) {
    if (!std::isfinite(value)) return 0;
    const double scaled = value * scale;
    return std::isfinite(scaled) ? std::round(scaled) / scale : value;
}

// Ages in whole milliseconds: the instants have no finer grain, and microseconds of two
// far-apart dates would overflow.
constexpr qint64 msPerMinute = 60'000;
constexpr qint64 msPerHour = 60 * msPerMinute;
constexpr qint64 msPerDay = 24 * msPerHour;

}  // namespace

QString Fmt::price(double amount) { return QLatin1Char('$') + fixed(amount, 2); }

QString Fmt::percent(double fraction) {
    if (!std::isfinite(fraction)) fraction = 0;
    return QString::number(saturating::round(fraction * 100)) + QLatin1Char('%');
}

QString Fmt::date(const QDateTime& time) {
    const QDate day = time.date();
    if (!day.isValid()) return {};
    return QLatin1String(monthAbbreviations[day.month() - 1]) + QLatin1Char(' ') + QString::number(day.day());
}

QString Fmt::unbroken(QString text) { return text.replace(u' ', QChar(0x00A0)); }

QString Fmt::dateLong(const QDateTime& time) {
    if (!time.date().isValid()) return {};
    return date(time) + QLatin1String(", ") + QString::number(time.date().year());
}

QString Fmt::clock(const QDateTime& time) {
    const QTime t = time.time();
    if (!t.isValid()) return {};
    const int hour12 = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
    return QStringLiteral("%1:%2 %3")
        .arg(hour12)
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.hour() < 12 ? QLatin1String("AM") : QLatin1String("PM"));
}

QString Fmt::since(const QDateTime& time) {
    const qint64 ageMs = time.msecsTo(Clock::current().now());
    if (ageMs < msPerMinute) return QStringLiteral("just now");
    if (ageMs < msPerHour) return QString::number(ageMs / msPerMinute) + QLatin1String("m ago");
    if (ageMs < msPerDay) return QString::number(ageMs / msPerHour) + QLatin1String("h ago");
    const qint64 days = ageMs / msPerDay;
    if (days <= 6) return QString::number(days) + QLatin1String("d ago");
    return dateLong(time);
}

QString Fmt::bytes(qint64 count) {
    constexpr qint64 kb = 1024;
    constexpr qint64 mb = kb * 1024;
    constexpr qint64 gb = mb * 1024;
    if (count < kb) return QString::number(count) + QLatin1String(" B");
    // The unit is chosen before rounding, so 1,048,064 bytes is "1024 KB", not "1 MB".
    if (count < mb) return QString::number(saturating::round(double(count) / kb)) + QLatin1String(" KB");
    if (count >= gb) return upTo1(double(count) / gb) + QLatin1String(" GB");
    return upTo1(double(count) / mb) + QLatin1String(" MB");
}

QString Fmt::storageSpaced(double usedGb, qint64 totalGb) {
    return upTo2(usedGb) + QLatin1String(" / ") + QString::number(totalGb) + QLatin1String(" GB");
}

QString Fmt::upTo1(double value) {
    const double r = roundedTo(value, 10);
    return fixed(r, isWhole(r) ? 0 : 1);
}

QString Fmt::upTo2(double value) {
    const double r = roundedTo(value, 100);
    if (isWhole(r)) return fixed(r, 0);
    QString s = fixed(r, 2);
    if (s.endsWith(QLatin1Char('0'))) s.chop(1);
    return s;
}
