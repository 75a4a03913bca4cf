/*
 * Pins down the texts, file names and date ranges that billing derives from an invoice. Small JSON
 * objects become ApiInvoice values, and the text returned for them is compared with a literal. The
 * period tests go from an InvoicePeriod and a given moment to a pair of bounds, then ask inPeriod
 * whether an invoice's time falls between them. No window or service is involved. The state the
 * tests share is the local time zone, which ScopedTimeZone sets where a result depends on it.
 */
#include "billing/invoice_labels.h"
#include "billing/invoice_period.h"

#include "records/api_invoice.h"

#include "support/scoped_time_zone.h"

#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// Takes the JSON by value, so the filled-in id goes into a copy. A case that gives its own id
// keeps it; the others can list just the fields they are about.
ApiInvoice invoiceOf(QJsonObject json) {
    if (!json.contains(QStringLiteral("id"))) json.insert(QStringLiteral("id"), QStringLiteral("inv_1"));
    return ApiInvoice(json);
}

struct LabelCase {
    // Printed by SCOPED_TRACE when a case fails, since the loop reports the same source line for
    // each of them.
    const char* what;
    QJsonObject json;
    const char* label;
};

TEST(InvoiceLabel, NamesTheInvoiceOnOneLine) {
    // The parts come in a fixed order: number, what was bought, amount, then the date joined by
    // "on". A part without data drops out together with its separator, and a purchase with neither
    // plan nor term falls back to "Subscription".
    const LabelCase cases[] = {
        {"numbered card top-up",
         {{"kind", "topup"}, {"provider", "stripe"}, {"number", "N"}, {"amount_cents", 999}, {"at", "2025-03-05T10:00:00Z"}},
         "N · Wallet top-up · Card · $9.99 on Mar 5"},
        {"purchase without plan and term", {{"amount_cents", 1299}}, "Subscription · $12.99"},
        {"numbered, dated purchase without plan and term",
         {{"number", "ORV-7"}, {"amount_cents", 1299}, {"at", "2025-03-05T10:00:00Z"}},
         "ORV-7 · Subscription · $12.99 on Mar 5"},
        {"purchase with plan and term",
         {{"plan", "cloud"}, {"term", "quarter"}, {"amount_cents", 2849}}, "Cloud · 3 months · $28.49"},
        {"unknown term reads as a month", {{"plan", "lite"}, {"term", "fortnightish"}, {"amount_cents", 599}},
         "Lite · 1 month · $5.99"},
        {"an unparsable time has no date part", {{"kind", "topup"}, {"provider", "play"}, {"amount_cents", 500}, {"at", "soon"}},
         "Wallet top-up · Google Play · $5.00"},
    };
    for (const LabelCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The literals hold a middle dot, which is more than one byte in UTF-8, so they are
        // decoded with fromUtf8 before comparing.
        EXPECT_EQ(invoiceLabel(invoiceOf(c.json)), QString::fromUtf8(c.label));
    }
}

TEST(InvoiceLabel, DatesAreTheServiceTimeUnconverted) {
    // 23:30 UTC on 5 March is 6 March in Tokyo: the label keeps the time as received.
    ScopedTimeZone zone("JST-9");
    // The sign in a POSIX zone string is reversed: JST-9 is nine hours ahead of UTC. Converted,
    // this time would read 08:30 on 6 March.
    const ApiInvoice invoice = invoiceOf({{"amount_cents", 100}, {"at", "2025-03-05T23:30:00Z"}});
    EXPECT_EQ(invoiceLabel(invoice), QStringLiteral("Subscription · $1.00 on Mar 5"));
    // The subtitle follows the same rule as the label, but adds the year.
    EXPECT_EQ(invoiceSubtitle(invoice), QStringLiteral("Mar 5, 2025"));
}

TEST(InvoiceStatusLabel, PutsTheServicesWordInTheUsersWords) {
    // Several service words may share one text, such as "pending" and "open". Letter case does not
    // matter for a known word. An unknown one is made readable: "awaiting_bank-transfer" loses its
    // underscore and hyphen and gains a capital. An empty status stays empty.
    const std::pair<const char*, const char*> cases[] = {
        {"paid", "Paid"},
        {"refunded", "Refunded"},
        {"partially_refunded", "Partly refunded"},
        {"pending", "Pending"},
        {"open", "Pending"},
        {"failed", "Failed"},
        {"void", "Cancelled"},
        {"canceled", "Cancelled"},
        {"PAID", "Paid"},
        {"awaiting_bank-transfer", "Awaiting bank transfer"},
        {"", ""},
    };
    for (const auto& [status, words] : cases) {
        SCOPED_TRACE(status);
        EXPECT_EQ(invoiceStatusLabel(QString::fromUtf8(status)), QString::fromUtf8(words));
    }
}

TEST(InvoiceLabel, AWrappingLabelKeepsTheAmountWithItsDate) {
    const ApiInvoice invoice = invoiceOf({{"number", "N"}, {"plan", "gaming"}, {"term", "quarter"}, {"amount_cents", 1500},
                                          {"at", "2025-11-05T10:00:00Z"}});
    // The no-break spaces tie "$15.00 on Nov 5" into one unit, so a line can break between the
    // other parts but not inside this one.
    EXPECT_EQ(invoiceWrappingLabel(invoice), QStringLiteral("N · Gaming · 3 months · $15.00\u00a0on\u00a0Nov\u00a05"));
    // simplified() turns no-break spaces into plain ones, so this proves that the two labels
    // differ in their spaces alone.
    EXPECT_EQ(invoiceWrappingLabel(invoice).simplified(), invoiceLabel(invoice));
}

TEST(TopUpSource, FollowsTheProvider) {
    // An unknown provider such as "paypal" reads the same as a missing one: "Balance".
    const std::pair<const char*, const char*> cases[] = {
        {"play", "Google Play"}, {"stripe", "Card"}, {"dev", "Test"}, {"", "Balance"}, {"paypal", "Balance"}};
    for (const auto& [provider, source] : cases) {
        SCOPED_TRACE(provider);
        QJsonObject json{{"kind", "topup"}};
        // An empty string in the table means that the key is left out, not sent empty.
        if (*provider) json.insert(QStringLiteral("provider"), QString::fromUtf8(provider));
        EXPECT_EQ(topUpSource(invoiceOf(json)), QString::fromUtf8(source));
    }
}

TEST(InvoiceContext, TitlesTheRow) {
    EXPECT_EQ(invoiceContext(invoiceOf({{"kind", "topup"}, {"provider", "dev"}})), QStringLiteral("Wallet top-up · Test"));
    // The order term, phone, plan comes from the function, not from the order of the fields given
    // here.
    EXPECT_EQ(invoiceContext(invoiceOf({{"term", "month"}, {"device_name", "Work phone"}, {"plan", "cloud"}})),
              QStringLiteral("1 month · Work phone · Cloud"));
    EXPECT_EQ(invoiceContext(invoiceOf({})), QStringLiteral("Subscription"));
}

TEST(InvoiceSubtitle, JoinsRefundDateAndNumber) {
    // Refunded is named in front of the date, while the plain "paid" below adds nothing and leaves
    // the subtitle empty.
    EXPECT_EQ(invoiceSubtitle(invoiceOf({{"status", "refunded"}, {"at", "2025-03-05T10:00:00Z"}, {"number", "R-1"}})),
              QStringLiteral("Refunded · Mar 5, 2025 · R-1"));
    EXPECT_EQ(invoiceSubtitle(invoiceOf({{"status", "paid"}})), QString());
}

struct PdfNameCase {
    const char* what;
    const char* id;
    // Empty means the invoice has no time at all, which differs from a time that cannot be parsed;
    // both fall back to the id.
    const char* at;
    const char* name;
};

TEST(InvoicePdfName, DateElsePlainId) {
    // Characters are replaced one for one: the six in "../../" become six dashes after the fixed
    // one, which makes seven. Dots at the front are replaced too, but dots inside an id such as
    // "inv.2025.03" stay.
    const PdfNameCase cases[] = {
        {"dated", "inv_1", "2025-03-05T10:00:00Z", "rozorodive-mar-5-2025.pdf"},
        {"undated plain id", "inv_42", "", "rozorodive-inv_42.pdf"},
        {"unparsable date", "inv_43", "not a time", "rozorodive-inv_43.pdf"},
        {"separators", "../../etc/passwd", "", "rozorodive-------etc-passwd.pdf"},
        {"backslashes and a drive mark", "C:\\Users\\x", "", "rozorodive-C--Users-x.pdf"},
        {"leading dots", "..hidden", "", "rozorodive---hidden.pdf"},
        {"control characters", "a\nb\tc", "", "rozorodive-a-b-c.pdf"},
        {"inner dots stay", "inv.2025.03", "", "rozorodive-inv.2025.03.pdf"},
        {"characters Windows refuses", "a*b?c\"d<e>f|g", "", "rozorodive-a-b-c-d-e-f-g.pdf"},
    };
    for (const PdfNameCase& c : cases) {
        SCOPED_TRACE(c.what);
        QJsonObject json{{"id", QString::fromUtf8(c.id)}};
        if (*c.at) json.insert(QStringLiteral("at"), QString::fromUtf8(c.at));
        EXPECT_EQ(invoicePdfName(ApiInvoice(json)), QString::fromUtf8(c.name));
    }
}

TEST(InvoicePeriod, LastThreeMonthsInFebruaryStartsOnTheFirstOfDecember) {
    ScopedTimeZone zone(ScopedTimeZone::berlin);
    // A QDateTime made from a date and a time is local, so the zone has to be set before this
    // line.
    const QDateTime now(QDate(2026, 2, 14), QTime(9, 0));
    const auto bounds = periodBounds(InvoicePeriod::quarter, std::nullopt, now);
    ASSERT_TRUE(bounds);
    EXPECT_EQ(bounds->start, QDateTime(QDate(2025, 12, 1), QTime(0, 0)));
    // The upper bound is the midnight after today and is itself excluded, so the period is
    // December, January and February up to the end of the 14th.
    EXPECT_EQ(bounds->until, QDateTime(QDate(2026, 2, 15), QTime(0, 0)));
    const auto month = periodBounds(InvoicePeriod::month, std::nullopt, now);
    ASSERT_TRUE(month);
    EXPECT_EQ(month->start, QDateTime(QDate(2026, 2, 1), QTime(0, 0)));
}

TEST(InvoicePeriod, OneDayCustomRangeHoldsUntilTheNextLocalMidnight) {
    ScopedTimeZone zone(ScopedTimeZone::berlin);
    const DateRange day{QDate(2026, 3, 10), QDate(2026, 3, 10)};
    // The moment passed as now is weeks after the range: a custom period takes its bounds from the
    // picked days alone.
    const auto bounds = periodBounds(InvoicePeriod::custom, day, QDateTime(QDate(2026, 4, 1), QTime(12, 0)));
    struct Case {
        const char* at;
        bool in;
    };
    // Berlin is one hour ahead of UTC on this date, so the local day runs from 23:00Z on the 9th
    // up to, but not including, 23:00Z on the 10th.
    const Case cases[] = {
        {"2026-03-09T22:59:59Z", false},   // 23:59:59 on the 9th in Berlin
        {"2026-03-09T23:00:00Z", true},    // local midnight opening the day
        {"2026-03-10T22:59:59Z", true},    // the last second of the day
        {"2026-03-10T23:00:00Z", false},   // local midnight after it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        EXPECT_EQ(inPeriod(bounds, ApiInvoice(QJsonObject{{"id", "i"}, {"at", c.at}}).at()), c.in);
    }
}

TEST(InvoicePeriod, AnInvoiceWithoutTimeNeverShowsInAPeriod) {
    const auto bounds = periodBounds(InvoicePeriod::month, std::nullopt, QDateTime(QDate(2026, 3, 10), QTime(12, 0)));
    EXPECT_FALSE(inPeriod(bounds, std::nullopt));
    EXPECT_TRUE(inPeriod(std::nullopt, std::nullopt));   // a custom period with no range yet
    // A custom period without a range gives no bounds, and inPeriod reads missing bounds as no
    // limit.
    EXPECT_FALSE(periodBounds(InvoicePeriod::custom, std::nullopt, QDateTime::currentDateTime()));
}

TEST(InvoicePeriod, ThreeMonthsBeforeRunsOnLikeACalendar) {
    // The surplus days run into the next month. QDate::addMonths would instead stop at the month's
    // last day, giving 28 February for the first case.
    const std::pair<QDate, QDate> cases[] = {
        {QDate(2025, 5, 31), QDate(2025, 3, 3)},    // 31 February runs on three days
        {QDate(2024, 5, 31), QDate(2024, 3, 2)},    // two in a leap year
        {QDate(2025, 5, 15), QDate(2025, 2, 15)},
        {QDate(2025, 2, 10), QDate(2024, 11, 10)},  // across the year
        {QDate(2025, 12, 31), QDate(2025, 10, 1)},  // 31 September
    };
    for (const auto& [end, start] : cases) {
        SCOPED_TRACE(end.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(threeMonthsBefore(end), start);
    }
}

TEST(InvoicePeriod, APickedRangeKeepsItsLastThreeMonths) {
    const auto [cut, moved] = lastThreeMonthsOf({QDate(2025, 1, 1), QDate(2025, 5, 31)});
    EXPECT_TRUE(moved);
    EXPECT_EQ(cut, (DateRange{QDate(2025, 3, 3), QDate(2025, 5, 31)}));
    const auto [leap, leapMoved] = lastThreeMonthsOf({QDate(2024, 1, 1), QDate(2024, 5, 31)});
    EXPECT_TRUE(leapMoved);
    EXPECT_EQ(leap.start, QDate(2024, 3, 2));
    // A start exactly on the limit is kept and not reported as moved, so an allowed range causes
    // no message.
    const auto [kept, keptMoved] = lastThreeMonthsOf({QDate(2025, 3, 3), QDate(2025, 5, 31)});
    EXPECT_FALSE(keptMoved);
    EXPECT_EQ(kept.start, QDate(2025, 3, 3));
}

TEST(InvoicePeriod, CustomChipReadsShortStartAndLongEnd) {
    // The year is written once, after the end date.
    EXPECT_EQ(customRangeLabel({QDate(2025, 3, 3), QDate(2025, 5, 31)}), QStringLiteral("Mar 3 – May 31, 2025"));
}

}  // namespace
