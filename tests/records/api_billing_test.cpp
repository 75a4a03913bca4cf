/*
 * Pins how the billing records turn JSON objects into prices, flags, texts and nested records.
 * Each test parses a literal with json(), wraps it in a record and calls accessors. A record built
 * from an empty object is legal, and a missing required key shows up as a DecodingFault when its
 * accessor runs. The accessors differ in strictness: some throw on a value of the wrong kind,
 * others give a default, so the rule has to be checked key by key. Table-driven tests hold one
 * JSON text per row with the expected readings.
 */
#include "records/api_coupon_preview.h"
#include "records/api_invoice.h"
#include "records/api_payment_method.h"
#include "records/api_payment_options.h"
#include "records/api_plan.h"
#include "records/api_refund_quote.h"
#include "records/api_refund_result.h"
#include "records/api_region.h"
#include "records/api_upgrade_quote.h"
#include "records/api_wallet.h"
#include "records/api_wallet_entry.h"

#include "support/json_text.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::Literals::StringLiterals;

// Null counts as absent, so {"available": null, "active": false} reads the second key and gives
// false. With "available": true the second key is not consulted, and "active": false changes
// nothing. When neither key is there, a region is available and not sold out.
TEST(ApiRegionRecord, SecondKeysAreReadOnlyWhenTheFirstIsAbsentOrNull) {
    struct Case { const char* region; bool available; bool soldOut; };
    const Case cases[] = {
        {R"({})", true, false},
        {R"({"active": false})", false, false},
        {R"({"available": null, "active": false})", false, false},
        {R"({"available": true, "active": false})", true, false},
        {R"({"out_of_stock": true})", true, true},
        {R"({"sold_out": false, "out_of_stock": true})", true, false},
    };
    for (const auto& c : cases) {
        // All rows share the same expectations, so the trace puts the row's JSON into a failure
        // message to show which row broke.
        SCOPED_TRACE(c.region);
        const ApiRegion region(json(c.region));
        EXPECT_EQ(region.available(), c.available);
        EXPECT_EQ(region.soldOut(), c.soldOut);
    }
    // A first key of the wrong kind is a fault. It does not hand over to "active", even though
    // that holds a usable true.
    EXPECT_THROW(ApiRegion(json(R"({"available": "yes", "active": true})")).available(), DecodingFault);
}

// This list is lenient: from ["", 3, "p1", null] only "p1" survives. A present value that is not a
// list reads as empty and still blocks the second key, so "plans_sold_out": "p1" does not lead to
// ["p2"]. Only absent or null moves on to "plans_out_of_stock".
TEST(ApiRegionRecord, PlansSoldOutKeepsNonEmptyTextsAndNeverFails) {
    struct Case { const char* region; QStringList plans; };
    const Case cases[] = {
        {R"({"plans_sold_out": ["", 3, "p1", null]})", {u"p1"_s}},
        {R"({"plans_sold_out": null, "plans_out_of_stock": ["p2"]})", {u"p2"_s}},
        {R"({"plans_sold_out": "p1", "plans_out_of_stock": ["p2"]})", {}},
        {R"({"plans_sold_out": {"p1": true}})", {}},
        {R"({})", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.region);
        EXPECT_EQ(ApiRegion(json(c.region)).plansSoldOut(), c.plans);
    }
}

TEST(ApiRegionRecord, NameFallsBackToTheCodeWhichIsRequired) {
    EXPECT_EQ(ApiRegion(json(R"({"code": "eu"})")).name(), "eu");
    EXPECT_EQ(ApiRegion(json(R"({"code": "eu", "name": "Europe"})")).name(), "Europe");
    // Without a name the code is read, and that is required, so name() throws on an empty object
    // just as code() does.
    EXPECT_THROW(ApiRegion(QJsonObject{}).name(), DecodingFault);
    EXPECT_THROW(ApiRegion(QJsonObject{}).code(), DecodingFault);
    // The fallback covers a missing name, not a mistyped one: the number 1 throws although "eu" is
    // at hand.
    EXPECT_THROW(ApiRegion(json(R"({"code": "eu", "name": 1})")).name(), DecodingFault);
    // An empty URL reads as no URL, so a caller need not test for empty text as well.
    EXPECT_EQ(ApiRegion(json(R"({"probe_url": ""})")).probeUrl(), std::nullopt);
    EXPECT_EQ(ApiRegion(json(R"({"probe_url": "https://eu.x.io/ping"})")).probeUrl(), "https://eu.x.io/ping");
}

TEST(ApiPlanRecord, ReadsThePlanWithItsTermPrices) {
    // The two terms use the two accepted shapes: the first nests id, name and days in a "term"
    // object, the second has only a flat "term_id".
    const ApiPlan plan(json(R"({"id": "p2", "vcpu": 4, "ram_gb": 8, "storage_gb": 64, "price_cents": 1999,
        "popular": true, "stream_fps": 60.5, "android_versions": ["13", "14"],
        "terms": [{"term": {"id": "week", "name": "Week", "days": 7}, "price_cents": 599},
                  {"term_id": "month", "price_cents": 1999, "list_price_cents": 2499.9, "on_sale": true}]})"));
    // The plan has no "name", so its id "p2" stands in.
    EXPECT_EQ(plan.name(), "p2");
    EXPECT_EQ(plan.priceCents(), 1999);
    // Fractions are cut off, not rounded: 60.5 becomes 60 here, and the list price 2499.9 below
    // becomes 2499.
    EXPECT_EQ(plan.streamFps(), 60);
    EXPECT_FALSE(plan.rootAvailable());
    EXPECT_EQ(plan.androidVersions(), (QStringList{u"13"_s, u"14"_s}));
    const auto terms = plan.terms();
    ASSERT_EQ(terms.size(), 2);
    EXPECT_EQ(terms[0].termId(), "week");
    EXPECT_EQ(terms[0].days(), 7);
    // The first term gives no list price, so its own price of 599 is used, which means no
    // reduction.
    EXPECT_EQ(terms[0].listPriceCents(), 599);
    EXPECT_EQ(terms[1].termId(), "month");
    // The flat shape has nowhere to carry days, so 0 here means the length was not given.
    EXPECT_EQ(terms[1].days(), 0);
    EXPECT_EQ(terms[1].listPriceCents(), 2499);
    EXPECT_TRUE(terms[1].onSale());

    // Unlike a region's sold-out plans, this list is strict: the single number 13 makes the whole
    // read throw instead of being dropped.
    EXPECT_THROW(ApiPlan(json(R"({"android_versions": ["14", 13]})")).androidVersions(), DecodingFault);
    EXPECT_THROW(ApiPlan(json(R"({"android_versions": "14"})")).androidVersions(), DecodingFault);
    EXPECT_THROW(ApiPlan(json(R"({"terms": [7]})")).terms(), DecodingFault);
    EXPECT_TRUE(ApiPlan(json(R"({"terms": null})")).terms().isEmpty());
}

// The nested id is tried first, and "term_id" is used when that id is null or there is no "term"
// object. The strictness is uneven inside the object: days given as the text "7" read as 0, while
// an id given as the number 7 throws.
TEST(ApiTermPriceRecord, TermObjectIsStrictAndItsIdWinsOverTheOldKey) {
    EXPECT_EQ(ApiTermPrice(json(R"({"term": {"id": "week"}, "term_id": "month"})")).termId(), "week");
    EXPECT_EQ(ApiTermPrice(json(R"({"term": {"id": null}, "term_id": "month"})")).termId(), "month");
    EXPECT_EQ(ApiTermPrice(json(R"({"term": {"days": "7"}})")).days(), 0);
    EXPECT_THROW(ApiTermPrice(json(R"({"term": "week"})")).termId(), DecodingFault);
    // A "term" that is plain text faults for days() too, although days() gives 0 when the object
    // is simply missing.
    EXPECT_THROW(ApiTermPrice(json(R"({"term": "week"})")).days(), DecodingFault);
    EXPECT_THROW(ApiTermPrice(json(R"({"term": {"id": 7}})")).termId(), DecodingFault);
}

TEST(ApiWalletRecords, DefaultsAndAmounts) {
    const ApiWallet wallet(QJsonObject{});
    EXPECT_EQ(wallet.balanceCents(), 0);
    // Payment switches default to on, so leaving the key out does not disable a way to pay; only
    // an explicit false does, as the "play_enabled" case shows.
    EXPECT_TRUE(wallet.cardPaymentsEnabled());
    EXPECT_TRUE(wallet.playEnabled());
    EXPECT_FALSE(ApiWallet(json(R"({"play_enabled": false})")).playEnabled());

    const ApiWalletEntry entry(json(R"({"id": "w1", "kind": "purchase", "amount_cents": -999, "card_last4": "4242",
        "created_at": "2025-03-01T09:00:00Z"})"));
    // The sign is kept: a purchase of 999 cents is stored as -999, so code that sums or shows
    // entries must not assume positive amounts.
    EXPECT_EQ(entry.amountCents(), -999);
    EXPECT_EQ(entry.cardLast4(), "4242");
    EXPECT_EQ(entry.title(), "");
    EXPECT_TRUE(entry.createdAt().has_value());
}

// When "payment_options" is an object it is read in place of the outer answer, so the inner
// "card": true beats the outer false. Without it the same keys are read from the answer itself.
TEST(ApiPaymentOptionsRecord, ReadsTheNestedObjectElseTheAnswer) {
    const ApiPaymentOptions nested(json(R"({"card": false, "payment_options": {"card": true, "stripe_publishable_key": "pk"}})"));
    EXPECT_TRUE(nested.card());
    EXPECT_FALSE(nested.play());
    EXPECT_EQ(nested.stripePublishableKey(), "pk");

    const ApiPaymentOptions flat(json(R"({"play": true, "stripe_publishable_key": ""})"));
    EXPECT_TRUE(flat.play());
    // An empty key text reads as no key, so has_value() is enough to know whether there is one to
    // use.
    EXPECT_EQ(flat.stripePublishableKey(), std::nullopt);

    // A "payment_options" of another kind throws; it does not fall back to the flat shape.
    EXPECT_THROW(ApiPaymentOptions(json(R"({"payment_options": true})")).card(), DecodingFault);
}

// The label joins the upper-cased brand, two dots and the last four digits. Without a brand the
// leading space goes too, but without digits the dots and their trailing space stay, so the space
// at the end of "AMEX ·· " is part of the expected text.
TEST(ApiPaymentMethodLabel, UpperCaseBrandThenTheLastFour) {
    EXPECT_EQ(ApiPaymentMethod(json(R"({"brand": "visa", "last4": "4242"})")).label(), "VISA ·· 4242");
    EXPECT_EQ(ApiPaymentMethod(json(R"({"last4": "4242"})")).label(), "·· 4242");
    EXPECT_EQ(ApiPaymentMethod(json(R"({"brand": "amex"})")).label(), "AMEX ·· ");
    EXPECT_THROW(ApiPaymentMethod(QJsonObject{}).id(), DecodingFault);
}

// cardCents() is the amount less the wallet share, 1500 - 500 = 1000 in the first row. A
// refundable top-up needs the kind "topup" in exactly that case, the status "paid" and a provider
// other than "play"; "dev" passes like "stripe". In the last row -9.2e18 - 9.2e18 lies below what
// 64 bits can hold, and the result stops at the smallest qint64 rather than wrapping round to a
// positive amount.
TEST(ApiInvoiceRecord, CardCentsAndRefundableTopUps) {
    struct Case { const char* invoice; qint64 cardCents; bool viaPlay; bool refundableTopUp; };
    const Case cases[] = {
        {R"({"amount_cents": 1500, "wallet_cents_used": 500, "provider": "stripe"})", 1000, false, false},
        {R"({"amount_cents": 1500, "wallet_cents_used": 1500})", 0, false, false},
        {R"({"kind": "topup", "status": "paid", "provider": "stripe", "amount_cents": 2000})", 2000, false, true},
        {R"({"kind": "topup", "status": "paid", "provider": "dev"})", 0, false, true},
        {R"({"kind": "topup", "status": "paid", "provider": "play"})", 0, true, false},
        {R"({"kind": "topup", "status": "refunded", "provider": "stripe"})", 0, false, false},
        {R"({"kind": "TOPUP", "status": "paid", "provider": "stripe"})", 0, false, false},
        {R"({"amount_cents": -9.2e18, "wallet_cents_used": 9.2e18})", std::numeric_limits<qint64>::min(), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.invoice);
        const ApiInvoice invoice(json(c.invoice));
        EXPECT_EQ(invoice.cardCents(), c.cardCents);
        EXPECT_EQ(invoice.viaPlay(), c.viaPlay);
        EXPECT_EQ(invoice.isRefundableTopUp(), c.refundableTopUp);
    }
    // An invoice without a kind counts as a purchase, which also keeps it from being taken for a
    // refundable top-up.
    EXPECT_EQ(ApiInvoice(QJsonObject{}).kind(), "purchase");
    EXPECT_THROW(ApiInvoice(QJsonObject{}).id(), DecodingFault);
}

// The comparison is case-sensitive and tolerant of other kinds: "LIFETIME" and the boolean true
// both give false, and neither throws.
TEST(ApiCouponPreviewRecord, LifetimeOnlyForTheExactText) {
    struct Case { const char* coupon; bool lifetime; };
    const Case cases[] = {
        {R"({"duration": "lifetime"})", true}, {R"({"duration": "LIFETIME"})", false},
        {R"({"duration": "once"})", false},    {R"({"duration": true})", false},
        {R"({})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.coupon);
        EXPECT_EQ(ApiCouponPreview(json(c.coupon)).isLifetime(), c.lifetime);
    }
    const ApiCouponPreview coupon(json(R"({"code": "SPRING", "total_cents": 899, "discount_cents": 100})"));
    EXPECT_EQ(coupon.totalCents(), 899);
    EXPECT_EQ(coupon.discountCents(), 100);
}

// The fallbacks chain: remaining_days, then purchasedDays(), which itself tries purchased_days and
// then days. Null moves on to the next key, but a mistyped purchased_days does not: the text "90"
// reads as 0 even with days at 30, and the remaining days follow it to 0.0.
TEST(ApiRefundItemDays, RemainingFallsBackToPurchasedWhichFallsBackToDays) {
    struct Case { const char* item; int purchased; double remaining; };
    const Case cases[] = {
        {R"({"days": 30})", 30, 30.0},
        {R"({"purchased_days": 90, "days": 30})", 90, 90.0},
        {R"({"purchased_days": null, "days": 30, "remaining_days": null})", 30, 30.0},
        {R"({"purchased_days": "90", "days": 30})", 0, 0.0},
        {R"({"days": 30, "remaining_days": 12.5})", 30, 12.5},
        {R"({})", 0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        const ApiRefundItem item(json(c.item));
        EXPECT_EQ(item.purchasedDays(), c.purchased);
        // Remaining days are a double because part of a day counts, as in 12.5, while purchased
        // days are whole.
        EXPECT_DOUBLE_EQ(item.remainingDays(), c.remaining);
    }
    // A mistyped remaining_days is a fault, in contrast to the 0 that a mistyped purchased_days
    // gives.
    EXPECT_THROW(ApiRefundItem(json(R"({"remaining_days": "12"})")).remainingDays(), DecodingFault);
}

TEST(ApiRefundQuoteRecord, NestedItemsAndDefaults) {
    const ApiRefundQuote quote(json(R"({"current": {"invoice_id": "i1", "refund_cents": 500,
        "legs": [{"invoice_id": "i0", "paid_cents": 300}]}, "unused": [{"term": "month", "paid_cents": 1999}],
        "auto_renew_after_refund": false, "retained_until_if_ended": "2025-04-01"})"));
    // The ASSERT ends the test here if the optional is empty, because the lines below dereference
    // it.
    ASSERT_TRUE(quote.current().has_value());
    EXPECT_EQ(quote.current()->refundCents(), 500);
    ASSERT_EQ(quote.current()->legs().size(), 1);
    EXPECT_EQ(quote.current()->legs()[0].paidCents(), 300);
    ASSERT_EQ(quote.unused().size(), 1);
    EXPECT_EQ(quote.unused()[0].term(), "month");
    // This holds only if the key was read and is false; an empty optional does not equal false.
    EXPECT_EQ(quote.autoRenewAfterRefund(), false);
    EXPECT_TRUE(quote.retainedUntilIfEnded().has_value());

    // A "current" that is not an object is passed over as nullopt, while "unused" and "reason" of
    // the wrong kind throw below. The bare quote also shows that refundable and endAllowed default
    // to true.
    const ApiRefundQuote bare(json(R"({"current": "now"})"));
    EXPECT_TRUE(bare.refundable());
    EXPECT_TRUE(bare.endAllowed());
    EXPECT_EQ(bare.current(), std::nullopt);
    // Absent stays distinct from false, so a caller must handle three states: on, off and not
    // told.
    EXPECT_EQ(bare.autoRenewAfterRefund(), std::nullopt);
    EXPECT_THROW(ApiRefundQuote(json(R"({"unused": {}})")).unused(), DecodingFault);
    EXPECT_THROW(ApiRefundQuote(json(R"({"reason": 4})")).reason(), DecodingFault);
    EXPECT_EQ(ApiRefundResult(json(R"({"refunded_cents": 1234})")).refundedCents(), 1234);
}

// An option without a plan hands back a plan whose id and name are empty texts, so plan() can be
// used without a null check; an empty id is the sign that none was sent. A plan given as plain
// text, such as "p3", is a fault.
TEST(ApiUpgradeRecords, OptionWithoutAPlanHasAnEmptyOne) {
    const ApiUpgradeQuote quote(json(R"({"options": [{"due_cents": 700}, {"plan": {"id": "p3", "name": "Pro"}}],
        "remaining_days": 12.5, "credit_cents": 300})"));
    // The answer has no "upgradable" key, so this reads the default, which is true.
    EXPECT_TRUE(quote.upgradable());
    EXPECT_DOUBLE_EQ(quote.remainingDays(), 12.5);
    const auto options = quote.options();
    ASSERT_EQ(options.size(), 2);
    EXPECT_EQ(options[0].plan().id(), "");
    EXPECT_EQ(options[0].plan().name(), "");
    EXPECT_EQ(options[0].dueCents(), 700);
    EXPECT_EQ(options[1].plan().name(), "Pro");

    EXPECT_DOUBLE_EQ(ApiUpgradeQuote(QJsonObject{}).remainingDays(), 0.0);
    EXPECT_THROW(ApiUpgradeQuote(json(R"({"remaining_days": "3"})")).remainingDays(), DecodingFault);
    EXPECT_THROW(ApiUpgradeOption(json(R"({"plan": "p3"})")).plan(), DecodingFault);
}
