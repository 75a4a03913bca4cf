/*
 * Turns dotted version texts into lists of numbers and compares them position by position, the
 * first difference deciding. Text that does not start with a digit is turned away before it is
 * split, so isBelow gives false when either side is such a text.
 */
#include "models/app_version.h"

#include "site.h"

#include <algorithm>
#include <limits>

namespace {

bool isAsciiDigit(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }

qint64 leadingNumber(QStringView piece) {
    constexpr qint64 largest = std::numeric_limits<qint64>::max();
    qint64 value = 0;
    for (const QChar c : piece) {
        if (!isAsciiDigit(c)) break;
        const int digit = c.unicode() - u'0';
        // Tested before multiplying, because signed overflow is undefined; once the largest value
        // is reached, further digits leave it there.
        value = value > (largest - digit) / 10 ? largest : value * 10 + digit;
    }
    return value;
}

}  // namespace

QString AppVersion::current() { return Site::appVersion(); }

bool AppVersion::isVersion(QStringView text) {
    const QStringView trimmed = text.trimmed();
    return !trimmed.isEmpty() && isAsciiDigit(trimmed.front());
}

QList<qint64> AppVersion::parts(QStringView text) {
    QList<qint64> numbers;
    for (const QStringView piece : text.split(u'.')) numbers.append(leadingNumber(piece.trimmed()));
    return numbers;
}

bool AppVersion::isBelow(QStringView running, QStringView other) {
    if (!isVersion(running) || !isVersion(other)) return false;   // empty ones are not versions either
    const QList<qint64> mine = parts(running);
    const QList<qint64> theirs = parts(other);
    for (qsizetype i = 0; i < std::max(mine.size(), theirs.size()); ++i) {
        const qint64 a = i < mine.size() ? mine[i] : 0;
        const qint64 b = i < theirs.size() ? theirs[i] : 0;
        // Numbers, not text, decide: 1.9 against 1.13 compares 9 with 13, so 1.9 is below.
        if (a != b) return a < b;
    }
    return false;
}
