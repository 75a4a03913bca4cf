#include "billing_fixture.h"

#include "billing/checkout_parts.h"
#include "billing/checkout_sheet.h"
#include "billing/store_screen.h"
#include "billing/store_summary.h"
#include "billing/store_views.h"
#include "signin/verify_email_banner.h"
#include "state/catalogue_area.h"
#include "support/test_clock.h"
#include "theme/pane_scope.h"
#include "widgets/pull_to_refresh.h"
#include "widgets/region_pill.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QWheelEvent>

using namespace test;

namespace {

QJsonObject layoutPlan(const char* id, const char* name, QJsonArray terms) {
    return {{"id", id}, {"name", name}, {"vcpu", 4}, {"ram_gb", 8}, {"storage_gb", 64}, {"price_cents", 999}, {"popular", false},
            {"root_available", true}, {"android_versions", QJsonArray{"Android 14"}}, {"terms", terms}};
}

// The price is in cents and the saving a whole percentage. With the default of 0 the tile says
// nothing of a saving; with 25 its label ends in ", save 25 per cent".
QJsonObject layoutTerm(const char* term, int days, qint64 cents, int savings = 0) {
    return {{"term", QJsonObject{{"id", term}, {"days", days}}}, {"price_cents", cents}, {"savings_pct", savings}};
}

// The store of a funded demo account; regions change through the stand-in's catalogue, so
// that every read of them, the store's own included, sees the same list.
class StoreLayout : public BillingTest {
protected:
    // The balance is set before enter(), so that a wallet read made on the way in finds it too.
    // open() waits for exactly this amount, so the two numbers must change together.
    void SetUp() override {
        BillingTest::SetUp();
        standin().control("wallet", QJsonObject{{"account", "demo@orvane.example"}, {"balance_cents", 100000}});
        enter();
    }
    // A running total for one path, with no method given. Since it covers earlier reads as well,
    // callers compare it with a count taken before.
    int reads(const char* path) { return standin().sentCount({}, QString::fromLatin1(path)); }

    // The store shown in a pane `width` wide, once its opening reads reached the stand-in and
    // the wallet is known.
    StoreScreen* open(qreal width) {
        // Both counts are taken before the tab is selected, because selecting it is what sends the
        // opening reads. Taken later, they could already include those reads, and the wait below
        // would hold out for ones that never come.
        const int regionsBefore = reads("/v1/regions");
        const int walletBefore = reads("/v1/billing/wallet");
        shell->select(ShellTab::store);
        drainEvents();
        auto* screen = shell->sectionPage(ShellTab::store)->findChild<StoreScreen*>();
        // findChild() looks only below the page, so the cast covers a section page that is itself
        // the StoreScreen.
        if (!screen) screen = qobject_cast<StoreScreen*>(shell->sectionPage(ShellTab::store));
        if (!screen) return nullptr;
        PaneScope* pane = PaneScope::of(screen);
        if (!pane) return nullptr;
        // The width is applied and its events drained before checkout() is asked for, so that the
        // number of reads to expect fits the layout under test.
        pane->setPaneWidth(width);
        drainEvents();
        const int expected = screen->checkout() ? 2 : 1;   // the embedded checkout reads them too
        // With regionsBefore at 1 and an embedded checkout, the region count has to reach 3. The
        // counts only show that requests went out; the balance is what shows a wallet answer has
        // come back. When the wait fails the result is null, which the callers assert on.
        if (!waitUntil([&] {
                return state.catalogue().catalogLoaded() && reads("/v1/regions") >= regionsBefore + expected &&
                       reads("/v1/billing/wallet") > walletBefore && state.wallet().walletCents() == std::optional<qint64>(100000);
            }))
            return nullptr;
        drainEvents();
        return screen;
    }
    // Regions that `changes` does not name keep their state: after a list with EU alone, US still
    // sells, and the sold-out test below counts on falling back to it.
    void changeRegions(const QJsonArray& changes) {
        standin().control("catalogue", QJsonObject{{"regions", changes}});
        run(state.catalogue().refreshRegions());
        drainEvents();
    }
    // Scripts a single answer, which the loadCatalog() right after it is meant to take. Call it
    // only after open(), when the page's own read of the plans is done and cannot take the answer
    // instead.
    void plans(const QJsonArray& list) {
        standin().script("GET", "/v1/plans", QJsonArray{QJsonObject{{"body", QJsonObject{{"plans", list}}}}});
        run(state.catalogue().loadCatalog());
        drainEvents();
    }
    // A server can fail a plan in two ways: `available` false closes it to every plan, while
    // soldOutPlans lists the ids of plans that have no room on an otherwise open server.
    static QJsonObject region(const char* code, bool available, QJsonArray soldOutPlans = {}) {
        return {{"code", code}, {"available", available}, {"plans_sold_out", soldOutPlans}};
    }
};

}  // namespace

TEST(StoreHeading, ATrailingViewWrapsOntoASecondLineWhenNarrow) {
    auto* trailing = new QWidget;
    // The fixed 200 px fit beside the title in a heading 600 wide but cannot fit in one of 150,
    // which forces the second line.
    trailing->setFixedSize(200, 20);
    SectionHeading heading(QStringLiteral("Server"), trailing);
    heading.resize(600, heading.heightForWidth(600));
    heading.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(heading.wrapped());
    // QRect::right() is the last pixel inside, x + width - 1, so a view flush with the edge of a
    // 600 px heading ends at 599.
    EXPECT_EQ(trailing->geometry().right(), heading.width() - 1);
    const int oneLine = heading.heightForWidth(600);
    heading.resize(150, heading.heightForWidth(150));
    QCoreApplication::processEvents();
    EXPECT_TRUE(heading.wrapped());
    EXPECT_GT(heading.heightForWidth(150), oneLine);
    EXPECT_EQ(trailing->x(), 0);
    // Half a line is a loose bound on purpose: it tells the second line from the first without
    // fixing the spacing between them.
    EXPECT_GE(trailing->y(), oneLine / 2);
}

TEST_F(StoreLayout, AChosenServerWithoutRoomLeavesTheWidePanelWithADisabledButton) {
    StoreScreen* store = open(StoreScreen::onePageFrom);
    ASSERT_TRUE(store);
    changeRegions(QJsonArray{region("EU", true)});
    store->chooseRegion(state.catalogue().regionByCode("EU"));
    drainEvents();
    ASSERT_TRUE(store->checkout());
    const Plan plan = store->plan();
    // EU stays open and chosen but loses room for this one plan. The store keeps the choice
    // instead of moving to US, so there is nothing to check out, and the text asks for another
    // server rather than calling the plan sold out everywhere.
    changeRegions(QJsonArray{region("EU", true, QJsonArray{plan.id})});
    EXPECT_EQ(store->checkout(), nullptr);
    EXPECT_EQ(store->orderFact(), "Choose a server with room for " + plan.name + ".");
    EXPECT_EQ(store->panelButton()->label(), "Create Cloud Phone");
    EXPECT_FALSE(store->panelButton()->isEnabled());
}

TEST_F(StoreLayout, ASoldOutAnswerPutsTheServerBackToAutomatic) {
    StoreScreen* store = open(StoreScreen::onePageFrom);
    ASSERT_TRUE(store);
    changeRegions(QJsonArray{region("EU", true)});
    store->chooseRegion(state.catalogue().regionByCode("EU"));
    drainEvents();
    ASSERT_TRUE(store->checkout());
    ASSERT_EQ(store->checkout()->liveRegion().code, "EU");
    ASSERT_TRUE(store->checkout()->createButton()->isEnabled());
    standin().script("POST", "/v1/devices",
                     QJsonArray{refusal(409, "capacity_unavailable", "Full.")});
    click(store->checkout()->createButton());
    ASSERT_TRUE(waitUntil([&] { return !store->chosenRegion().has_value(); }));
    drainEvents();
    ASSERT_TRUE(store->region());
    EXPECT_EQ(store->region()->code, "US");
    ASSERT_TRUE(store->checkout());
    EXPECT_EQ(store->checkout()->liveRegion().code, "US");
}

TEST_F(StoreLayout, PillsListSellingThenOutOfStockThenClosedServers) {
    StoreScreen* store = open(StoreScreen::onePageFrom - 1);
    ASSERT_TRUE(store);
    const Plan plan = store->plan();
    // US is open but has no room for the plan, EU is closed and SG sells. Given as US, EU, SG,
    // they must come out as SG, US, EU, and the automatic choice must land on SG.
    changeRegions(QJsonArray{region("US", true, QJsonArray{plan.id}), region("EU", false), region("SG", true)});
    QStringList order;
    QList<bool> pickable;
    for (RegionPill* pill : store->regionPills()->pills()) {
        order << pill->region().code;
        pickable << pill->isPickable();
    }
    EXPECT_EQ(order, (QStringList{"SG", "US", "EU"}));
    EXPECT_EQ(pickable, (QList<bool>{true, false, false}));
    EXPECT_EQ(store->region()->code, "SG");
}

TEST_F(StoreLayout, PullingTheListReloadsTheWalletToo) {
    StoreScreen* store = open(StoreScreen::onePageFrom);
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->walletCard()->isVisible());
    // Only the server's balance changes here. The page goes on knowing 100000 cents until
    // something reads the wallet again, so $43.21 on the card can only come from a read made after
    // this.
    standin().control("wallet", QJsonObject{{"account", "demo@orvane.example"}, {"balance_cents", 4321}});
    auto* pull = store->findChild<PullToRefresh*>();
    ASSERT_TRUE(pull);
    auto* area = qobject_cast<QAbstractScrollArea*>(pull->parent());
    ASSERT_TRUE(area);
    const QPoint at(area->viewport()->width() / 2, 40);
    // Positive vertical deltas scroll towards the top, which at the start of the list is a pull.
    // The pixel delta is twice the threshold, so one event has to be enough to set off the
    // refresh.
    QWheelEvent wheel(at, area->viewport()->mapToGlobal(at), QPoint(0, 2 * int(PullToRefresh::threshold)), QPoint(0, 240),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // sendEvent() delivers before it returns, so refreshing() can be checked at once. The reload
    // itself takes longer and is waited for.
    QApplication::sendEvent(area->viewport(), &wheel);
    ASSERT_TRUE(pull->refreshing());
    ASSERT_TRUE(waitUntil([&] { return !pull->refreshing(); }));
    drainEvents();
    EXPECT_EQ(state.wallet().walletCents(), std::optional<qint64>(4321));
    EXPECT_EQ(store->walletCard()->balanceArea()->semanticLabel(), "Wallet, $43.21");
}

TEST_F(StoreLayout, AFirstPlanWithoutAMonthSelectsNoTileAndOrdersAMonth) {
    StoreScreen* store = open(StoreScreen::onePageFrom - 1);
    ASSERT_TRUE(store);
    // The store stands on its second plan, "b", which offers a week and a year but no month. The
    // term stays on the month all the same, so neither tile matches it, while the summary bar
    // still names the month.
    plans(QJsonArray{layoutPlan("a", "A", QJsonArray{layoutTerm("month", 30, 1000)}),
                     layoutPlan("b", "B", QJsonArray{layoutTerm("week", 7, 500), layoutTerm("year", 365, 9000)})});
    ASSERT_EQ(store->plan().id, "b");
    EXPECT_EQ(store->term(), BillingTerm::month);
    ASSERT_EQ(store->termTiles().size(), 2);
    for (TermTile* tile : store->termTiles()) EXPECT_FALSE(tile->isSelected()) << tile->term().label().toStdString();
    EXPECT_EQ(store->summaryBar()->titleText(), "B · " + BillingTerm(BillingTerm::month).label());
}

TEST_F(StoreLayout, TermTilesFollowACatalogueReloadOfTheSamePrices) {
    StoreScreen* store = open(StoreScreen::onePageFrom - 1);
    ASSERT_TRUE(store);
    plans(QJsonArray{layoutPlan("a", "A", QJsonArray{layoutTerm("month", 30, 1000)}),
                     layoutPlan("b", "B", QJsonArray{layoutTerm("week", 7, 500), layoutTerm("year", 365, 9000)})});
    ASSERT_EQ(store->termTiles().size(), 2);
    EXPECT_FALSE(store->termTiles().at(1)->semanticLabel().contains("save"));
    // The one difference from the first list is the saving on b's year, 0 before and 25 now; ids,
    // days and prices are equal. A check for changes that compared prices alone would leave the
    // old label standing.
    plans(QJsonArray{layoutPlan("a", "A", QJsonArray{layoutTerm("month", 30, 1000)}),
                     layoutPlan("b", "B", QJsonArray{layoutTerm("week", 7, 500), layoutTerm("year", 365, 9000, 25)})});
    ASSERT_EQ(store->termTiles().size(), 2);
    EXPECT_TRUE(store->termTiles().at(1)->semanticLabel().endsWith(", save 25 per cent")) << store->termTiles().at(1)->semanticLabel().toStdString();
}

TEST_F(StoreLayout, AddFundsOpensTheTopUpWithoutAnAmount) {
    StoreScreen* store = open(StoreScreen::onePageFrom);
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->walletCard()->isVisible());
    click(store->walletCard()->addFunds());
    ASSERT_TRUE(waitUntil([&] { return topUp() != nullptr; }));
    // nullopt rather than 0 is what marks a top-up opened without a sum to make up.
    EXPECT_EQ(topUp()->shortfallCents(), std::nullopt);
    closeTop();
}

TEST_F(StoreLayout, APopularPlanSoldOutEverywhereSaysBothOnItsTab) {
    StoreScreen* store = open(StoreScreen::onePageFrom - 1);
    ASSERT_TRUE(store);
    int popular = -1;
    const QList<Plan>& all = state.catalogue().plans();
    for (int i = 0; i < all.size(); ++i)
        if (all[i].popular) popular = i;
    // popular stays at -1 when no plan is marked, and this stops the test before the list is
    // indexed with it.
    ASSERT_GE(popular, 0);
    // A copy, because `all` refers to the catalogue's own list and the region change below
    // refreshes the catalogue.
    const Plan plan = all[popular];
    changeRegions(QJsonArray{region("US", true, QJsonArray{plan.id})});
    ASSERT_TRUE(outOfStockEverywhere(state, plan));
    PlanTab* tab = store->planTabs()->tabs().at(popular);
    EXPECT_EQ(tab->semanticLabel(), PlanTab::labelFor(plan, true));
    EXPECT_TRUE(tab->semanticLabel().endsWith(", most popular, out of stock")) << tab->semanticLabel().toStdString();
    // The label has room for both marks, the tag for one, and there being out of stock wins over
    // being popular.
    EXPECT_EQ(tab->tagText(), "Out of stock");
}

TEST_F(StoreLayout, AVerifiedAccountLeavesNoBannerGapAndTheWideOrderOneCard) {
    StoreScreen* store = open(StoreScreen::onePageFrom - 1);
    ASSERT_TRUE(store);
    ASSERT_TRUE(state.accounts().emailVerified());
    // Nothing of a banner is left in the list, not even the column's spacing around it.
    for (VerifyEmailBanner* banner : store->findChildren<VerifyEmailBanner*>()) EXPECT_FALSE(banner->isVisible());
    PaneScope::of(store)->setPaneWidth(StoreScreen::onePageFrom);
    drainEvents();
    ASSERT_TRUE(store->checkout());
    SummaryPanel* panel = nullptr;
    // Climbs from the checkout to the nearest SummaryPanel around it. The cast gives null for
    // other widgets, and the loop also ends at the top of the window, where the assertion below
    // catches a missing panel.
    for (QWidget* w = store->checkout()->parentWidget(); w && !panel; w = w->parentWidget()) panel = qobject_cast<SummaryPanel*>(w);
    ASSERT_TRUE(panel);
    EXPECT_FALSE(panel->framed());
    // Out of stock, the panel frames its own notice again.
    changeRegions(QJsonArray{region("US", true, QJsonArray{store->plan().id})});
    EXPECT_TRUE(panel->framed());
}

TEST_F(StoreLayout, TheStoreMeasuresTheServersOnceTheirListIsIn) {
    // The selling server gets a probe that answers, and the measuring at sign-in goes stale.
    const QString probe = standin().url().toString() + QStringLiteral("/probe");
    standin().control("catalogue", QJsonObject{{"regions", QJsonArray{QJsonObject{{"code", "US"}, {"probe_url", probe}}}}});
    run(state.catalogue().refreshRegions());
    // Refreshing the regions must not measure by itself, otherwise the count after opening the
    // store would prove nothing.
    ASSERT_EQ(reads("/probe"), 0);
    auto clock = std::make_unique<TestClock>();
    clock->setNow(QDateTime::currentDateTimeUtc().addSecs(600));
    ASSERT_TRUE(open(StoreScreen::onePageFrom - 1));
    EXPECT_TRUE(waitUntil([&] { return reads("/probe") > 0; }));
    // The clock is a local and is destroyed at the end of this body, before the fixture is torn
    // down. The window goes first so that nothing on the page outlives it.
    window.reset();
}
