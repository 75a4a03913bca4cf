#include "billing_fixture.h"

#include "billing/checkout_parts.h"
#include "billing/checkout_sheet.h"
#include "billing/store_screen.h"
#include "billing/store_summary.h"
#include "billing/store_views.h"
#include "state/catalogue_area.h"
#include "theme/app_icons.h"
#include "theme/pane_scope.h"
#include "widgets/no_regions_card.h"
#include "widgets/region_pill.h"

#include <QJsonArray>

using namespace test;

namespace {

Plan storePlan(const char* id, const char* name, bool popular = false) {
    Plan plan;
    plan.id = QString::fromLatin1(id);
    plan.name = QString::fromLatin1(name);
    plan.monthlyCents = 1299;
    plan.popular = popular;
    return plan;
}

QJsonObject planJson(const char* id, const char* name, QJsonArray terms = {}) {
    QJsonObject plan{{"id", id}, {"name", name}, {"vcpu", 4}, {"ram_gb", 8}, {"storage_gb", 64}, {"price_cents", 999},
                     {"popular", false}, {"root_available", true}, {"android_versions", QJsonArray{"Android 14"}}};
    if (!terms.isEmpty()) plan.insert("terms", terms);
    return plan;
}

QJsonObject termJson(const char* term, int days, qint64 cents) {
    return {{"term", QJsonObject{{"id", term}, {"days", days}}}, {"price_cents", cents}};
}

QJsonObject regionJson(const char* code, const char* name, bool available, QJsonArray soldOutPlans = {}) {
    return {{"code", code}, {"name", name}, {"zone", QString::fromLatin1(code) + "-1"}, {"available", available}, {"sold_out", false},
            {"plans_sold_out", soldOutPlans}};
}

class Store : public BillingTest {
protected:
    void SetUp() override {
        BillingTest::SetUp();
        enter();
    }
    StoreScreen* store() {
        if (shell->tab() != ShellTab::store) {
            shell->select(ShellTab::store);
            drainEvents();
        }
        auto* screen = shell->sectionPage(ShellTab::store)->findChild<StoreScreen*>();
        if (!screen) screen = qobject_cast<StoreScreen*>(shell->sectionPage(ShellTab::store));
        return screen;
    }
    void plans(const QJsonArray& list) {
        standin().script("GET", "/v1/plans", QJsonArray{QJsonObject{{"body", QJsonObject{{"plans", list}}}}});
        run(state.catalogue().loadCatalog());
        drainEvents();
    }
    void regions(const QJsonArray& list) {
        standin().script("GET", "/v1/regions", QJsonArray{QJsonObject{{"body", QJsonObject{{"regions", list}}}}});
        run(state.catalogue().refreshRegions());
        drainEvents();
    }
    void paneWidth(qreal width) {
        PaneScope* pane = PaneScope::of(store());
        ASSERT_TRUE(pane);
        pane->setPaneWidth(width);
        drainEvents();
    }
};

}  // namespace

TEST(StoreViews, TheIconTestsGamingBeforeProBeforeLite) {
    struct Case { const char* id; const char* name; const IconSpec* icon; };
    const Case cases[] = {{"progamer", "X", &AppIcons::gamepad}, {"x", "Pro Lite", &AppIcons::chip},
                          {"lite", "Small", &AppIcons::sparkle}, {"cloud", "Cloud", &AppIcons::cloud}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(&SpecStrip::iconFor(storePlan(c.id, c.name)), c.icon);
    }
}

TEST(StoreViews, ATabSaysPriceAndBothMarks) {
    EXPECT_EQ(PlanTab::labelFor(storePlan("pro", "Pro", true), true), "Pro, $12.99/mo, most popular, out of stock");
    EXPECT_EQ(PlanTab::labelFor(storePlan("pro", "Pro"), false), "Pro, $12.99/mo");
}

TEST(StoreViews, TheAvailabilityLine) {
    const Plan plan = storePlan("pro", "Pro");
    Region us;
    us.code = "US";
    us.name = "USA";
    Region eu = us;
    eu.name = "Europe";
    eu.available = false;
    struct Case { bool everywhere; std::optional<Region> region; bool inStock; QString text; };
    const Case cases[] = {
        {true, us, false, "Pro is out of stock in every region right now. Another plan may be in stock, or check back soon."},
        {false, std::nullopt, false, "No server has room right now"},
        {false, us, true, "In stock in USA"},
        {false, eu, false, "Europe: No servers available right now"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(SummaryBar::availability(plan, c.everywhere, c.region, c.inStock), c.text);
    }
}

TEST_F(Store, StartsOnTheSecondPlanAndClampsWithOne) {
    ASSERT_TRUE(store());
    ASSERT_TRUE(waitUntil([&] { return state.catalogue().catalogLoaded(); }));
    drainEvents();
    EXPECT_EQ(store()->plan().id, state.catalogue().plans().at(1).id);
    EXPECT_TRUE(store()->planTabs()->tabs().at(1)->isSelected());
    plans(QJsonArray{planJson("solo", "Solo")});
    EXPECT_EQ(store()->planIndex(), 0);
    EXPECT_EQ(store()->plan().id, "solo");
    EXPECT_FALSE(store()->versionsShown());
    EXPECT_EQ(store()->version(), "Android 14");
}

TEST_F(Store, TheLayoutFollowsThePaneWidth) {
    ASSERT_TRUE(store());
    ASSERT_TRUE(waitUntil([&] { return state.catalogue().catalogLoaded(); }));
    paneWidth(StoreScreen::onePageFrom);
    EXPECT_TRUE(store()->onePage());
    EXPECT_FALSE(store()->summaryBar()->isVisible());
    ASSERT_TRUE(store()->checkout());
    EXPECT_TRUE(store()->checkout()->isVisible());
    paneWidth(StoreScreen::onePageFrom - 1);
    EXPECT_FALSE(store()->onePage());
    EXPECT_TRUE(store()->summaryBar()->isVisible());
    EXPECT_EQ(store()->barButton()->label(), "Create cloud phone");
    EXPECT_TRUE(store()->barButton()->isEnabled());
}

TEST_F(Store, NoRegionAvailableIsNotSoldOutEverywhere) {
    ASSERT_TRUE(store());
    ASSERT_TRUE(waitUntil([&] { return state.catalogue().catalogLoaded(); }));
    paneWidth(StoreScreen::onePageFrom - 1);
    regions(QJsonArray{regionJson("US", "USA", false), regionJson("EU", "Europe", false)});
    EXPECT_FALSE(outOfStockEverywhere(state, store()->plan()));
    EXPECT_FALSE(store()->region().has_value());
    EXPECT_EQ(store()->summaryBar()->availabilityText(), "No server has room right now");
    EXPECT_EQ(store()->regionPills()->notice()->title(), NoRegionsCard::titleFor(std::nullopt));
    EXPECT_EQ(NoRegionsCard::titleFor(std::nullopt), "Device creation is temporarily unavailable");
    EXPECT_FALSE(store()->barButton()->isEnabled());
}

TEST_F(Store, APlanSoldOutInEveryAvailableRegion) {
    ASSERT_TRUE(store());
    ASSERT_TRUE(waitUntil([&] { return state.catalogue().catalogLoaded(); }));
    paneWidth(StoreScreen::onePageFrom - 1);
    const Plan plan = store()->plan();
    regions(QJsonArray{regionJson("US", "USA", true, QJsonArray{plan.id}), regionJson("EU", "Europe", false)});
    EXPECT_TRUE(outOfStockEverywhere(state, plan));
    EXPECT_EQ(store()->planTabs()->tabs().at(store()->planIndex())->tagText(), "Out of stock");
    EXPECT_EQ(store()->barButton()->label(), plan.name + " · Out of stock");
    EXPECT_FALSE(store()->barButton()->isEnabled());
    paneWidth(StoreScreen::onePageFrom);
    EXPECT_EQ(store()->orderFact(), plan.name + " is out of stock in every region right now. Another plan may be in stock, or check back soon.");
    EXPECT_EQ(store()->checkout(), nullptr);
    // The disabled pill lights nothing and says why.
    RegionPill* pill = store()->regionPills()->pills().first();
    EXPECT_FALSE(pill->isPickable());
    EXPECT_EQ(pill->litBars(), 0);
    EXPECT_EQ(pill->semanticLabel(), "USA. " + RegionPill::disabledReason(pill->region(), plan));
}

TEST_F(Store, AnotherPlanMovesATermItDoesNotOffer) {
    ASSERT_TRUE(store());
    ASSERT_TRUE(waitUntil([&] { return state.catalogue().catalogLoaded(); }));
    plans(QJsonArray{planJson("a", "A", QJsonArray{termJson("week", 7, 500), termJson("month", 30, 1000)}),
                     planJson("b", "B", QJsonArray{termJson("week", 7, 500), termJson("month", 30, 1000), termJson("year", 365, 9000)}),
                     planJson("c", "C", QJsonArray{termJson("year", 365, 9000), termJson("week", 7, 500)})});
    EXPECT_EQ(store()->plan().id, "b");
    store()->selectTerm(BillingTerm::year);
    store()->selectPlan(0);
    EXPECT_EQ(store()->term(), BillingTerm::month);
    store()->selectTerm(BillingTerm::week);
    store()->selectPlan(2);
    EXPECT_EQ(store()->term(), BillingTerm::week);
    store()->selectTerm(BillingTerm::year);
    store()->selectPlan(0);
    EXPECT_EQ(store()->term(), BillingTerm::month);
    store()->selectPlan(2);
    EXPECT_EQ(store()->term(), BillingTerm::year);
    ASSERT_EQ(store()->termTiles().size(), 2);
}
