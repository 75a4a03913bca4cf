/*
 * Reads ISO-8601 text into a QDateTime and writes it back. Parsing moves one cursor strictly from
 * left to right through date, time and zone, and gives up at the first part that does not fit.
 * Text with a zone is computed as a UTC instant, while text without one goes through
 * localDateTime(), which also settles times skipped by a clock change. isoTimeText() leaves local
 * times without a suffix, so they are read back as local.
 */
#include "util/iso_time.h"

namespace {

constexpr qint64 dayMs = 86'400'000;

std::optional<QDateTime> valid(const QDateTime& time) {
    if (!time.isValid()) return std::nullopt;
    return time;
}

// A reading position in the text. take() and digits() advance only on success, so a caller can try
// alternatives one after another. It holds a view: the text must outlive it.
class Cursor {
public:
    explicit Cursor(QStringView text) : text_(text) {}

    bool atEnd() const { return pos_ >= text_.size(); }
    // At the end this is a null character, so take() of a real character simply fails there.
    QChar peek() const { return atEnd() ? QChar() : text_[pos_]; }
    bool take(QChar c) {
        if (peek() != c) return false;
        ++pos_;
        return true;
    }
    // Exactly `count` ASCII digits.
    bool digits(int count, int& out) {
        // Checking the length first keeps the loop's indexing inside the text.
        if (pos_ + count > text_.size()) return false;
        int value = 0;
        for (int i = 0; i < count; ++i) {
            const char16_t c = text_[pos_ + i].unicode();
            if (c < u'0' || c > u'9') return false;
            value = value * 10 + (c - u'0');
        }
        pos_ += count;
        out = value;
        return true;
    }
    // One or more digits of a fraction, as milliseconds (finer digits are dropped).
    bool fractionMs(int& out) {
        int value = 0;
        int seen = 0;
        while (!atEnd()) {
            const char16_t c = text_[pos_].unicode();
            if (c < u'0' || c > u'9') break;
            // Further digits are consumed but not counted in, so "123456" gives 123 and the cursor
            // still reaches the zone.
            if (seen < 3) value = value * 10 + (c - u'0');
            ++seen;
            ++pos_;
        }
        // Short fractions are scaled up: "5" becomes 500 and "05" becomes 50.
        for (int i = seen; i < 3; ++i) value *= 10;
        out = value;
        return seen > 0;
    }

private:
    QStringView text_;
    qsizetype pos_ = 0;
};

// The zone designator after a time: UTC offset in seconds, or none for local time.
// Sets `ok` false when a designator is there but malformed.
std::optional<int> zoneOffset(Cursor& in, bool& ok) {
    ok = true;
    if (in.take(u'Z') || in.take(u'z')) return 0;
    int sign = 0;
    if (in.take(u'+')) sign = 1;
    else if (in.take(u'-')) sign = -1;
    else return std::nullopt;
    int hours = 0;
    int minutes = 0;
    if (!in.digits(2, hours)) {
        ok = false;
        return std::nullopt;
    }
    // Minutes may be left out ("+02"), but once anything follows the hours it must be two digits,
    // with or without a colon; "+02:" is malformed.
    if (!in.atEnd()) {
        in.take(u':');
        if (!in.digits(2, minutes)) {
            ok = false;
            return std::nullopt;
        }
    }
    if (hours > 23 || minutes > 59) {
        ok = false;
        return std::nullopt;
    }
    // "-05:30" gives -(5 * 3600 + 30 * 60) = -19800.
    return sign * (hours * 3600 + minutes * 60);
}

}  // namespace

std::optional<QDateTime> parseIsoTime(QStringView text) {
    Cursor in(text);
    int year = 0, month = 0, day = 0;
    if (!in.digits(4, year) || !in.take(u'-') || !in.digits(2, month) || !in.take(u'-') || !in.digits(2, day))
        return std::nullopt;
    const QDate date(year, month, day);
    // Digits alone do not make a date: "2025-02-30" ends here.
    if (!date.isValid()) return std::nullopt;
    if (in.atEnd()) return valid(localDateTime(date, QTime(0, 0)));

    if (!(in.take(u'T') || in.take(u't') || in.take(u' '))) return std::nullopt;
    int hour = 0, minute = 0, second = 0, ms = 0;
    if (!in.digits(2, hour) || !in.take(u':') || !in.digits(2, minute)) return std::nullopt;
    if (in.take(u':')) {
        if (!in.digits(2, second)) return std::nullopt;
        if ((in.take(u'.') || in.take(u',')) && !in.fractionMs(ms)) return std::nullopt;
    }
    // QTime rejects hour 24 and second 60, so "24:00" and leap seconds give none.
    const QTime time(hour, minute, second, ms);
    if (!time.isValid()) return std::nullopt;

    bool ok = true;
    const auto offset = zoneOffset(in, ok);
    // Anything left after the zone makes the whole text invalid.
    if (!ok || !in.atEnd()) return std::nullopt;
    if (!offset) return valid(localDateTime(date, time));
    constexpr qint64 unixEpochJulianDay = 2440588;
    // The offset is subtracted because local time is UTC plus offset. "2025-03-01T12:00+02:00" is
    // day 20148 since the epoch, plus 43,200,000 ms, minus 7,200,000 ms: 10:00 UTC.
    const qint64 sinceEpoch =
        (date.toJulianDay() - unixEpochJulianDay) * dayMs + time.msecsSinceStartOfDay() - *offset * 1000LL;
    return valid(QDateTime::fromMSecsSinceEpoch(sinceEpoch, Qt::UTC));
}

QDateTime localDateTime(QDate date, QTime time) {
    QDateTime local(date, time, Qt::LocalTime);
    if (local.isValid() || !date.isValid() || !time.isValid()) return local;
    // In a gap: read the wall-clock time with the offset in force before the change. A day
    // earlier is safely before it; clock changes are months apart.
    const qint64 asUtc = QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch();
    // For 02:30 skipped in Berlin the offset a day earlier is 3600 s, so the instant is 01:30 UTC,
    // which the new offset shows as 03:30.
    const int offsetBefore = QDateTime::fromMSecsSinceEpoch(asUtc - dayMs, Qt::LocalTime).offsetFromUtc();
    return QDateTime::fromMSecsSinceEpoch(asUtc - offsetBefore * 1000LL, Qt::LocalTime);
}

QString isoTimeText(const QDateTime& time) {
    if (!time.isValid()) return {};
    static const QString form = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz");
    if (time.timeSpec() == Qt::LocalTime) return time.toString(form);
    // Values with another offset are converted first, so that the "Z" is true of the digits before
    // it.
    return time.toUTC().toString(form) + u'Z';
}
