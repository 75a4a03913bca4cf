#include "billing/store_views.h"

#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/catalogue_area.h"
#include "state/sign_in_area.h"
#include "state/wallet_area.h"
#include "theme/app_text.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "widgets/no_regions_card.h"
#include "widgets/press_scale.h"
#include "widgets/primary_button.h"
#include "widgets/region_pill.h"
#include "widgets/styled_text.h"

#include "support/accessible.h"
#include "support/run_task.h"
#include "support/scoped_window_fixture.h"
#include "widgets/widget_fixtures.h"

#include <QAccessible>
#include <QJsonArray>
#include <QTest>
#include <gtest/gtest.h>

using test::run;

namespace {

// The name starts out equal to the code, so a test that checks worded text sets a real name
// afterwards. `plansSoldOut` holds plan ids, not names, and left empty the region sells every plan
// unless `soldOut` closes it whole.
Region storeRegion(const char* code, bool available, bool soldOut = false, QStringList plansSoldOut = {}) {
    Region r;
    r.code = QString::fromLatin1(code);
    r.name = r.code;
    r.available = available;
    r.soldOut = soldOut;
    r.plansSoldOut = std::move(plansSoldOut);
    return r;
}

// Only the id and name are set; price, popularity and the rest keep their defaults, which is
// enough for functions that look at nothing else.
Plan storePlan(const char* id, const char* name) {
    Plan p;
    p.id = QString::fromLatin1(id);
    p.name = QString::fromLatin1(name);
    return p;
}

// The views under a window scoped to a state that reads the stand-in's catalogue, changed
// through its control route where a test needs sold-out plans or closed regions.
class StoreViewsTest : public test::ScopedWindowTest {
protected:
    // The base class runs first because it prepares the window used here. The window must be
    // shown, since Qt reports a child as visible only when its ancestors are visible too, and
    // several tests check `isVisible`.
    void SetUp() override {
        ScopedWindowTest::SetUp();
        window.resize(640, 480);
        window.show();
    }

    void changeCatalogue(const QJsonArray& regions) {
        standin().control(QStringLiteral("catalogue"), QJsonObject{{"regions", regions}});
    }
    void load() { ASSERT_NO_THROW(run(state.catalogue().loadCatalog())); }
    // An unknown id records a failure and returns an empty plan, because gtest's fatal assertions
    // can't be used in a function that returns a value. The test carries on, so later checks may
    // fail as well.
    Plan plan(const QString& id) const {
        for (const Plan& p : state.catalogue().plans())
            if (p.id == id) return p;
        ADD_FAILURE() << "no plan " << id.toStdString();
        return {};
    }
    // Reads the state's regions on each call, so the answer for the same plan can change after a
    // refresh.
    bool soldOutEverywhere(const Plan& p) const { return outOfStockEverywhere(state.catalogue().regions(), p); }
    // Adding the widget to the layout hands it to the window, which owns it from then on; a test
    // may still delete it early. Events are drained so that layout and queued updates have settled
    // before anything is measured, clicked or looked up.
    template <typename View>
    View* place(View* view) {
        window.layout()->addWidget(view);
        view->show();
        test::drainEvents();
        return view;
    }
    QWidget* named(const QString& name) const { return test::findNamed(window, name); }
    // A real mouse press at the widget's centre, so it passes through the widget's own input
    // handling instead of calling a callback directly. The null check turns a failed lookup into a
    // test failure instead of a crash.
    static void click(QWidget* widget) {
        ASSERT_TRUE(widget);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        test::drainEvents();
    }
};

}  // namespace

// True needs at least one available region, and each available one sold out, either whole or of
// this plan. With US available but out of "pro" and EU closed the answer is true, because a closed
// region doesn't count. With every region closed it is false, which leaves that situation to its
// own wording.
TEST(StoreOutOfStockEverywhere, NeedsAnAvailableRegionAndNoAvailableOneSelling) {
    const Plan pro = storePlan("pro", "Pro");
    struct Case { const char* name; QList<Region> regions; bool expected; };
    const Case cases[] = {
        {"no regions at all", {}, false},
        {"none available", {storeRegion("US", false), storeRegion("EU", false)}, false},
        {"one available selling", {storeRegion("US", true), storeRegion("EU", true, false, {"pro"})}, false},
        {"available ones sold out of the plan", {storeRegion("US", true, false, {"pro"}), storeRegion("EU", false)}, true},
        {"available one sold out whole", {storeRegion("US", true, true)}, true},
        {"another plan sold out only", {storeRegion("US", true, false, {"lite"})}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outOfStockEverywhere(c.regions, pro), c.expected);
    }
}

TEST(StoreIconFor, GamingBeforeProBeforeLiteFromIdAndName) {
    struct Case { const char* id; const char* name; const IconSpec* icon; };
    const Case cases[] = {
        {"pro_gaming", "Pro", &AppIcons::gamepad},   // both: "gam" wins
        {"x1", "GAMER Pro", &AppIcons::gamepad},     // from the name, any case
        {"prolite", "Plan", &AppIcons::chip},        // "pro" before "lite"
        {"lite", "Lite", &AppIcons::sparkle},
        {"cloud", "Cloud", &AppIcons::cloud},
        {"", "", &AppIcons::cloud},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Compares addresses, not contents: `iconFor` has to return a reference to the shared icon
        // itself. That also keeps the reference valid after the temporary plan is gone.
        EXPECT_EQ(&iconFor(storePlan(c.id, c.name)), c.icon);
    }
}

// The cases follow the order of the checks: sold out everywhere, no region chosen, in stock,
// available but not selling, closed. The first case sets the selling flag as well, to prove that
// being sold out everywhere is looked at before it.
TEST(StoreSummaryBarAvailability, FirstMatchWins) {
    const Plan pro = storePlan("pro", "Pro");
    Region closed = storeRegion("EU", false);
    closed.name = QStringLiteral("Europe");
    // Copied before the message is set, so this one keeps an empty `unavailableMessage` and falls
    // back to the general text. Moving the copy below the next line would make both closed cases
    // the same.
    Region closedQuiet = closed;
    closed.unavailableMessage = QStringLiteral("Servers are being moved.");
    Region soldOut = storeRegion("US", true, false, {"pro"});
    soldOut.name = QStringLiteral("USA");
    struct Case { const char* name; StoreSummaryBar::Order order; const char* text; bool available; };
    const Case cases[] = {
        {"everywhere wins over a selling region", {pro, BillingTerm::month, true, soldOut, true},
         "Pro is out of stock in every region right now. Another plan may be in stock, or check back soon.", false},
        {"no region", {pro, BillingTerm::month, false, std::nullopt, false}, "No server has room right now", false},
        {"in stock", {pro, BillingTerm::month, false, soldOut, true}, "In stock in USA", true},
        {"available, not selling", {pro, BillingTerm::month, false, soldOut, false},
         "USA: Out of stock for the Pro plan right now", false},
        {"closed with a message", {pro, BillingTerm::month, false, closed, false}, "Europe: Servers are being moved.", false},
        {"closed without one", {pro, BillingTerm::month, false, closedQuiet, false},
         "Europe: No servers available right now", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StoreSummaryBar::availability(c.order), QString::fromUtf8(c.text));
        EXPECT_EQ(StoreSummaryBar::available(c.order), c.available);
    }
}

// The popular plan sold out in the only available region: its tab says both, its tag warns.
TEST_F(StoreViewsTest, APopularPlanSoldOutEverywhereIsTaggedAndReadAsBoth) {
    changeCatalogue({QJsonObject{{"code", "US"}, {"plans_sold_out", QJsonArray{"cloud"}}}});
    load();
    const QList<Plan> plans = state.catalogue().plans();
    // Both conditions are checked up front: if the plan were not popular, or were still sold
    // somewhere, the single tag expected below would prove nothing about which tag wins.
    ASSERT_TRUE(plan("cloud").popular);
    ASSERT_TRUE(soldOutEverywhere(plan("cloud")));

    QList<int> picked;
    // Index 0 starts as the selected tab. The tabs don't work out stock themselves: they ask the
    // first callback for each plan, and report a pick through the second as an index into `plans`.
    auto* tabs = place(new StorePlanTabs(plans, 0, [&](const Plan& p) { return soldOutEverywhere(p); },
                                         [&](int index) { picked << index; }));
    QWidget* cloud = named(QStringLiteral("Cloud, $9.99/mo, most popular, out of stock"));
    ASSERT_TRUE(cloud);
    EXPECT_TRUE(named(QStringLiteral("Lite, $5.99/mo")));
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(named(QStringLiteral("Lite, $5.99/mo")))->state().selected);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(cloud)->state().selected);

    QList<StoreTabTag*> tags = tabs->findChildren<StoreTabTag*>();
    ASSERT_EQ(tags.size(), 1);   // no "Popular" beside "Out of stock"
    EXPECT_EQ(tags[0]->label(), "Out of stock");
    EXPECT_EQ(tags[0]->color(), AppColors::warning());
    // The tag may sit across the tab's upper edge, so it passes when the two overlap or when the
    // tag's bottom reaches at least the tab's top.
    EXPECT_TRUE(tags[0]->geometry().intersects(cloud->geometry()) || tags[0]->geometry().bottom() >= cloud->geometry().top());

    // Created just before the clicks so that only their feedback is recorded. Pressing the tab
    // already selected must neither call back nor give feedback.
    HapticLog haptics;
    click(named(QStringLiteral("Lite, $5.99/mo")));   // the selected tab
    EXPECT_TRUE(picked.isEmpty());
    EXPECT_TRUE(haptics.impacts.isEmpty());
    click(cloud);
    EXPECT_EQ(picked, QList<int>{1});
    EXPECT_EQ(haptics.impacts, QList<HapticImpact>{HapticImpact::selection});

    // Back in stock: the popular tag returns and the label loses ", out of stock".
    tabs->set(plans, 1, [](const Plan&) { return false; });
    test::drainEvents();
    // The catalogue still has the plan sold out; only the callback handed to `set` answers
    // differently, and the label and the tag follow that callback.
    EXPECT_TRUE(named(QStringLiteral("Cloud, $9.99/mo, most popular")));
    tags = tabs->findChildren<StoreTabTag*>();
    ASSERT_EQ(tags.size(), 1);
    EXPECT_EQ(tags[0]->label(), "Popular");
}

TEST_F(StoreViewsTest, PillsListSellingRegionsFirstThenSoldOutThenClosed) {
    // US stays available but no longer sells this plan, EU is opened, and SG isn't mentioned, so
    // it stays closed. That gives one region of each kind.
    changeCatalogue({QJsonObject{{"code", "US"}, {"plans_sold_out", QJsonArray{"pro"}}},
                     QJsonObject{{"code", "EU"}, {"available", true}}});
    load();
    QList<QString> picked;
    auto* pills = place(new StoreRegionPills(plan("pro"), std::nullopt, [&](const Region& r) { picked << r.code; }));
    QStringList order;
    for (const RegionPill* pill : pills->pills()) order << pill->region().code;
    // EU sells, US is only sold out of the plan and SG is closed, so the order is by state and not
    // by the catalogue's own order. As one region still sells, the notice stays hidden.
    EXPECT_EQ(order, (QStringList{"EU", "US", "SG"}));
    EXPECT_TRUE(pills->pills()[0]->isPickable());
    EXPECT_FALSE(pills->pills()[1]->isPickable());
    EXPECT_FALSE(pills->notice()->isVisible());

    QWidget* soldOut = named(QStringLiteral("USA. Out of stock for the Pro plan right now"));
    ASSERT_TRUE(soldOut);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(soldOut)->state().disabled);
    click(soldOut);
    EXPECT_TRUE(picked.isEmpty());
    click(named(QStringLiteral("Europe, EU-CENTRAL")));
    EXPECT_EQ(picked, QList<QString>{"EU"});

    // A new selection updates the pills in place.
    const QList<RegionPill*> before = pills->pills();
    pills->set(plan("pro"), state.catalogue().regionByCode(QStringLiteral("EU")));
    // Compares pointers: the same pill widgets must be reused, with only their selection changed,
    // and not replaced by new ones.
    EXPECT_EQ(pills->pills(), before);
    EXPECT_TRUE(pills->pills()[0]->isSelected());
}

// Every available region sold out of the plan is not the same as no region open at all.
TEST_F(StoreViewsTest, SoldOutEverywhereAndNoRegionAvailableTellApart) {
    changeCatalogue({QJsonObject{{"code", "US"}, {"plans_sold_out", QJsonArray{"pro"}}}});
    load();
    const Plan pro = plan("pro");
    ASSERT_TRUE(soldOutEverywhere(pro));
    auto* pills = place(new StoreRegionPills(pro, std::nullopt, [](const Region&) {}));
    EXPECT_TRUE(pills->notice()->isVisible());
    EXPECT_EQ(pills->notice()->title(), "Pro is out of stock right now");
    for (const RegionPill* pill : pills->pills()) EXPECT_FALSE(pill->isPickable());

    auto* button = new PrimaryButton(QStringLiteral("Pro · Out of stock"), [] {});
    button->setEnabled(false);
    // The bar is built without a price widget, so a null price has to be accepted. The button
    // arrives already disabled, and the bar must leave it so.
    auto* bar = place(new StoreSummaryBar({pro, BillingTerm::month, true, std::nullopt, false}, nullptr,
                                          QStringLiteral("Renews monthly at $17.99"), button));
    EXPECT_TRUE(bar->availabilityText().startsWith("Pro is out of stock in every region right now."));
    QWidget* shown = named(QStringLiteral("Pro · Out of stock"));
    ASSERT_EQ(shown, button);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(shown)->state().disabled);

    // Now no region is open: nothing is sold out everywhere and the notice speaks of creation.
    changeCatalogue({QJsonObject{{"code", "US"}, {"available", false}}});
    // Only the regions are read again. The `pro` copy taken earlier remains valid for the checks
    // that follow.
    ASSERT_NO_THROW(run(state.catalogue().refreshRegions()));
    test::drainEvents();
    EXPECT_FALSE(soldOutEverywhere(pro));
    // Nobody called `set` on the pills: their notice changes because they follow the state's
    // regions themselves.
    EXPECT_EQ(pills->notice()->title(), "Device creation is temporarily unavailable");
    EXPECT_TRUE(pills->notice()->isVisible());
    // The bar gets its facts through the order it is given, so the new answer of
    // `soldOutEverywhere` has to be passed in. With that flag now false and no region chosen, the
    // wording moves to the next case.
    bar->setOrder({pro, BillingTerm::month, soldOutEverywhere(pro), std::nullopt, false}, QStringLiteral("Renews monthly at $17.99"));
    EXPECT_EQ(bar->availabilityText(), "No server has room right now");
    EXPECT_FALSE(bar->isAvailable());
}

TEST_F(StoreViewsTest, TheBarShowsTheOrderAndTheButtonItWasHanded) {
    load();
    auto* button = new PrimaryButton(QStringLiteral("Create cloud phone"), [] {});
    auto* price = new StyledText(QStringLiteral("$17.99"), [] { return AppText::body(); });
    place(new StoreSummaryBar({plan("pro"), BillingTerm::week, false, state.catalogue().regionByCode(QStringLiteral("US")), true},
                              price, QStringLiteral("Short-term rate: $4.99 every week"), button));
    EXPECT_EQ(named(QStringLiteral("Create cloud phone")), button);
    EXPECT_TRUE(button->isEnabled());
    EXPECT_TRUE(named(QStringLiteral("In stock in USA")));
    bool found = false;
    // Searches all styled texts under the window, so the check holds wherever the bar puts the
    // plan and term.
    for (const StyledText* text : window.findChildren<StyledText*>())
        found = found || text->text() == QStringLiteral("Pro · 1 week");
    EXPECT_TRUE(found);
    EXPECT_LE(price->width(), StoreSummaryBar::priceMaxWidth);
}

TEST_F(StoreViewsTest, TheThreeStatesInPlaceOfTheCatalogueRunTheirRetry) {
    // The catalogue isn't loaded first, so the successful retry at the end is what loads it.
    auto* skeleton = place(new StoreSkeleton);
    QAccessibleInterface* loading = QAccessible::queryAccessibleInterface(skeleton);
    EXPECT_EQ(loading->text(QAccessible::Name), "Loading plans");
    EXPECT_EQ(loading->role(), QAccessible::AlertMessage);

    int retries = 0;
    auto* none = place(new StoreNoPlans([&] { ++retries; }));
    EXPECT_TRUE(named(QStringLiteral("No plans available")));
    EXPECT_TRUE(named(QStringLiteral("Nothing is on sale right now. Check back soon.")));
    click(named(QStringLiteral("Check again")));
    EXPECT_EQ(retries, 1);
    // Removed before the next state is placed, so that lookups by text can't find anything left
    // over from this one.
    delete none;

    // The failure's retry is the state's: it reaches the service again.
    auto* failed = place(new StoreCatalogueFailed([this] { run(state.catalogue().retryCatalogue()); }));
    QWidget* title = named(QStringLiteral("Couldn't load the plans"));
    ASSERT_TRUE(title);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(title)->role(), QAccessible::AlertMessage);
    EXPECT_TRUE(named(QStringLiteral("Check the connection, then try again.")));
    const auto planReads = [] {
        int count = 0;
        for (const QJsonValue& request : standin().requests()) count += request["path"].toString() == u"/v1/plans";
        return count;
    };
    const int before = planReads();
    // The callback runs the retry to its end within the click, so the request and the loaded
    // catalogue can be checked straight away.
    click(named(QStringLiteral("Try again")));
    EXPECT_EQ(planReads(), before + 1);
    EXPECT_TRUE(state.catalogue().catalogLoaded());
    delete failed;
}

TEST_F(StoreViewsTest, TheSpecStripShowsThePlanAndItsIconOnlyWhenWide) {
    load();
    auto* strip = place(new StoreSpecStrip(plan("pro")));
    EXPECT_EQ(strip->values(), (QStringList{"6 vCPU", "8 GB", "64 GB"}));
    // The limit is inclusive: one pixel below `iconMinWidth` hides the icon, exactly that width
    // shows it.
    strip->setFixedWidth(StoreSpecStrip::iconMinWidth - 1);
    EXPECT_FALSE(strip->showsIcon());
    strip->setFixedWidth(StoreSpecStrip::iconMinWidth);
    EXPECT_TRUE(strip->showsIcon());
    strip->setPlan(plan("gaming"));
    EXPECT_EQ(strip->values(), (QStringList{"8 vCPU", "12 GB", "128 GB"}));
    EXPECT_EQ(strip->accessibleName(), "Processor 8 vCPU, Memory 12 GB, Storage 128 GB");
}

TEST_F(StoreViewsTest, TheHeaderNamesTheLayoutAndKeepsTheChipOnlyWhenCompact) {
    auto* chip = new QWidget;
    chip->setAccessibleName(QStringLiteral("chip"));
    auto* compact = place(new StoreHeader(true, chip));
    EXPECT_EQ(compact->title(), "Choose your phone");
    // The compact header takes the chip in as its child, and with that its ownership. The wide
    // header below is built without one.
    EXPECT_EQ(chip->parentWidget(), compact);
    EXPECT_EQ(place(new StoreHeader(false))->title(), "Choose your cloud phone");
}

TEST_F(StoreViewsTest, TheWalletCardStaysHiddenWhileTheBalanceIsUnknown) {
    int opened = 0;
    // The card is placed while no balance is known, so it has to appear by reacting to the later
    // wallet read, not by what it found when it was built.
    auto* card = place(new StoreWalletCard(storePlan("pro", "Pro"), BillingTerm::month,
                                           [&](const Plan&, BillingTerm) { ++opened; }));
    EXPECT_FALSE(StoreWalletCard::shows(state));
    EXPECT_FALSE(card->balanceArea()->isVisible());
    EXPECT_FALSE(card->addFunds()->isVisible());

    // The demo account's $5.00, once read; pressing the balance hands the order on.
    ASSERT_FALSE(run(state.signInArea().signIn(QStringLiteral("demo@orvane.example"), QStringLiteral("demo-password"))));
    ASSERT_NO_THROW(run(state.wallet().loadWallet()));
    test::drainEvents();
    ASSERT_TRUE(StoreWalletCard::shows(state));
    QWidget* balance = named(QStringLiteral("Wallet, $5.00"));
    // The balance area itself must carry the name with the amount, so that what is read out and
    // what is pressed are the same widget.
    ASSERT_EQ(balance, card->balanceArea());
    EXPECT_TRUE(card->addFunds()->isVisible());
    click(balance);
    EXPECT_EQ(opened, 1);
}
