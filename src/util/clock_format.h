#pragma once

#include <QString>

#include <optional>

// A time of day in the form the platform prefers: 12-hour ("3:30 AM") when the system's short
// time format carries an AM/PM marker, else 24-hour ("03:30"). The application's own locale is
// fixed to US English for its texts, so it cannot tell; the system locale can.
class ClockFormat {
public:
    ClockFormat() = delete;

    static bool twelveHour();
    // Puts a form in place of the system's (a setting, a test); none: the system's again.
    static void setTwelveHour(std::optional<bool> forced);
    // Whether a QLocale time format carries an AM/PM marker outside quoted text.
    static bool hasAmPm(const QString& format);

    static QString text(int hour, int minute);
};
