#pragma once

#include <QColor>
#include <QDateTime>
#include <QString>

#include <optional>

struct RozorOdive;

// How long a phone's paid period still runs, in the short form the phone tiles and the
// sidebar's rows show beside a phone ("12d", "5h", "40m", "Expired"), with the colour it is
// drawn in. One rule for both places.
struct PhoneTimeLeft {
    enum class Tone { normal, warning, error };

    QString text;
    Tone tone = Tone::normal;

    // None while the phone is being set up, and once its paid-until time is past without it
    // being expired yet.
    static std::optional<PhoneTimeLeft> of(const RozorOdive& phone, const QDateTime& now);
    // The same at the clock's now.
    static std::optional<PhoneTimeLeft> of(const RozorOdive& phone);

    // Error for "Expired", warning while the period ends soon, else the secondary text colour.
    QColor color() const;
    // What a screen reader hears: "Expired", or the label followed by " left".
    QString spoken() const;

    bool operator==(const PhoneTimeLeft&) const = default;
};
