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
#include "widgets/announce.h"
#include "widgets/app_text_button.h"
#include "widgets/region_pill.h"

#include <QJsonArray>

using namespace test;

namespace {

// A plan made in memory for the views that need no server. Its 1299 cents are the "$12.99/mo" of
// the label tests; the specs keep their defaults unless a test sets them.
Plan storePlan(const char* id, const char* name, bool popular = false) {
    Plan plan;
    plan.id = QString::fromLatin1(id);
    plan.name = QString::fromLatin1(name);
    plan.monthlyCents = 1299;
    plan.popular = popular;
    return plan;
}

// With no terms given the key is left out altogether rather than sent as an empty list. The single
// Android version keeps the version cards hidden, and a test that wants them overwrites that key.
QJsonObject planJson(const char* id, const char* name, QJsonArray terms = {}) {
    QJsonObject plan{{"id", id}, {"name", name}, {"vcpu", 4}, {"ram_gb", 8}, {"storage_gb", 64}, {"price_cents", 999},
                     {"popular", false}, {"root_available", true}, {"android_versions", QJsonArray{"Android 14"}}};
    if (!terms.isEmpty()) plan.insert("terms", terms);
    return plan;
}

QJsonObject termJson(const char* term, int days, qint64 cents) {
    return {{"term", QJsonObject{{"id", term}, {"days", days}}}, {"price_cents", cents}};
}

// `available` false closes the region to every plan, while soldOutPlans takes away only the plans
// whose ids it lists. sold_out stays false, so each test works through those two alone. The zone
// is derived from the code: "US" gives "US-1".
QJsonObject regionJson(const char* code, const char* name, bool available, QJsonArray soldOutPlans = {}) {
    return {{"code", code}, {"name", name}, {"zone", QString::fromLatin1(code) + "-1"}, {"available", available}, {"sold_out", false},
            {"plans_sold_out", soldOutPlans}};
}

// Signs in but leaves the store closed, so that a test decides when the page is built and its
// opening reads are sent.
class Store : public BillingTest {
protected:
    void SetUp() override {
        BillingTest::SetUp();
        enter();
        // Taken after signing in and before the store opens, so that regions() can tell the page's
        // own reads from those made on the way in.
        regionReadsBefore = regionReads();
    }
    int regionReads() { return standin().sentCount({}, QStringLiteral("/v1/regions")); }
    // The first call selects the tab and thereby sends the opening reads; later calls just look
    // the page up again. The result can be null, which is why tests assert on it once before using
    // it freely.
    StoreScreen* store() {
        if (shell->tab() != ShellTab::store) {
            shell->select(ShellTab::store);
            drainEvents();
        }
        auto* screen = shell->sectionPage(ShellTab::store)->findChild<StoreScreen*>();
        if (!screen) screen = qobject_cast<StoreScreen*>(shell->sectionPage(ShellTab::store));
        return screen;
    }
    // The one scripted answer is meant for the loadCatalog() below. Wait for the catalogue to be
    // loaded before calling this, or the store's own read may take the answer.
    void plans(const QJsonArray& list) {
        standin().script("GET", "/v1/plans", QJsonArray{QJsonObject{{"body", QJsonObject{{"plans", list}}}}});
        run(state.catalogue().loadCatalog());
        drainEvents();
    }
    void regions(const QJsonArray& list) {
        // The store reads the regions as it opens: those reads must have reached the stand-in
        // (and so been answered as usual) before the next answer is scripted.
        // The embedded checkout, built in either layout, reads them as well.
        const int opening = store()->checkout() ? 2 : 1;
        // With regionReadsBefore at 1 and an embedded checkout, the total has to reach 3. The
        // starting count is not renewed, so a second call in the same test passes straight
        // through. A failed assertion here leaves only this helper, and the test itself runs on.
        ASSERT_TRUE(waitUntil([&] { return regionReads() >= regionReadsBefore + opening; }));
        standin().script("GET", "/v1/regions", QJsonArray{QJsonObject{{"body", QJsonObject{{"regions", list}}}}});
        run(state.catalogue().refreshRegions());
        drainEvents();
    }
    // Sets the width on the pane's scope and not on the window, which lets a test sit exactly on
    // the layout limit or one pixel below it.
    void paneWidth(qreal width) {
        PaneScope* pane = PaneScope::of(store());
        ASSERT_TRUE(pane);
        pane->setPaneWidth(width);
        drainEvents();
    }

    // Stays 0 in StoreLoading, whose SetUp does not go through Store's.
    int regionReadsBefore = 0;
};

// The store opened before the catalogue has ever been read: the session's first load could
// not read it, so the page starts from the loading, failed or empty states.
class StoreLoading : public Store {
protected:
    // Goes past Store::SetUp() to the base on purpose: Store signs in at once, and the session
    // would have read the plans before a test could script their answers.
    void SetUp() override {
        BillingTest::SetUp();
        Announcements::setSink([this](QWidget*, const QString& text) { spoken << text; });
    }
    void TearDown() override {
        // The sink captures this fixture, so it has to be removed before the fixture is destroyed;
        // an announcement made later would write into a dead object.
        Announcements::setSink({});
        Store::TearDown();
    }
    // Signed in while the plans route answers with `answers` first: the first of them is the
    // session's own load, the rest go to the store's.
    void enterWithPlans(const QJsonArray& answers) {
        // Must come before signing in, because that sends the first read of the plans. If the list
        // began with a good answer, the session would take it and the page would never show its
        // loading states.
        standin().script("GET", "/v1/plans", answers);
        ASSERT_FALSE(run(state.signInArea().signIn(QStringLiteral("demo@orvane.example"), QStringLiteral("demo-password"))));
        ASSERT_TRUE(waitUntil([&] { return state.devicesLoaded(); }));
        // Makes sure the session's load really ended without plans; otherwise the page would open
        // on a full catalogue and the tests would check nothing.
        ASSERT_FALSE(state.catalogue().catalogLoaded());
        open();
    }
    // Includes the session's own read, so 2 means that the store has asked once and 3 that a retry
    // has gone out as well.
    int plansAsked() { return standin().sentCount(QStringLiteral("GET"), QStringLiteral("/v1/plans")); }

    static QJsonObject plansDown() { return refusal(500, "server_error", "The plans are not available."); }
    // Two plans, answered once the stand-in's clock has moved on by heldFor.
    static QJsonObject heldPlans() {
        return {{"hold_ms", qint64(heldFor.count())}, {"body", QJsonObject{{"plans", QJsonArray{planJson("a", "A"), planJson("b", "B")}}}}};
    }
    // Used both for holding the answer and for advancing the clock, so a single advance(heldFor)
    // is enough to release it. Until then the loading state stands still and can be examined.
    static constexpr std::chrono::milliseconds heldFor{1000};

    QStringList spoken;
};

}  // namespace

TEST(StoreViews, TheIconTestsGamingBeforeProBeforeLite) {
    struct Case { const char* id; const char* name; const IconSpec* icon; };
    // Each row but the last carries a clue in just one of its two fields: "progamer" and "lite" in
    // the id, "Pro Lite" in the name. The first two match two words each, which is what fixes the
    // order: gaming beats pro, and pro beats lite.
    const Case cases[] = {{"progamer", "X", &AppIcons::gamepad}, {"x", "Pro Lite", &AppIcons::chip},
                          {"lite", "Small", &AppIcons::sparkle}, {"cloud", "Cloud", &AppIcons::cloud}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Compares addresses, since the expected icon is the very AppIcons object and not one that
        // looks the same.
        EXPECT_EQ(&SpecStrip::iconFor(storePlan(c.id, c.name)), c.icon);
    }
}

TEST(StoreViews, TheStripShowsTheIconFrom300PxAndTheNewPlansValues) {
    Plan lite = storePlan("lite", "Lite");
    lite.vcpu = 2;
    lite.ramGb = 4;
    lite.storageGb = 32;
    Plan gaming = storePlan("gaming", "Gaming");
    gaming.vcpu = 8;
    gaming.ramGb = 16;
    gaming.storageGb = 256;
    SpecStrip strip(lite);
    // The two widths sit on either side of the limit: one pixel short hides the icon, iconRoom
    // itself shows it. Events are processed after each resize so that the strip has laid itself
    // out before it is asked.
    strip.resize(SpecStrip::iconRoom - 1, 72);
    strip.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(strip.iconShown());
    strip.resize(SpecStrip::iconRoom, 72);
    QCoreApplication::processEvents();
    EXPECT_TRUE(strip.iconShown());
    EXPECT_EQ(strip.values(), (QStringList{"2 vCPU", "4 GB", "32 GB"}));
    EXPECT_EQ(&strip.icon(), &AppIcons::sparkle);
    // While shown the change fades in, but what the strip says is the new plan at once.
    strip.set(gaming);
    EXPECT_EQ(strip.values(), (QStringList{"8 vCPU", "16 GB", "256 GB"}));
    EXPECT_EQ(strip.accessibleName(), "8 vCPU, 16 GB, 256 GB");
    EXPECT_EQ(&strip.icon(), &AppIcons::gamepad);
}

TEST(StoreViews, TheSelectedTabSettlesFilled) {
    PlanTabs tabs;
    const QList<Plan> plans{storePlan("a", "A"), storePlan("b", "B", true)};
    QList<int> picked;
    tabs.set(plans, 0, {}, [&](int index) { picked << index; });
    // The first look is not animated.
    EXPECT_EQ(tabs.tabs().at(0)->fill(), 1);
    EXPECT_EQ(tabs.tabs().at(1)->fill(), 0);
    EXPECT_EQ(tabs.tabs().at(1)->tagText(), "Popular");
    // Activating the tab that is already selected reports nothing, so a second tap does not pick
    // the same plan again; the other tab reports its index.
    tabs.tabs().at(0)->activate();
    EXPECT_TRUE(picked.isEmpty());
    tabs.tabs().at(1)->activate();
    EXPECT_EQ(picked, QList<int>{1});
    // The new selection is handed in through set(), this time with an empty callback, and must
    // move the fill from the first tab to the second.
    tabs.set(plans, 1, {}, {});
    EXPECT_TRUE(tabs.tabs().at(1)->isSelected());
    EXPECT_FALSE(tabs.tabs().at(0)->isSelected());
    EXPECT_EQ(tabs.tabs().at(1)->fill(), 1);   // hidden: no animation to wait for
}

TEST(StoreViews, ATabSaysPriceAndBothMarks) {
    // Popularity is named before stock, and 1299 cents read as $12.99. Screen readers get both
    // marks, although the visible tag shows only one.
    EXPECT_EQ(PlanTab::labelFor(storePlan("pro", "Pro", true), true), "Pro, $12.99/mo, most popular, out of stock");
    EXPECT_EQ(PlanTab::labelFor(storePlan("pro", "Pro"), false), "Pro, $12.99/mo");
}

TEST(StoreViews, TheAvailabilityLine) {
    const Plan plan = storePlan("pro", "Pro");
    Region us;
    us.code = "US";
    us.name = "USA";
    // Copied from `us`, so it keeps the code "US". The line is written from the name and the
    // availability, and the code plays no part in it.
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
    // The store was on index 1, which a list of one plan no longer has, so the index must fall
    // back to 0 instead of pointing past the end.
    plans(QJsonArray{planJson("solo", "Solo")});
    EXPECT_EQ(store()->planIndex(), 0);
    EXPECT_EQ(store()->plan().id, "solo");
    EXPECT_FALSE(store()->versionsShown());
    EXPECT_EQ(store()->version(), "Android 14");
}

TEST_F(Store, TheLayoutFollowsThePaneWidth) {
    ASSERT_TRUE(store());
    ASSERT_TRUE(waitUntil([&] { return state.catalogue().catalogLoaded(); }));
    // The limit belongs to the wide layout: onePageFrom gives one page with the checkout in it,
    // and one pixel less brings back the summary bar with its button.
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
    // With both regions closed there is no open one in which the plan could be sold out, so
    // outOfStockEverywhere() must be false. The trouble lies with the servers and not with the
    // plan, and the texts have to say so.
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
    // Only open regions count towards "everywhere". EU is closed and left out of account, and US,
    // the one open region, has no room for this plan, so the plan is sold out.
    regions(QJsonArray{regionJson("US", "USA", true, QJsonArray{plan.id}), regionJson("EU", "Europe", false)});
    EXPECT_TRUE(outOfStockEverywhere(state, plan));
    EXPECT_EQ(store()->planTabs()->tabs().at(store()->planIndex())->tagText(), "Out of stock");
    EXPECT_EQ(store()->barButton()->label(), plan.name + " · Out of stock");
    EXPECT_FALSE(store()->barButton()->isEnabled());
    // The state stays the same and only the layout changes: the wide page has no checkout to show
    // and gives the full sentence in its place.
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
    // The lists differ so that each move meets another case: a has no year, b has all three terms,
    // and c has no month and names the year before the week.
    plans(QJsonArray{planJson("a", "A", QJsonArray{termJson("week", 7, 500), termJson("month", 30, 1000)}),
                     planJson("b", "B", QJsonArray{termJson("week", 7, 500), termJson("month", 30, 1000), termJson("year", 365, 9000)}),
                     planJson("c", "C", QJsonArray{termJson("year", 365, 9000), termJson("week", 7, 500)})});
    EXPECT_EQ(store()->plan().id, "b");
    store()->selectTerm(BillingTerm::year);
    store()->selectPlan(0);
    // The year chosen on b is not offered by a, so the term falls back to the month.
    EXPECT_EQ(store()->term(), BillingTerm::month);
    store()->selectTerm(BillingTerm::week);
    store()->selectPlan(2);
    // Both a and c offer the week, so here the choice is carried over unchanged.
    EXPECT_EQ(store()->term(), BillingTerm::week);
    store()->selectTerm(BillingTerm::year);
    store()->selectPlan(0);
    EXPECT_EQ(store()->term(), BillingTerm::month);
    store()->selectPlan(2);
    // The step back to a has just turned the year into a month. c offers no month either, so the
    // fallback cannot apply, and the term becomes the year, the first in c's list.
    EXPECT_EQ(store()->term(), BillingTerm::year);
    ASSERT_EQ(store()->termTiles().size(), 2);
}


TEST_F(Store, TheWalletCardWaitsForAnOfferedBalanceAndOpensTheWallet) {
    ASSERT_TRUE(store());
    ASSERT_TRUE(waitUntil([&] { return state.catalogue().catalogLoaded(); }));
    paneWidth(StoreScreen::onePageFrom);
    // The read the store starts with is answered before the scripted ones.
    ASSERT_TRUE(waitUntil([&] { return state.wallet().walletCents().has_value(); }));
    drainEvents();
    // A 404 here means that the account is offered no wallet, so the card disappears rather than
    // showing an old or zero balance.
    standin().script("GET", "/v1/billing/wallet", QJsonArray{refusal(404, "unknown", "Not found.")});
    run(state.wallet().loadWallet());
    drainEvents();
    EXPECT_FALSE(store()->walletCard()->isVisible());
    // A balance brings the card back: 1234 cents, read out as $12.34.
    standin().script("GET", "/v1/billing/wallet", QJsonArray{QJsonObject{{"body", QJsonObject{{"balance_cents", 1234}}}}});
    run(state.wallet().loadWallet());
    drainEvents();
    ASSERT_TRUE(store()->walletCard()->isVisible());
    EXPECT_EQ(store()->walletCard()->balanceArea()->semanticLabel(), "Wallet, $12.34");
    click(store()->walletCard()->balanceArea());
    ASSERT_TRUE(waitUntil([&] { return top() != nullptr; }));
    closeTop();
}

TEST_F(Store, AChosenRegionThatStopsSellingStaysUntilAPlanItCannotSell) {
    ASSERT_TRUE(store());
    ASSERT_TRUE(waitUntil([&] { return state.catalogue().catalogLoaded(); }));
    paneWidth(StoreScreen::onePageFrom - 1);
    plans(QJsonArray{planJson("a", "A"), planJson("b", "B"), planJson("c", "C")});
    regions(QJsonArray{regionJson("US", "USA", true), regionJson("EU", "Europe", true)});
    ASSERT_EQ(store()->plan().id, "b");
    store()->chooseRegion(state.catalogue().regionByCode("EU"));
    drainEvents();
    ASSERT_TRUE(store()->sells());
    // EU remains open but loses room for a and b, while c can still be had there. That leaves one
    // plan that suits the choice and one that does not, for the two switches further down.
    regions(QJsonArray{regionJson("US", "USA", true), regionJson("EU", "Europe", true, QJsonArray{"a", "b"})});
    // A refresh alone must not drop what the user chose. The region stays chosen and its pill
    // selected, though the pill can no longer be picked and the button is disabled.
    ASSERT_TRUE(store()->chosenRegion());
    EXPECT_EQ(store()->chosenRegion()->code, "EU");
    EXPECT_EQ(store()->region()->code, "EU");
    EXPECT_FALSE(store()->sells());
    EXPECT_FALSE(store()->barButton()->isEnabled());
    RegionPill* europe = nullptr;
    for (RegionPill* pill : store()->regionPills()->pills())
        if (pill->region().code == "EU") europe = pill;
    ASSERT_TRUE(europe);
    EXPECT_TRUE(europe->isSelected());
    EXPECT_FALSE(europe->isPickable());
    // A plan it does sell keeps the choice; one it cannot sell returns to automatic.
    store()->selectPlan(2);
    ASSERT_TRUE(store()->chosenRegion());
    EXPECT_TRUE(store()->sells());
    // EU has no room for plan a, so choosing that plan clears the region. The automatic choice
    // takes US, and ordering is possible again.
    store()->selectPlan(0);
    EXPECT_FALSE(store()->chosenRegion().has_value());
    EXPECT_EQ(store()->region()->code, "US");
    EXPECT_TRUE(store()->barButton()->isEnabled());
}

TEST_F(Store, APlanWithSeveralVersionsLetsTheUserChoose) {
    ASSERT_TRUE(store());
    ASSERT_TRUE(waitUntil([&] { return state.catalogue().catalogLoaded(); }));
    QJsonObject two = planJson("two", "Two");
    // The older version is sent first, yet the first card is the one selected at the start and the
    // second is "Android 13", so the cards do not simply follow the order of the answer.
    two.insert("android_versions", QJsonArray{"Android 13", "Android 14"});
    QJsonObject older = planJson("older", "Older");
    older.insert("android_versions", QJsonArray{"Android 13"});
    plans(QJsonArray{planJson("one", "One"), two, older});
    ASSERT_EQ(store()->plan().id, "two");
    ASSERT_TRUE(store()->versionsShown());
    ASSERT_EQ(store()->versionCards().size(), 2);
    EXPECT_EQ(store()->version(), store()->versionCards().at(0)->label());
    const QString other = store()->versionCards().at(1)->label();
    store()->versionCards().at(1)->activate();
    drainEvents();
    EXPECT_EQ(store()->version(), other);
    EXPECT_EQ(other, "Android 13");
    // The choice applies only to plans that offer it, and stays for when it does again.
    store()->selectPlan(0);
    EXPECT_FALSE(store()->versionsShown());
    EXPECT_EQ(store()->version(), "Android 14");
    store()->selectPlan(2);
    EXPECT_EQ(store()->version(), "Android 13");
    // Coming back to the plan with both versions shows that the choice was remembered: without it
    // the plan would start on "Android 14" again.
    store()->selectPlan(1);
    EXPECT_EQ(store()->version(), "Android 13");
}

TEST_F(StoreLoading, TheSkeletonStandsInUntilThePlansArriveAndTheirArrivalIsAnnounced) {
    // The failure goes to the session's own load and the held answer to the store's, which
    // therefore stays in its loading state until the clock moves.
    enterWithPlans(QJsonArray{plansDown(), heldPlans()});
    ASSERT_TRUE(store());
    // Two requests mean that the store's read is under way. The skeleton is checked only then,
    // while the answer is still being held.
    ASSERT_TRUE(waitUntil([&] { return plansAsked() == 2; }));
    drainEvents();
    EXPECT_TRUE(store()->skeletonShown());
    EXPECT_EQ(store()->notice(), nullptr);
    QWidget* skeleton = named("Loading plans");
    ASSERT_TRUE(skeleton);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(skeleton)->role(), QAccessible::AlertMessage);
    EXPECT_FALSE(spoken.contains("Plans loaded"));

    standin().advance(heldFor);
    ASSERT_TRUE(waitUntil([&] { return state.catalogue().catalogLoaded(); }));
    drainEvents();
    EXPECT_FALSE(store()->skeletonShown());
    EXPECT_EQ(named("Loading plans"), nullptr);
    EXPECT_TRUE(store()->planTabs()->isVisible());
    EXPECT_EQ(store()->planTabs()->tabs().size(), 2);
    // Exactly one announcement is expected, so a repeated one counts as a failure just as a
    // missing one does.
    EXPECT_EQ(spoken.count("Plans loaded"), 1);
}

TEST_F(StoreLoading, AFailedLoadOffersTryAgainWhichLoadsThePlans) {
    // One failure for the session, one for the store's first read, and the held plans for the
    // retry.
    enterWithPlans(QJsonArray{plansDown(), plansDown(), heldPlans()});
    ASSERT_TRUE(store());
    // The failed flag may already be set by the session's load, so the count is needed to be sure
    // that the store has asked as well.
    ASSERT_TRUE(waitUntil([&] { return state.catalogue().catalogFailed() && plansAsked() == 2; }));
    drainEvents();
    StoreNotice* failed = store()->notice();
    ASSERT_TRUE(failed);
    EXPECT_FALSE(store()->skeletonShown());
    EXPECT_EQ(failed->title(), "Couldn't load the plans");
    QWidget* title = named("Couldn't load the plans");
    ASSERT_TRUE(title);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(title)->role(), QAccessible::AlertMessage);
    EXPECT_TRUE(named("Check the connection, then try again."));
    auto* retry = qobject_cast<AppTextButton*>(failed->actionButton());
    ASSERT_TRUE(retry);
    EXPECT_EQ(retry->label(), "Try again");
    EXPECT_EQ(named("Try again"), retry);

    // The retry loads again, with the skeleton up meanwhile.
    click(retry);
    ASSERT_TRUE(waitUntil([&] { return plansAsked() == 3; }));
    drainEvents();
    EXPECT_TRUE(store()->skeletonShown());
    EXPECT_EQ(store()->notice(), nullptr);
    standin().advance(heldFor);
    ASSERT_TRUE(waitUntil([&] { return state.catalogue().catalogLoaded(); }));
    drainEvents();
    EXPECT_FALSE(store()->skeletonShown());
    EXPECT_EQ(store()->notice(), nullptr);
    // The plans that arrive on a retry are treated like those of a first load: the store starts on
    // the second one.
    EXPECT_EQ(store()->plan().id, "b");
    EXPECT_EQ(spoken.count("Plans loaded"), 1);
}

TEST_F(StoreLoading, NoPlansOffersCheckAgainWhichReloadsTheStore) {
    // An empty list is a successful answer. The catalogue counts as loaded, so the page shows its
    // own notice for having no plans and not the one for a failed load.
    enterWithPlans(QJsonArray{plansDown(), QJsonObject{{"body", QJsonObject{{"plans", QJsonArray{}}}}}});
    ASSERT_TRUE(store());
    ASSERT_TRUE(waitUntil([&] { return state.catalogue().catalogLoaded(); }));
    drainEvents();
    StoreNotice* empty = store()->notice();
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->title(), "No plans available");
    EXPECT_TRUE(named("No plans available"));
    EXPECT_TRUE(named("Nothing is on sale right now. Check back soon."));
    auto* again = qobject_cast<AppTextButton*>(empty->actionButton());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->label(), "Check again");
    EXPECT_EQ(named("Check again"), again);

    // The store's own refresh: the catalogue, the regions and the wallet together. The read of
    // the wallet the page starts with is answered first; narrow, no embedded checkout reads it
    // once the plans are in.
    paneWidth(StoreScreen::onePageFrom - 1);
    ASSERT_TRUE(waitUntil([&] { return state.wallet().walletCents().has_value(); }));
    drainEvents();
    standin().control("wallet", QJsonObject{{"account", "demo@orvane.example"}, {"balance_cents", 4321}});
    // The length of the request log so far. Passed to sentCount(), it leaves out the reads made
    // while the page opened, so the counts below speak for this click alone.
    const qsizetype before = standin().requests().size();
    click(again);
    ASSERT_TRUE(waitUntil([&] { return !state.catalogue().plans().isEmpty() && state.wallet().walletCents() == 4321; }));
    drainEvents();
    EXPECT_GT(standin().sentCount({}, "/v1/plans", before), 0);
    EXPECT_GT(standin().sentCount({}, "/v1/regions", before), 0);
    EXPECT_EQ(store()->notice(), nullptr);
    EXPECT_FALSE(store()->skeletonShown());
    EXPECT_TRUE(store()->planTabs()->isVisible());
}

TEST_F(Store, ALaterFailedLoadKeepsTheCatalogueShown) {
    ASSERT_TRUE(store());
    ASSERT_TRUE(waitUntil([&] { return state.catalogue().catalogLoaded(); }));
    drainEvents();
    const QString shown = store()->plan().id;
    standin().script("GET", "/v1/plans", QJsonArray{refusal(500, "server_error", "The plans are not available.")});
    // The failure is thrown to whoever asked for the load, yet catalogFailed() stays false,
    // because the earlier plans are still there to show. The page must neither raise its notice
    // nor change the plan it is on.
    EXPECT_ANY_THROW(run(state.catalogue().loadCatalog()));
    drainEvents();
    EXPECT_FALSE(state.catalogue().catalogFailed());
    EXPECT_EQ(store()->notice(), nullptr);
    EXPECT_FALSE(store()->skeletonShown());
    EXPECT_EQ(store()->plan().id, shown);
}
