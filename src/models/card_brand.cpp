/*
 * Tells a card scheme from the first digits of a number and holds the grouping and lengths that go
 * with it. An unknown brand has an empty length list, which callers must read as no restriction
 * rather than as nothing allowed.
 */
#include "models/card_brand.h"

QString CardBrand::label() const {
    switch (value_) {
    case visa: return QStringLiteral("Visa");
    case mastercard: return QStringLiteral("Mastercard");
    case amex: return QStringLiteral("American Express");
    case discover: return QStringLiteral("Discover");
    case unknown: break;
    }
    return QStringLiteral("Card");
}

QList<int> CardBrand::groups() const {
    if (value_ == amex) return {4, 6, 5};
    return {4, 4, 4, 4};
}

QList<int> CardBrand::lengths() const {
    switch (value_) {
    case visa: return {13, 16, 19};
    case mastercard: return {16};
    case amex: return {15};
    case discover: return {16, 19};
    case unknown: break;
    }
    return {};
}

int CardBrand::longest() const {
    const QList<int> allowed = lengths();
    // Relies on the lists in lengths() being in ascending order.
    return allowed.isEmpty() ? 19 : allowed.last();
}

CardBrand CardBrand::of(QStringView digits) {
    // Gives -1 while there are too few digits, so a lone 5 falls in no range yet.
    const auto prefix = [&](int count) { return digits.size() >= count ? digits.left(count).toInt() : -1; };
    if (digits.startsWith(u'4')) return visa;
    if (digits.startsWith(u"34") || digits.startsWith(u"37")) return amex;
    const int two = prefix(2);
    if ((two >= 51 && two <= 55) || (two >= 22 && two <= 27)) return mastercard;
    if (digits.startsWith(u"6011") || digits.startsWith(u"65")) return discover;
    return unknown;
}
