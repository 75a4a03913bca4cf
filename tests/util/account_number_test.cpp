#include "util/account_number.h"

#include <gtest/gtest.h>

#include <limits>

// 492912345674 passes the Luhn check; 492912345678 does not.
TEST(AccountNumberParse, TypedFormsOfAValidNumber) {
    const char* accepted[] = {"492912345674", "  #4929 1234 5674 ", "4929-1234-5674", "#4929\t1234\t5674",
                              "4 9 2 9 1 2 3 4 5 6 7 4", "4929--1234 - 5674"};
    for (const char* text : accepted) {
        SCOPED_TRACE(text);
        EXPECT_EQ(AccountNumber::parse(QString::fromUtf8(text)), 492912345674LL);
        EXPECT_TRUE(AccountNumber::looksLikeOne(QString::fromUtf8(text)));
    }
}

TEST(AccountNumberParse, RejectionsAndWhetherTheyStillLookLikeOne) {
    struct Case { const char* text; bool looksLikeOne; };
    const Case cases[] = {
        {"492912345678", true},     // wrong check digit
        {"##492912345674", false},  // only one "#" is dropped
        {"49291234567", true},      // eleven digits
        {"4929123456740", true},    // thirteen
        {"092912345672", true},     // leading 0 (Luhn-valid otherwise)
        {"4929a2345674", false},
        {"ana@x.io", false},
        {"", false},
        {"   ", false},
        {"#", false},
        {"- -", false},
        {"12", true},
        {"4929#12345674", false},
        {"٤٩٢٩١٢٣٤٥٦٧٤", false},   // digits of another script are not account digits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(AccountNumber::parse(QString::fromUtf8(c.text)), std::nullopt);
        EXPECT_EQ(AccountNumber::looksLikeOne(QString::fromUtf8(c.text)), c.looksLikeOne);
    }
}

TEST(AccountNumberFormat, GroupsOfFourFromTheLeft) {
    EXPECT_EQ(AccountNumber::format(492912345674), "4929 1234 5674");
    EXPECT_EQ(AccountNumber::format(123456), "1234 56");
    EXPECT_EQ(AccountNumber::format(1234), "1234");
    EXPECT_EQ(AccountNumber::format(0), "0");
    // No account has a negative number; one never shows a grouped sign such as "-123 4".
    EXPECT_EQ(AccountNumber::format(-1234), "0");
    EXPECT_EQ(AccountNumber::format(std::numeric_limits<qint64>::min()), "0");
}
