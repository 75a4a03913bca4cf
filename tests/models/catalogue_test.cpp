#include "models/billing_term.h"
#include "models/plan.h"
#include "models/refund_item.h"
#include "models/refund_quote.h"
#include "models/region.h"
#include "models/region_latency.h"
#include "models/upgrade_quote.h"
#include "util/fmt.h"
#include "util/saturating.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

Plan planAt(qint64 monthlyCents, QList<TermOffer> terms = {}) {
    Plan plan;
    plan.id = QStringLiteral("p1");
    plan.name = QStringLiteral("Pro");
    plan.monthlyCents = monthlyCents;
    plan.terms = std::move(terms);
    return plan;
}

TermOffer offer(const char* termId, int days, qint64 priceCents, const char* display = "") {
    TermOffer o;
    o.termId = QString::fromLatin1(termId);
    o.days = days;
    o.priceCents = priceCents;
    o.listPriceCents = priceCents;
    o.display = QString::fromUtf8(display);
    o.savingsPct = 33;
    return o;
}

}  // namespace

TEST(BillingTermPrice, ComputedPricesOfATenUnitPlan) {
    struct Case { BillingTerm term; const char* price; int savings; };
    const Case cases[] = {
        {BillingTerm::day, "$0.99", 0},        {BillingTerm::threeDays, "$1.99", 0},
        {BillingTerm::week, "$3.49", 0},       {BillingTerm::twoWeeks, "$5.99", 0},
        {BillingTerm::month, "$9.99", 0},      {BillingTerm::twoMonths, "$18.99", 5},
        {BillingTerm::threeMonths, "$28.99", 3}, {BillingTerm::sixMonths, "$52.99", 11},
        {BillingTerm::nineMonths, "$76.99", 14}, {BillingTerm::year, "$96.99", 20},
    };
    const Plan plan = planAt(1000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.term.label().toStdString());
        EXPECT_EQ(Fmt::price(c.term.priceFor(plan)), c.price);
        EXPECT_EQ(c.term.savingsFor(plan), c.savings);
        EXPECT_EQ(c.term.displayIn(plan), c.price);   // no offers: the computed price
    }
}

TEST(BillingTermPrice, ProrationCapsLongTermsAndZeroPlansCostTheMinimum) {
    const Plan cheap = planAt(499);
    EXPECT_EQ(BillingTerm(BillingTerm::month).priceCentsFor(cheap), 499);
    EXPECT_EQ(BillingTerm(BillingTerm::twoMonths).priceCentsFor(cheap), 949);

    const Plan free = planAt(0);
    for (const auto term : BillingTerm::all) {
        SCOPED_TRACE(BillingTerm(term).label().toStdString());
        EXPECT_EQ(BillingTerm(term).priceCentsFor(free), 49);
        EXPECT_EQ(BillingTerm(term).savingsFor(free), 0);
    }
}

TEST(BillingTermPrice, HugeOrNegativeMonthlyPricesStayInRange) {
    const qint64 year = BillingTerm(BillingTerm::year).priceCentsFor(planAt(std::numeric_limits<qint64>::max()));
    EXPECT_GT(year, 0);
    EXPECT_EQ(BillingTerm(BillingTerm::day).priceCentsFor(planAt(-500)), 49);
    EXPECT_EQ(BillingTerm(BillingTerm::year).savingsFor(planAt(-500)), 0);
}

TEST(BillingTermOffer, ByIdentifierElseByDays) {
    const Plan plan = planAt(1000, {offer("monthly30", 30, 899), offer("week", 7, 299, "$2.99 now"), offer("60d", 60, 1799)});
    EXPECT_EQ(BillingTerm(BillingTerm::month).offerIn(plan)->termId, "monthly30");   // matched by its days
    EXPECT_EQ(BillingTerm(BillingTerm::month).priceCentsIn(plan), 899);
    EXPECT_EQ(BillingTerm(BillingTerm::twoMonths).offerIn(plan)->termId, "60d");     // no identifier: days only
    EXPECT_EQ(BillingTerm(BillingTerm::week).displayIn(plan), "$2.99 now");
    EXPECT_EQ(BillingTerm(BillingTerm::month).displayIn(plan), "$8.99");             // empty display
    EXPECT_EQ(BillingTerm(BillingTerm::month).savingsIn(plan), 33);
    EXPECT_EQ(BillingTerm(BillingTerm::year).offerIn(plan), std::nullopt);
    EXPECT_EQ(BillingTerm(BillingTerm::year).priceCentsIn(plan), 9699);
    EXPECT_EQ(BillingTerm(BillingTerm::year).savingsIn(plan), 20);
}

TEST(BillingTermIds, UnknownIdentifiersAreMonth) {
    struct Case { std::optional<QString> id; BillingTerm expected; };
    const Case cases[] = {
        {QStringLiteral("day"), BillingTerm::day},       {QStringLiteral("3days"), BillingTerm::threeDays},
        {QStringLiteral("2weeks"), BillingTerm::twoWeeks}, {QStringLiteral("quarter"), BillingTerm::threeMonths},
        {QStringLiteral("halfyear"), BillingTerm::sixMonths}, {QStringLiteral("year"), BillingTerm::year},
        {QStringLiteral("month"), BillingTerm::month},   {QStringLiteral(""), BillingTerm::month},
        {QStringLiteral("Year"), BillingTerm::month},    {std::nullopt, BillingTerm::month},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id.value_or(QStringLiteral("<none>")).toStdString());
        EXPECT_EQ(BillingTerm::fromApiId(c.id), c.expected);
    }
    EXPECT_EQ(BillingTerm(BillingTerm::twoMonths).apiId(), std::nullopt);
    EXPECT_EQ(BillingTerm(BillingTerm::nineMonths).apiId(), std::nullopt);
    for (const auto term : BillingTerm::all) {
        if (const auto id = BillingTerm(term).apiId()) {
            EXPECT_EQ(BillingTerm::fromApiId(id), term);
        }
    }
}

TEST(TermOfferDiscount, OnlyOnSaleBelowTheListPrice) {
    struct Case { bool onSale; qint64 list; qint64 price; int expected; };
    const Case cases[] = {
        {true, 1000, 750, 25}, {true, 1000, 667, 33}, {false, 1000, 750, 0}, {true, 1000, 1000, 0},
        {true, 1000, 1200, 0}, {true, 0, 0, 0},        {true, std::numeric_limits<qint64>::max(), 0, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        TermOffer o = offer("week", 7, c.price);
        o.listPriceCents = c.list;
        o.onSale = c.onSale;
        EXPECT_EQ(o.discountPct(), c.expected);
    }
}

TEST(PlanFacts, SpecLineAndOfferLookup) {
    Plan plan = planAt(1000, {offer("week", 7, 299)});
    plan.vcpu = 4;
    plan.ramGb = 8;
    plan.storageGb = 64;
    EXPECT_EQ(plan.specLine(), QStringLiteral("4 vCPU · 8 GB RAM · 64 GB"));
    EXPECT_EQ(plan.offer(QStringLiteral("week"))->priceCents, 299);
    EXPECT_EQ(plan.offer(std::nullopt), std::nullopt);
}

TEST(RegionStock, SellsAndOutOfStockTexts) {
    const Plan plan = planAt(1000);
    Region region;
    region.plansSoldOut = {QStringLiteral("p9")};
    EXPECT_TRUE(region.sells(plan));
    region.plansSoldOut.append(QStringLiteral("p1"));
    EXPECT_FALSE(region.sells(plan));
    EXPECT_EQ(region.outOfStockText(plan), "Out of stock for the Pro plan right now");

    region.soldOut = true;
    EXPECT_EQ(region.outOfStockText(plan), "Out of stock right now");
    region.soldOutMessage = QStringLiteral("  Back in May.  ");
    EXPECT_EQ(region.outOfStockText(plan), "Back in May");
    region.soldOutMessage = QStringLiteral(" . ");
    EXPECT_EQ(region.outOfStockText(plan), "Out of stock right now");

    Region closed;
    closed.available = false;
    EXPECT_FALSE(closed.sells(plan));
}

TEST(RegionLatencyQuality, ThresholdsAreInclusive) {
    struct Case { std::optional<int> ms; std::optional<ConnectionQuality> quality; int bars; };
    const Case cases[] = {
        {std::nullopt, std::nullopt, 0},
        {60, ConnectionQuality::excellent, 4},
        {61, ConnectionQuality::good, 3},
        {180, ConnectionQuality::good, 3},
        {320, ConnectionQuality::fair, 2},
        {500, ConnectionQuality::poor, 1},
        {501, ConnectionQuality::bad, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ms.value_or(-1));
        const RegionLatency latency{false, c.ms};
        EXPECT_EQ(latency.quality(), c.quality);
        EXPECT_EQ(latency.bars(), c.bars);
    }
}

TEST(RefundDays, LabelsRoundDownOrUp) {
    struct Case { double days; bool up; const char* expected; };
    const Case cases[] = {
        {0.4, false, "less than a day"}, {0.4, true, "1 day"},  {1.7, false, "1 day"},
        {1.7, true, "2 days"},           {0, false, "less than a day"}, {0, true, "less than a day"},
        {30, false, "30 days"},          {1e300, false, "9223372036854775807 days"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.days);
        EXPECT_EQ(RefundItem::daysLabel(c.days, c.up), c.expected);
    }
}

TEST(RefundDays, UsedDaysAndTotals) {
    RefundItem item;
    item.purchasedDays = 30;
    item.remainingDays = 40;
    EXPECT_EQ(item.usedDays(), 0);
    item.remainingDays = 12.5;
    EXPECT_EQ(item.usedDays(), 17.5);
    item.remainingDays = -3;
    EXPECT_EQ(item.usedDays(), 30);

    RefundQuote quote;
    EXPECT_FALSE(quote.hasUnused());
    EXPECT_EQ(quote.totalRefundCents(), 0);
    RefundItem a, b, current;
    a.refundCents = 500;
    b.refundCents = 250;
    current.refundCents = 99;
    quote.unused = {a, b};
    EXPECT_EQ(quote.unusedRefundCents(), 750);
    quote.current = current;
    EXPECT_EQ(quote.totalRefundCents(), 849);
}

TEST(RefundDays, HugeAmountsHoldAtTheBoundsInsteadOfOverflowing) {
    // What the wire's 1e300 and -1e300 cents read as.
    const qint64 huge = saturating::truncate(1e300);
    const qint64 owed = saturating::truncate(-1e300);
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    constexpr qint64 min = std::numeric_limits<qint64>::min();
    struct Case { const char* name; QList<qint64> unused; qint64 current; qint64 unusedSum; qint64 total; };
    const Case cases[] = {
        {"two huge", {huge, huge}, 0, max, max},
        {"huge and a current", {huge, 1}, 5, max, max},
        {"two owed", {owed, owed}, -1, min, min},
        {"opposite", {huge, owed}, 1, -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RefundQuote quote;
        for (const qint64 cents : c.unused) {
            RefundItem item;
            item.refundCents = cents;
            quote.unused.append(item);
        }
        RefundItem current;
        current.refundCents = c.current;
        quote.current = current;
        EXPECT_EQ(quote.unusedRefundCents(), c.unusedSum);
        EXPECT_EQ(quote.totalRefundCents(), c.total);
    }
}

TEST(UpgradeDays, RemainingDaysRoundUp) {
    struct Case { double days; const char* expected; };
    const Case cases[] = {{0.5, "less than a day"}, {1, "1 day"}, {1.01, "2 days"}, {29.2, "30 days"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.days);
        UpgradeQuote quote;
        quote.remainingDays = c.days;
        EXPECT_EQ(quote.remainingDaysLabel(), c.expected);
    }
}
