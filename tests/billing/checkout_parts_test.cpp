#include "billing_fixture.h"

#include "billing/checkout_parts.h"
#include "billing/coupon_box.h"
#include "state/catalogue_area.h"
#include "state/phones_area.h"
#include "support/accessible.h"
#include "theme/app_text.h"
#include "util/fmt.h"
#include "widgets/page_opening.h"
#include "widgets/app_text_button.h"
#include "widgets/secondary_button.h"

#include <QApplication>
#include <QEnterEvent>
#include <QJsonObject>
#include <QTest>
#include <QVBoxLayout>

using namespace test;

namespace {

// Without terms the plan has just its monthly price of 1000 cents to go by, which is how tests
// reach the fallbacks; with terms, the offers' own prices are expected.
Plan partsPlan(QList<TermOffer> terms = {}) {
    Plan plan;
    plan.id = QStringLiteral("basic");
    plan.name = QStringLiteral("Basic");
    plan.monthlyCents = 1000;
    plan.androidVersions = {QStringLiteral("Android 14")};
    plan.terms = std::move(terms);
    return plan;
}

// Fields not set here, such as savingsPct, keep their defaults, so a test about savings has to set
// them itself. Prices are in cents, and days is what the per-day price divides by: 750 over 30
// days is $0.25.
TermOffer offerOf(const char* term, int days, qint64 price, qint64 list, bool onSale, const char* label = "") {
    TermOffer offer;
    offer.termId = QString::fromLatin1(term);
    offer.days = days;
    offer.priceCents = price;
    offer.listPriceCents = list;
    offer.onSale = onSale;
    offer.saleLabel = QString::fromLatin1(label);
    return offer;
}

// The discount is a fixed 100 cents whatever the total, so the two need not add up to a term's
// price. Tests using this quote should look at its code, total and duration.
ApiCouponPreview quoteOf(const char* code, qint64 total, const char* duration = "once") {
    return ApiCouponPreview(QJsonObject{{"code", code}, {"total_cents", total}, {"discount_cents", 100}, {"duration", duration}});
}

}  // namespace

TEST(RenewalLine, PicksTheFirstRuleThatApplies) {
    const Plan plan = partsPlan();
    // The expected prices come from BillingTerm and Fmt instead of literals, so the cases pin the
    // wording and the choice of rule, not the price of a term.
    const QString month = Fmt::price(BillingTerm(BillingTerm::month).priceIn(plan));
    const QString threeDays = Fmt::price(BillingTerm(BillingTerm::threeDays).priceIn(plan));
    const QString year = Fmt::price(BillingTerm(BillingTerm::year).priceIn(plan));
    const int yearSavings = BillingTerm(BillingTerm::year).savingsIn(plan);
    // The last case puts this number behind "Save", so the test stops here if a year saves nothing
    // on this plan.
    ASSERT_GE(yearSavings, 1);
    struct Case { std::optional<ApiCouponPreview> quote; BillingTerm term; QString expected; };
    // A quote decides before the term does: a lifetime quote names no later price, while a quote
    // for once names the full price that follows it. Without a quote, three days has a wording of
    // its own, and only the year adds its saving. The quotes' totals, 500 and 900, appear in none
    // of the lines.
    const Case cases[] = {
        {quoteOf("FOREVER", 500, "lifetime"), BillingTerm::month, "Today, and every month after"},
        {quoteOf("WELCOME10", 900), BillingTerm::month, "Today, then " + month + " every month"},
        {quoteOf("WELCOME10", 900), BillingTerm::year, "Today, then " + year + " every year"},
        {std::nullopt, BillingTerm::threeDays, "Short-term rate: " + threeDays + " every 3 days"},
        {std::nullopt, BillingTerm::month, "Renews monthly at " + month},
        {std::nullopt, BillingTerm::year, "Renews every year at " + year + QStringLiteral(" · Save %1%").arg(yearSavings)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        EXPECT_EQ(renewalLine(c.quote, plan, c.term), c.expected);
    }
}

TEST(OrderCents, TheQuoteTotalElseTheTermPrice) {
    // The month offer costs 1234 where monthlyCents is 1000, so a total taken from the wrong one
    // of the two shows up.
    const Plan plan = partsPlan({offerOf("month", 30, 1234, 1234, false), offerOf("week", 7, 333, 333, false)});
    EXPECT_EQ(orderCents(plan, BillingTerm::month, std::nullopt), 1234);
    EXPECT_EQ(orderCents(plan, BillingTerm::week, std::nullopt), 333);
    // The quote's total replaces the term price outright; its discount of 100 is not taken off
    // again.
    EXPECT_EQ(orderCents(plan, BillingTerm::month, quoteOf("X", 99)), 99);
}

TEST(TermsOf, TheOffersInTheirOrderElseEverySupportedTerm) {
    EXPECT_EQ(termsOf(partsPlan()), CatalogueArea::supportedTerms());
    const Plan plan = partsPlan({offerOf("year", 365, 1, 1, false), offerOf("day", 1, 1, 1, false), offerOf("fortnightly", 14, 1, 1, false)});
    // The offers' order is kept, not sorted by length: year stays ahead of day. The id
    // "fortnightly" is no known term, and its place in the list is expected to hold month.
    EXPECT_EQ(termsOf(plan), (QList<BillingTerm>{BillingTerm::year, BillingTerm::day, BillingTerm::month}));
}

TEST(TermTags, SaleLabelOrDiscountAndTheStruckListPrice) {
    // Without a label the tag works out the discount from the two prices: 750 instead of 1000 is
    // 25% off. An offer marked as on sale at its list price gives 0%, and a label replaces the
    // percentage and is put in capitals.
    const TermOffer unlabelled = offerOf("month", 30, 750, 1000, true);
    const TermOffer notLower = offerOf("month", 30, 1000, 1000, true);
    EXPECT_EQ(SaleTag::textFor(unlabelled), "25% OFF");
    EXPECT_EQ(SaleTag::textFor(notLower), "0% OFF");
    EXPECT_EQ(SaleTag::textFor(offerOf("month", 30, 750, 1000, true, "Spring deal")), "SPRING DEAL");

    TermPrice sale(partsPlan({unlabelled}), BillingTerm::month, [] { return AppText::dataS(); });
    EXPECT_EQ(sale.text(), "$7.50");
    EXPECT_EQ(sale.listPriceText(), "$10.00");
    // The sale flag alone strikes no price: at 1000 against a list price of 1000 there is nothing
    // higher to show, so the text is empty.
    TermPrice flat(partsPlan({notLower}), BillingTerm::month, [] { return AppText::dataS(); });
    EXPECT_TRUE(flat.listPriceText().isEmpty());
}

TEST(TermTile, SaysPricePerDaySavingsAndSale) {
    // Per day, the month is 750 / 30 = 25 cents and the week 700 / 7 = 100 cents. The spoken label
    // joins term, price and per-day price, and adds "on sale" for the month alone.
    const Plan plan = partsPlan({offerOf("month", 30, 750, 1000, true), offerOf("week", 7, 700, 700, false)});
    TermTile month(BillingTerm::month, plan, true, [] {});
    EXPECT_EQ(month.perDayText(), "$0.25/day");
    EXPECT_EQ(month.semanticLabel(), "1 month, $7.50, $0.25/day, on sale");
    ASSERT_TRUE(qobject_cast<SaleTag*>(month.tag()));
    EXPECT_EQ(month.accessibleNode().selected, std::optional<bool>(true));
    TermTile week(BillingTerm::week, plan, false, [] {});
    EXPECT_EQ(week.semanticLabel(), "1 week, $7.00, $1.00/day");
    EXPECT_EQ(week.tag(), nullptr);
}

// setPlan has to update the existing tile. Building a new one would lose keyboard focus and the
// hover state, so both are set up first and checked again after the change.
TEST(TermTile, AnotherPlanChangesPricesAndTagInPlaceUnderFocusAndHover) {
    const Plan sale = partsPlan({offerOf("month", 30, 750, 1000, true), offerOf("year", 365, 9000, 9000, false)});
    struct Case {
        const char* name;
        Plan next;
        const char* spoken;
        const char* tag;   // "" for none
        // Read only when a tag is expected: it tells a SaleTag from another TagPill.
        bool saleTag;
    };
    const Case cases[] = {
        {"sale relabelled", partsPlan({offerOf("month", 30, 750, 1000, true, "Spring deal")}),
         "1 month, $7.50, $0.25/day, on sale", "SPRING DEAL", true},
        {"price without a sale", partsPlan({offerOf("month", 30, 900, 900, false)}), "1 month, $9.00, $0.30/day", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new window for each case; the layout makes the tile its child, so both go at the end
        // of the round and no focus or hover carries over.
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* tile = new TermTile(BillingTerm::month, sale, false, [] {});
        layout->addWidget(tile);
        window.show();
        window.activateWindow();
        // A widget has keyboard focus only in an active window, so without this wait the hasFocus
        // check below could fail for reasons that have nothing to do with the tile.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        tile->setFocus(Qt::TabFocusReason);
        // The enter event is sent by hand, so the hover does not depend on where the real pointer
        // is.
        QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), tile->mapToGlobal(QPointF(4, 4)));
        QApplication::sendEvent(tile, &enter);
        ASSERT_TRUE(tile->pressState().hovered);

        tile->setPlan(c.next);

        // Checked straight after setPlan, with no events run in between: the tile must be up to
        // date when the call returns.
        EXPECT_TRUE(tile->hasFocus());
        EXPECT_TRUE(tile->pressState().hovered);
        EXPECT_EQ(tile->semanticLabel(), QString::fromUtf8(c.spoken));
        EXPECT_EQ(tile->perDayText(), TermTile::perDayFor(c.next, BillingTerm::month));
        EXPECT_EQ(tile->price()->text(), Fmt::price(BillingTerm(BillingTerm::month).priceIn(c.next)));
        if (*c.tag) {
            ASSERT_NE(qobject_cast<TagPill*>(tile->tag()), nullptr);
            EXPECT_EQ(qobject_cast<TagPill*>(tile->tag())->text(), QString::fromUtf8(c.tag));
            EXPECT_EQ(qobject_cast<SaleTag*>(tile->tag()) != nullptr, c.saleTag);
            EXPECT_TRUE(tile->tag()->isVisible());
        } else {
            EXPECT_EQ(tile->tag(), nullptr);
        }
    }

    // A term that comes to save gains its tag where a sale's would stand.
    TermTile year(BillingTerm::year, sale, false, [] {});
    ASSERT_EQ(year.tag(), nullptr);
    // Price and list price are equal and the offer is not on sale, so the saving of 20 is the one
    // thing that can bring a tag. The tile starts with none, which makes this the change from no
    // tag to a SavingsTag.
    TermOffer yearly = offerOf("year", 365, 9000, 9000, false);
    yearly.savingsPct = 20;
    year.setPlan(partsPlan({yearly}));
    ASSERT_NE(qobject_cast<SavingsTag*>(year.tag()), nullptr);
    EXPECT_EQ(qobject_cast<SavingsTag*>(year.tag())->text(), QStringLiteral("Save 20%"));
}

namespace {

// Holds the box under test together with the quotes it reported. A test calls box() first, as
// coupon is null until then.
class CheckoutParts : public BillingTest {
protected:
    void SetUp() override {
        BillingTest::SetUp();
        // Buying pays from the wallet.
        standin().control("wallet", QJsonObject{{"account", "demo@orvane.example"}, {"balance_cents", 100000}});
        enter();
    }
    // Each call takes a new idempotency key, so two purchases of the same plan count as two orders
    // and give two phones.
    void buy(const QString& planId, const QString& name) {
        const Plan plan = state.catalogue().planById(planId);
        const Region region = state.catalogue().regionByCode(QStringLiteral("US"));
        run(state.phones().createDevice(QStringLiteral("Android 14"), {}, WalletArea::newIdempotencyKey(), name, plan,
                                                     region, BillingTerm::month));
    }

    // A coupon box in a sheet-sized page of the shell, with what it reported.
    CouponBox* box(const Plan& plan) {
        auto* page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        // The callback notes a removal as well, as an empty optional. The size of reported
        // therefore counts reports, not quotes.
        coupon = new CouponBox(state, plan, BillingTerm::month, std::nullopt, [this](std::optional<ApiCouponPreview> quote) {
            reported << quote;
        }, page);
        layout->addWidget(coupon);
        layout->addStretch(1);
        shell->pane()->push(page);
        drainEvents();
        return coupon;
    }
    // Counts checks sent, whether answered or not; answeredPreviews() counts the finished ones.
    // While an answer is held, the two differ.
    int previews() { return standin().sentCount({}, QStringLiteral("/v1/billing/coupons/preview")); }

    int answeredPreviews() { return int(standin().answered({}, QStringLiteral("/v1/billing/coupons/preview")).size()); }

    // Once the stand-in has answered every check, a later round trip of this client comes back
    // after the held answer.
    void settle(const Plan& plan) {
        // A failed ASSERT in a helper leaves just the helper, and needs it to return void; the
        // test itself goes on.
        ASSERT_TRUE(waitUntil([&] { return answeredPreviews() == previews(); }));
        // This check goes through the wallet area and not through the box, so it adds nothing to
        // reported, but it does raise previews() by one.
        run(state.wallet().previewCoupon(QStringLiteral("WELCOME10"), plan, BillingTerm::month));
        drainEvents();
    }

    CouponBox* coupon = nullptr;
    QList<std::optional<ApiCouponPreview>> reported;
};

}  // namespace

TEST_F(CheckoutParts, DefaultNamesCountOnFromThePlansPhonesAndSkipTakenNames) {
    buy(QStringLiteral("pro"), QStringLiteral("Pro 1"));
    buy(QStringLiteral("pro"), QStringLiteral("Pro 3"));
    const Plan pro = state.catalogue().planById(QStringLiteral("pro"));
    // Counting on from two phones gives 3, which is taken, so the names move on to 4 and 5. Both
    // come from one call and must differ from each other too.
    EXPECT_EQ(defaultDeviceNames(state, pro, 2), (QStringList{"Pro 4", "Pro 5"}));
    // One gaming phone (k = 1); a phone of another plan already carries "Gaming 2".
    buy(QStringLiteral("pro"), QStringLiteral(" Gaming 2 "));
    const Plan gaming = state.catalogue().planById(QStringLiteral("gaming"));
    EXPECT_EQ(defaultDeviceName(state, gaming), "Gaming 3");
}

TEST_F(CheckoutParts, CouponBoxChecksTheCodeAndReportsTheQuote) {
    const Plan plan = state.catalogue().planById(QStringLiteral("cloud"));
    box(plan);
    ASSERT_TRUE(coupon->openButton()->isVisible());
    EXPECT_EQ(coupon->openButton()->label(), "Have a coupon code?");
    click(coupon->openButton());
    ASSERT_TRUE(coupon->field()->isVisible());

    click(coupon->applyButton());
    EXPECT_EQ(coupon->error(), std::optional<QString>("Enter a code."));
    // Blank input is treated like none: the box answers by itself, and the count of zero shows
    // that no request went out.
    type(coupon->field(), "   ");
    click(coupon->applyButton());
    EXPECT_EQ(coupon->error(), std::optional<QString>("Enter a code."));
    EXPECT_EQ(previews(), 0);

    // Clears the spaces typed above, so that the code is just what is typed next. It is typed in
    // small letters and read back in capitals.
    coupon->field()->setText({});
    type(coupon->field(), "welcome10");
    EXPECT_EQ(coupon->code(), "WELCOME10");
    click(coupon->applyButton());
    ASSERT_TRUE(waitUntil([&] { return !reported.isEmpty(); }));
    ASSERT_TRUE(reported.last().has_value());
    EXPECT_EQ(reported.last()->code(), "WELCOME10");
    EXPECT_FALSE(coupon->checking());

    // Reporting a quote does not apply it. The test plays the owner here and hands the quote back,
    // and the box then names the coupon and offers to remove it.
    coupon->setOrder(plan, BillingTerm::month, reported.last());
    drainEvents();
    EXPECT_EQ(coupon->appliedText(), "Coupon WELCOME10 applied");
    click(coupon->removeButton());
    // Exactly two reports, the quote and its removal: handing the quote back through setOrder must
    // not report it again.
    ASSERT_EQ(reported.size(), 2);
    EXPECT_FALSE(reported.last().has_value());
}

TEST_F(CheckoutParts, CouponRefusalsAreWorded) {
    struct Case { QJsonObject answer; const char* error; };
    // The known codes get the box's own wording and the service's "x" is dropped. A code without
    // such a wording, here coupon_limit, shows the service's message as it came.
    const Case cases[] = {
        {refusal(400, "coupon_invalid", "x"), "That code isn't valid."},
        {refusal(400, "coupon_expired", "x"), "That code has expired."},
        {refusal(400, "coupon_used", "x"), "That code has already been used."},
        {refusal(400, "coupon_not_applicable", "x"), "That code doesn't apply to this plan or term."},
        {refusal(404, "unknown", "Not found"), "Coupons aren't available on this server yet."},
        {refusal(400, "coupon_limit", "Only one coupon per day."), "Only one coupon per day."},
    };
    box(state.catalogue().planById(QStringLiteral("cloud")));
    click(coupon->openButton());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        standin().script("POST", "/v1/billing/coupons/preview", QJsonArray{c.answer});
        // Editing the field clears the last error, so the one read below belongs to this round's
        // answer.
        coupon->field()->setText({});
        type(coupon->field(), "CODE");
        click(coupon->applyButton());
        ASSERT_TRUE(waitUntil([&] { return !coupon->checking(); }));
        EXPECT_EQ(coupon->error(), std::optional<QString>(c.error));
    }
    // A refusal ends in error() alone; the callback is not called, not even with an empty quote.
    EXPECT_TRUE(reported.isEmpty());
}

TEST_F(CheckoutParts, OnlyTheLatestCheckCounts) {
    const Plan plan = state.catalogue().planById(QStringLiteral("cloud"));
    box(plan);
    click(coupon->openButton());
    // The first check is held; an edit forgets it and a second check answers at once.
    standin().script("POST", "/v1/billing/coupons/preview",
                     QJsonArray{QJsonObject{{"hold_ms", 5000}, {"body", QJsonObject{{"code", "OLD"}, {"total_cents", 1}}}}});
    type(coupon->field(), "OLD");
    click(coupon->applyButton());
    ASSERT_TRUE(waitUntil([&] { return previews() == 1; }));
    EXPECT_FALSE(coupon->applyButton()->isEnabled());
    // The edit makes the box forget the running check at once, without waiting for its answer, so
    // Apply can be pressed again.
    type(coupon->field(), "X");
    EXPECT_TRUE(coupon->applyButton()->isEnabled());
    coupon->field()->setText({});
    type(coupon->field(), "WELCOME10");
    click(coupon->applyButton());
    ASSERT_TRUE(waitUntil([&] { return !reported.isEmpty(); }));
    // Lets the held answer for OLD go. It arrives after the quote for WELCOME10, and settle()
    // makes sure it has come in before the reports are counted.
    standin().advance(std::chrono::milliseconds(5000));
    settle(plan);
    drainEvents();
    ASSERT_EQ(reported.size(), 1);
    EXPECT_EQ(reported.first()->code(), "WELCOME10");

    // A plan change while a check runs: its answer is ignored and Apply is back.
    standin().script("POST", "/v1/billing/coupons/preview", QJsonArray{QJsonObject{{"hold_ms", 5000}, {"body", QJsonObject{{"code", "LATE"}}}}});
    coupon->setOrder(plan, BillingTerm::month, std::nullopt);
    coupon->field()->setText({});
    type(coupon->field(), "LATE");
    click(coupon->applyButton());
    // The fourth check: OLD, WELCOME10, the one settle() sent itself, and now LATE.
    ASSERT_TRUE(waitUntil([&] { return previews() == 4; }));
    // The plan is the same and the term goes from month to week, which is enough for the running
    // check to be forgotten.
    coupon->setOrder(plan, BillingTerm::week, std::nullopt);
    EXPECT_TRUE(coupon->applyButton()->isEnabled());
    standin().advance(std::chrono::milliseconds(5000));
    settle(plan);
    drainEvents();
    EXPECT_EQ(reported.size(), 1);
}

TEST_F(CheckoutParts, AnErrorStaysThroughAnotherPlanOrTermUntilTheCodeIsEdited) {
    const Plan cloud = state.catalogue().planById(QStringLiteral("cloud"));
    const Plan pro = state.catalogue().planById(QStringLiteral("pro"));
    box(cloud);
    click(coupon->openButton());
    standin().script("POST", "/v1/billing/coupons/preview", QJsonArray{refusal(400, "coupon_invalid", "x")});
    type(coupon->field(), "BAD");
    click(coupon->applyButton());
    ASSERT_TRUE(waitUntil([&] { return !coupon->checking(); }));
    const std::optional<QString> error("That code isn't valid.");
    ASSERT_EQ(coupon->error(), error);
    // Unlike a running check, a refusal already shown outlives a new term and a new plan. It goes
    // when the code is edited, and Apply stays enabled so that the same code can be tried on the
    // new order.
    coupon->setOrder(cloud, BillingTerm::week, std::nullopt);
    EXPECT_EQ(coupon->error(), error);
    coupon->setOrder(pro, BillingTerm::week, std::nullopt);
    drainEvents();
    EXPECT_EQ(coupon->error(), error);
    EXPECT_TRUE(coupon->applyButton()->isEnabled());
    type(coupon->field(), "X");
    EXPECT_EQ(coupon->error(), std::nullopt);
}
