/*
 * Checks the typed card fields, giving the text to show or nothing when a field passes. The number
 * is first reduced to its ASCII digits, which then serve the length tests, the Luhn checksum and
 * the brand lookup. The brand in turn decides the allowed lengths and the size of the security
 * code.
 */
#include "models/card_details.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

// Two digits, blanks, "/", blanks, two digits: the whole of the trimmed text.
const QRegularExpression& expiryPattern() {
    static const QRegularExpression pattern(QStringLiteral("^(\\d{2}) */ *(\\d{2})$"));
    return pattern;
}

constexpr int shortest = 12;
constexpr int longest = 19;
constexpr int yearsAhead = 25;

}  // namespace

QString CardDetails::digits() const {
    QString out;
    out.reserve(number.size());
    for (const QChar c : number)
        if (c >= u'0' && c <= u'9') out.append(c);
    return out;
}

std::optional<CardDetails::Expiry> CardDetails::expiryParts() const {
    const QRegularExpressionMatch match = expiryPattern().match(expiry.trimmed());
    if (!match.hasMatch()) return std::nullopt;
    // Two-digit years all land in 2000 to 2099, so 99 means 2099.
    return Expiry{match.captured(1).toInt(), 2000 + match.captured(2).toInt()};
}

bool CardDetails::passesLuhn(QStringView digits) {
    int sum = 0;
    bool doubled = false;
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        // Expects ASCII digits only, as digits() delivers them; another character would give a
        // value outside 0 to 9.
        int value = digits[i].unicode() - u'0';
        if (doubled) {
            value *= 2;
            // Same as adding the two digits of the product: 8 doubles to 16, and 16 - 9 is 7, as
            // is 1 + 6.
            if (value > 9) value -= 9;
        }
        sum += value;
        doubled = !doubled;
    }
    // An empty string sums to 0 and passes, which is why numberError tests for emptiness first.
    return sum % 10 == 0;
}

std::optional<QString> CardDetails::numberError() const {
    const QString d = digits();
    if (d.isEmpty()) return QStringLiteral("Enter your card number");
    if (d.size() < shortest) return QStringLiteral("That number is too short");
    if (d.size() > longest) return QStringLiteral("That number is too long");
    if (!passesLuhn(d)) return QStringLiteral("Check the number and try again");
    const CardBrand kind = CardBrand::of(d);
    const QList<int> allowed = kind.lengths();
    // Narrows the general 12 to 19 digits for brands with a list: 14 digits starting with 4 pass
    // the earlier bounds but are not among 13, 16 and 19.
    if (!allowed.isEmpty() && !allowed.contains(int(d.size()))) {
        QStringList counts;
        for (const int length : allowed) counts << QString::number(length);
        return QStringLiteral("A ") + kind.label() + QStringLiteral(" number has ") + counts.join(QStringLiteral(" or ")) +
               QStringLiteral(" digits");
    }
    return std::nullopt;
}

std::optional<QString> CardDetails::expiryError(const QDateTime& now) const {
    const std::optional<Expiry> parts = expiryParts();
    if (!parts) return QStringLiteral("Use MM/YY");
    if (parts->month < 1 || parts->month > 12) return QStringLiteral("There is no month ") + QString::number(parts->month);
    // The month must be known to be 1 to 12 by now, or the date would be invalid. 12/30 gives 1
    // January 2031, and the card is good until that day begins.
    const QDate firstOfNext = QDate(parts->year, parts->month, 1).addMonths(1);
    const QDateTime localNow = now.toLocalTime();
    if (!(QDateTime(firstOfNext, QTime(0, 0)) > localNow)) return QStringLiteral("That card has expired");
    if (parts->year > localNow.date().year() + yearsAhead) return QStringLiteral("Check the year");
    return std::nullopt;
}

std::optional<QString> CardDetails::cvcError() const {
    const int wanted = brand() == CardBrand::amex ? 4 : 3;
    if (cvc.size() == wanted) return std::nullopt;
    return QString::number(wanted) + QStringLiteral(" digits");
}
