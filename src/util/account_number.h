#pragma once

#include <QString>

#include <optional>

// The public 12-digit number of an account (Luhn-checked), as people type and read it.
class AccountNumber {
public:
    // Decimal digits in groups of four from the left: 492912345678 → "4929 1234 5678". A
    // negative number, which no account has, is written as 0.
    static QString format(qint64 number);

    // A typed number: surrounding whitespace, one leading "#", whitespace and hyphens between
    // the digits; twelve digits, not starting with 0, passing the Luhn check.
    static std::optional<qint64> parse(QStringView text);

    // Whether the text is meant as an account number at all (rather than an e-mail address),
    // even when parse() rejects it as mistyped.
    static bool looksLikeOne(QStringView text);
};
