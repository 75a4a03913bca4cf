/*
 * Converts account numbers between integers and text. Parsing drops the separators, then checks
 * length, first digit and checksum; looksLikeOne() takes the same characters without those checks,
 * so a mistyped number still counts.
 */
#include "util/account_number.h"

#include <algorithm>

namespace {

// QChar::isDigit() would also accept digits of other scripts, which the subtraction of '0' in
// passesLuhn() would turn into wrong values.
bool isAsciiDigit(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }

bool passesLuhn(QStringView digits) {
    int sum = 0;
    bool doubled = false;
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        int d = digits[i].unicode() - u'0';
        if (doubled) {
            d *= 2;
            // Same as adding the two digits of the product: 7 doubles to 14, and 14 - 9 = 5 = 1 +
            // 4.
            if (d > 9) d -= 9;
        }
        sum += d;
        doubled = !doubled;
    }
    return sum % 10 == 0;
}

}  // namespace

QString AccountNumber::format(qint64 number) {
    // Account numbers are positive; a negative one would group its sign with the digits.
    const QString digits = QString::number(std::max<qint64>(number, 0));
    QString out;
    out.reserve(digits.size() + digits.size() / 4);
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && i % 4 == 0) out += QLatin1Char(' ');
        out += digits[i];
    }
    return out;
}

std::optional<qint64> AccountNumber::parse(QStringView text) {
    QStringView rest = text.trimmed();
    if (rest.startsWith(QLatin1Char('#'))) rest = rest.mid(1);
    QString digits;
    digits.reserve(12);
    for (const QChar c : rest) {
        if (c.isSpace() || c == QLatin1Char('-')) continue;
        if (!isAsciiDigit(c) || digits.size() == 12) return std::nullopt;
        digits += c;
    }
    // The length test comes first because front() needs a non-empty string. Twelve digits always
    // fit in a qint64.
    if (digits.size() != 12 || digits.front() == QLatin1Char('0') || !passesLuhn(digits)) return std::nullopt;
    return digits.toLongLong();
}

bool AccountNumber::looksLikeOne(QStringView text) {
    QStringView rest = text.trimmed();
    if (rest.startsWith(QLatin1Char('#'))) rest = rest.mid(1);
    bool anyDigit = false;
    for (const QChar c : rest) {
        if (isAsciiDigit(c)) anyDigit = true;
        else if (!c.isSpace() && c != QLatin1Char('-')) return false;
    }
    return anyDigit;
}
