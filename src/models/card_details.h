#pragma once

#include "models/card_brand.h"

#include <QDateTime>
#include <QString>

#include <optional>

// The four fields of the add-card form as typed, and what is wrong with them. Only the postal
// code has no rule. Nothing here is ever logged: it holds a full card number.
struct CardDetails {
    QString number;
    QString expiry;
    QString cvc;
    QString postalCode;

    struct Expiry {
        int month = 0;
        int year = 0;   // four digits
    };

    QString digits() const;   // the number without anything that is not a digit
    CardBrand brand() const { return CardBrand::of(digits()); }
    // "MM/YY" with optional blanks around the slash; none for any other form.
    std::optional<Expiry> expiryParts() const;

    std::optional<QString> numberError() const;
    // Judged against `now` (local time): a card is good up to the end of its month.
    std::optional<QString> expiryError(const QDateTime& now) const;
    std::optional<QString> cvcError() const;
    bool isValid(const QDateTime& now) const { return !numberError() && !expiryError(now) && !cvcError(); }

    static bool passesLuhn(QStringView digits);
};
