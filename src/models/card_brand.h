#pragma once

#include <QList>
#include <QString>
#include <QStringView>

// A card scheme as told from a number's leading digits: its name, how its numbers are printed
// in groups and which lengths it issues.
class CardBrand {
public:
    enum Value : quint8 { visa, mastercard, amex, discover, unknown };

    constexpr CardBrand(Value value = unknown) : value_(value) {}
    constexpr operator Value() const { return value_; }

    QString label() const;            // "Visa", "American Express"; "Card" when unknown
    QList<int> groups() const;        // digit groups as printed: 4-4-4-4, 4-6-5
    QList<int> lengths() const;       // the lengths issued; empty when any from 12 to 19 may be
    int longest() const;              // the last of lengths(), 19 without a list

    // The brand of a digit string; anything it does not know (the empty string too) is unknown.
    static CardBrand of(QStringView digits);

private:
    Value value_;
};
