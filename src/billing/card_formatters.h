#pragma once

#include <QString>

// What a card field shows after an edit, with the caret's place in it.
struct FormattedEdit {
    QString text;
    int caret = 0;
};

// Keeps a card number's digits, cut to the brand's longest length (19 for a brand not known),
// printed in the brand's groups with any rest as one more group. The caret goes to the end.
// Used as an AppTextField formatter; the text before the edit plays no part.
class CardNumberFormatter {
public:
    static FormattedEdit formatEditUpdate(const QString& before, const QString& after);
    QString operator()(const QString& before, const QString& after) const { return formatEditUpdate(before, after).text; }
};

// "MM/YY" from at most four digits: a first digit above 1 gets a "0" before it, and "/" goes
// after the month once a third digit comes. The caret goes to the end.
class ExpiryFormatter {
public:
    static FormattedEdit formatEditUpdate(const QString& before, const QString& after);
    QString operator()(const QString& before, const QString& after) const { return formatEditUpdate(before, after).text; }
};
