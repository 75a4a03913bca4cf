#include "models/card_details.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Mid-2026, local time: "12/51" is the last year allowed, "05/26" the previous month.
const QDateTime now(QDate(2026, 6, 15), QTime(12, 0));

std::optional<QString> none() { return std::nullopt; }

// A Luhn-valid number of `length` digits starting with `prefix`: the last digit is chosen.
QString luhnValid(const QString& prefix, int length) {
    QString digits = prefix.leftJustified(length - 1, u'0');
    for (int check = 0; check <= 9; ++check)
        if (CardDetails::passesLuhn(digits + QString::number(check))) return digits + QString::number(check);
    return {};
}

}  // namespace

TEST(CardBrand, IsToldByTheLeadingDigits) {
    struct Case { const char* digits; CardBrand::Value brand; };
    const Case cases[] = {
        {"4242", CardBrand::visa},      {"34", CardBrand::amex},         {"37", CardBrand::amex},
        {"51", CardBrand::mastercard},  {"55", CardBrand::mastercard},   {"22", CardBrand::mastercard},
        {"27", CardBrand::mastercard},  {"56", CardBrand::unknown},      {"6011", CardBrand::discover},
        {"65", CardBrand::discover},    {"6012", CardBrand::unknown},    {"", CardBrand::unknown},
        {"9", CardBrand::unknown},      {"2", CardBrand::unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.digits);
        EXPECT_EQ(CardBrand::of(QString::fromLatin1(c.digits)), c.brand);
    }
}

TEST(CardDetails, NumberRulesFirstFailingWins) {
    struct Case { QString number; std::optional<QString> error; };
    const Case cases[] = {
        {"4242 4242 4242 4242", none()},
        {"4242 4242 4242 4241", "Check the number and try again"},
        {luhnValid("37", 16), "A American Express number has 15 digits"},
        {luhnValid("4", 15), "A Visa number has 13 or 16 or 19 digits"},
        {luhnValid("9", 14), none()},
        {"4242 4242 424", "That number is too short"},   // 11 digits, whatever Luhn says
        {"4242 4242 4242 4242 4242", "That number is too long"},
        {"", "Enter your card number"},
        {"card", "Enter your card number"},
        {"4242-4242-4242-4242", none()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number.toStdString());
        EXPECT_EQ(CardDetails(c.number, {}, {}, {}).numberError(), c.error);
    }
    EXPECT_EQ(CardDetails(luhnValid("9", 14), {}, {}, {}).brand(), CardBrand::unknown);
}

TEST(CardDetails, ExpiryRules) {
    struct Case { const char* expiry; std::optional<QString> error; };
    const Case cases[] = {
        {"01 / 30", none()},
        {" 01/30 ", none()},
        {"1/30", "Use MM/YY"},
        {"0130", "Use MM/YY"},
        {"13/30", "There is no month 13"},
        {"00/30", "There is no month 0"},
        {"06/26", none()},                        // this month still counts
        {"05/26", "That card has expired"},
        {"12/51", none()},
        {"12/52", "Check the year"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expiry);
        EXPECT_EQ(CardDetails({}, QString::fromLatin1(c.expiry), {}, {}).expiryError(now), c.error);
    }
    const auto parts = CardDetails({}, QStringLiteral("03/29"), {}, {}).expiryParts();
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->month, 3);
    EXPECT_EQ(parts->year, 2029);
}

TEST(CardDetails, TheCvcHasTheBrandsLength) {
    struct Case { QString number; const char* cvc; std::optional<QString> error; };
    const Case cases[] = {
        {luhnValid("37", 15), "123", "4 digits"},
        {luhnValid("37", 15), "1234", none()},
        {"4242424242424242", "1234", "3 digits"},
        {"4242424242424242", "123", none()},
        {"", "", "3 digits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cvc);
        EXPECT_EQ(CardDetails(c.number, {}, QString::fromLatin1(c.cvc), {}).cvcError(), c.error);
    }
    EXPECT_TRUE(CardDetails(QStringLiteral("4242 4242 4242 4242"), QStringLiteral("12/30"), QStringLiteral("123"), {}).isValid(now));
}
