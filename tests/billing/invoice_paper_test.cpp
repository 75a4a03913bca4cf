/*
 * Checks what an invoice's paper says and that its painted look does not follow the app's theme.
 * The text tests turn JSON into an InvoicePaper::Content and read its fields, with no widget
 * involved. Its totals are an ordered list, so the tests compare rows by position, often the last.
 * The final test builds the real widget under both palettes, grabs its picture and asks for its
 * accessible name. It changes the application's palette and puts it back at the end.
 */
#include "billing/invoice_paper.h"

#include "theme/app_colors.h"
#include "theme/app_palette.h"

#include "support/scoped_time_zone.h"

#include <QAccessible>
#include <QImage>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

using Row = InvoicePaper::TotalRow;
// U+2212, the real minus sign. It looks much like a hyphen but compares unequal to one, so the
// expected amounts are built from this constant.
const QString minus = QString(QChar(0x2212));

// Supplies an id and an email where a test does not care about them. Passing an empty email checks
// the paper for an unknown address.
InvoicePaper::Content contentOf(QJsonObject json, const QString& email = QStringLiteral("demo@orvane.example")) {
    if (!json.contains(QStringLiteral("id"))) json.insert(QStringLiteral("id"), QStringLiteral("inv_9"));
    return InvoicePaper::contentOf(ApiInvoice(json), email);
}

TEST(InvoicePaper, DiscountShowsSubtotalAndCouponLine) {
    // amount_cents is the price after the discount, so the item amount and the subtotal add it
    // back: 1500 + 500 = 2000, or $20.00.
    const auto c = contentOf({{"amount_cents", 1500}, {"discount_cents", 500}, {"coupon_code", "SPRING"}, {"plan", "cloud"}});
    EXPECT_EQ(c.itemAmount, QStringLiteral("$20.00"));
    const QList<Row> expected{{QStringLiteral("Subtotal"), QStringLiteral("$20.00")},
                              {QStringLiteral("Discount (SPRING)"), minus + QStringLiteral("$5.00")},
                              {QStringLiteral("Total"), QStringLiteral("$15.00"), true}};
    EXPECT_EQ(c.totals, expected);
    const auto plain = contentOf({{"amount_cents", 1500}, {"discount_cents", 500}});
    // value(1) returns an empty row if the list is too short, so a missing discount line fails the
    // comparison instead of reading past the end.
    EXPECT_EQ(plain.totals.value(1).label, QStringLiteral("Discount"));
}

struct RefundCase {
    const char* what;
    QJsonObject json;
    const char* refunded;
    const char* net;
};

TEST(InvoicePaper, RefundsAreWholeOrPartial) {
    // A given refund amount wins over the status: 1000 - 300 leaves $7.00 even when the status
    // says refunded. Without an amount, that status counts as the whole sum, leaving $0.00.
    const RefundCase cases[] = {
        {"refunded without an amount", {{"amount_cents", 1000}, {"status", "refunded"}}, "$10.00", "$0.00"},
        {"part of a paid one", {{"amount_cents", 1000}, {"status", "paid"}, {"amount_refunded_cents", 300}}, "$3.00", "$7.00"},
        {"part whatever the status", {{"amount_cents", 1000}, {"status", "refunded"}, {"amount_refunded_cents", 300}},
         "$3.00", "$7.00"},
    };
    for (const RefundCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto content = contentOf(c.json);
        // Stops the test here when rows are missing, because the index size() - 2 below would
        // otherwise be out of range.
        ASSERT_GE(content.totals.size(), 3);
        EXPECT_EQ(content.totals[content.totals.size() - 2], (Row{QStringLiteral("Refunded"), minus + QString::fromUtf8(c.refunded)}));
        EXPECT_EQ(content.totals.last(), (Row{QStringLiteral("Net paid"), QString::fromUtf8(c.net), true}));
    }
    // The loop binds to a member of the returned Content, which keeps the whole temporary alive
    // until the loop ends.
    for (const Row& row : contentOf({{"amount_cents", 1000}, {"status", "paid"}}).totals)
        EXPECT_NE(row.label, QStringLiteral("Refunded"));
}

TEST(InvoicePaper, WalletShareAndCardCharge) {
    const auto whole = contentOf({{"amount_cents", 999}, {"wallet_cents_used", 999}});
    // With the balance covering the full 999 cents, the list ends here and no card row follows. In
    // the split below, the card row holds the rest: 999 - 400 = 599.
    EXPECT_EQ(whole.totals.last(), (Row{QStringLiteral("Paid from balance"), minus + QStringLiteral("$9.99")}));
    const auto split = contentOf({{"amount_cents", 999}, {"wallet_cents_used", 400}});
    EXPECT_EQ(split.totals.last(), (Row{QStringLiteral("Charged to card"), QStringLiteral("$5.99")}));
    const auto card = contentOf({{"amount_cents", 999}});
    // Without any balance used, there is nothing to divide and a single row remains.
    EXPECT_EQ(card.totals.size(), 1);
}

TEST(InvoicePaper, ReceiptsNameHowTheyWerePaid) {
    // A known brand gets its full name whatever its letter case, and another one is just
    // capitalised. Without card details the text falls back to the payment source.
    const std::pair<QJsonObject, const char*> cases[] = {
        {{{"provider", "stripe"}, {"card_brand", "unionpay"}, {"card_last4", "4242"}}, "Unionpay •• 4242"},
        {{{"provider", "stripe"}, {"card_brand", "AMEX"}, {"card_last4", "0005"}}, "American Express •• 0005"},
        {{{"provider", "stripe"}}, "Card"},
        {{{"provider", "play"}}, "Google Play"},
        {{{"provider", "dev"}}, "Test"},
        {{}, "Balance"},
    };
    for (const auto& [fields, paid] : cases) {
        SCOPED_TRACE(paid);
        // The table holds the payment fields alone; the copy gets what makes it a top-up of $5.00.
        QJsonObject json = fields;
        json.insert(QStringLiteral("kind"), QStringLiteral("topup"));
        json.insert(QStringLiteral("amount_cents"), 500);
        const auto c = contentOf(json);
        EXPECT_TRUE(c.receipt);
        EXPECT_EQ(c.documentTitle, QStringLiteral("RECEIPT"));
        EXPECT_EQ(c.totals.last(), (Row{QStringLiteral("Paid with"), QString::fromUtf8(paid)}));
    }
    EXPECT_EQ(contentOf({{"kind", "topup"}, {"provider", "play"}}).description, QStringLiteral("Wallet top-up (Google Play)"));
}

TEST(InvoicePaper, ServiceBlockOnlyWithPhoneOrPlan) {
    // Fixes the zone so that the expected days do not depend on the machine.
    ScopedTimeZone zone(ScopedTimeZone::utc);
    const auto none = contentOf({{"amount_cents", 100}});
    EXPECT_FALSE(none.service);
    EXPECT_EQ(none.description, QStringLiteral("Orvane Cloud service"));
    const auto full = contentOf({{"device_name", "Work phone"}, {"plan", "cloud"}, {"term", "month"},
                                 {"period_start", "2025-03-01T10:00:00Z"}, {"period_end", "2025-03-31T10:00:00Z"}});
    ASSERT_TRUE(full.service);
    EXPECT_EQ(full.service->deviceName, QStringLiteral("Work phone"));
    EXPECT_EQ(full.service->description, QStringLiteral("Cloud · 1 month"));
    EXPECT_EQ(full.service->period, QStringLiteral("Mar 1 – Mar 31, 2025"));
    // One end alone gives no period text, but the plan is enough to keep the block.
    const auto half = contentOf({{"plan", "cloud"}, {"period_start", "2025-03-01T10:00:00Z"}});
    ASSERT_TRUE(half.service);
    EXPECT_TRUE(half.service->period.isEmpty());
}

TEST(InvoicePaper, HeaderAndSpokenLabel) {
    ScopedTimeZone zone("JST-9");
    // An empty number makes the printed number fall back to the id. In Tokyo the time is 08:30 on
    // 6 March, and the paper uses that local day, unlike the label and subtitle of an invoice.
    const auto c = contentOf({{"id", "inv_77"}, {"number", ""}, {"amount_cents", 1999}, {"status", "failed"},
                              {"at", "2025-03-05T23:30:00Z"}},
                             QString());
    EXPECT_EQ(c.documentTitle, QStringLiteral("INVOICE"));
    EXPECT_EQ(c.number, QStringLiteral("inv_77"));
    EXPECT_EQ(c.spoken, QStringLiteral("Invoice , $19.99"));   // the empty number stays empty
    EXPECT_EQ(c.date, QStringLiteral("Mar 6, 2025"));         // the paper's date is local
    EXPECT_EQ(c.status, QStringLiteral("FAILED"));
    EXPECT_EQ(c.statusTone, InvoicePaper::red);
    EXPECT_EQ(c.billedTo, QStringLiteral("Your account"));
    EXPECT_EQ(contentOf({{"status", "refunded"}}).statusTone, InvoicePaper::green);
    EXPECT_EQ(contentOf({{"status", "pending"}}).statusTone, InvoicePaper::ink);
}

TEST(InvoicePaper, MoneyUsesTheMinusSign) {
    EXPECT_EQ(InvoicePaper::money(1999), QStringLiteral("$19.99"));
    EXPECT_EQ(InvoicePaper::money(-500), minus + QStringLiteral("$5.00"));
    EXPECT_EQ(InvoicePaper::money(0), QStringLiteral("$0.00"));
    // No thousands separators are added.
    EXPECT_EQ(InvoicePaper::money(123456789), QStringLiteral("$1234567.89"));
    // The smallest 64-bit value has no positive counterpart, so simply negating it would overflow.
    // Its last two digits must still come out as cents.
    EXPECT_EQ(InvoicePaper::money(std::numeric_limits<qint64>::min()), minus + QStringLiteral("$92233720368547758.08"));
}

TEST(InvoicePaper, KeepsItsColoursInBothPalettes) {
    const ApiInvoice invoice(QJsonObject{{"id", "inv_1"}, {"amount_cents", 100}});
    const AppPalette before = AppColors::palette();   // a copy: the reference would follow the change
    QColor corner[2];
    for (int dark = 0; dark < 2; ++dark) {
        AppColors::setPalette(dark ? AppPalette::darkPalette() : AppPalette::lightPalette());
        InvoicePaper paper(invoice, QStringLiteral("demo@orvane.example"));
        paper.resize(480, paper.heightForWidth(480));
        const QImage image = paper.grab().toImage();
        // Samples a point near the top edge, halfway across, to read the paper's own colour.
        corner[dark] = image.pixelColor(image.width() / 2, 8);
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(&paper);
        EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("Invoice , $1.00"));
    }
    EXPECT_EQ(corner[0], InvoicePaper::paper);
    EXPECT_EQ(corner[1], InvoicePaper::paper);
    // The palette is shared by the whole program. The checks above are EXPECTs, which do not leave
    // the test early, so a mismatch cannot skip this line.
    AppColors::setPalette(before);
}

}  // namespace
