#include "billing_fixture.h"

#include "billing/checkout_parts.h"
#include "billing/checkout_sheet.h"
#include "billing/coupon_box.h"
#include "billing/order_line.h"
#include "billing/order_parts.h"
#include "billing/purchase.h"
#include "billing/wallet_payment.h"
#include "phones/provisioning_screen.h"
#include "state/catalogue_area.h"
#include "state/phones_area.h"
#include "support/phone_json.h"
#include "util/fmt.h"
#include "widgets/announce.h"
#include "widgets/app_icon_button.h"
#include "widgets/app_sheet.h"
#include "widgets/app_text_button.h"
#include "widgets/navigator.h"
#include "widgets/page_opening.h"
#include "widgets/toast.h"
#include "widgets/toast_card.h"

#include <QAccessible>
#include <QLineEdit>

#include <QJsonArray>
#include <QVBoxLayout>

using namespace test;

namespace {

// Runs the checkout in both its forms: openSheetFunded() returns the sheet, embed() also stores
// its checkout in embedded. Helpers that use embedded, such as setName() and failOnALostAnswer(),
// need embed() to have run.
class Checkout : public BillingTest {
protected:
    void SetUp() override {
        BillingTest::SetUp();
        // Buying pays from the wallet.
        standin().control("wallet", QJsonObject{{"account", "demo@orvane.example"}, {"balance_cents", 100000}});
        enter();
        run(state.wallet().loadWallet());
        // A fatal failure in SetUp keeps the test body from running, so tests can take the balance
        // as loaded.
        ASSERT_TRUE(state.wallet().walletCents().has_value());
    }

    // Looks the plan up anew on each call, so after loadCatalog() it returns the plan of the
    // latest load. The tests on reloading depend on this.
    Plan plan(const char* id = "cloud") const { return state.catalogue().planById(QString::fromLatin1(id)); }
    Region us() const { return state.catalogue().regionByCode(QStringLiteral("US")); }

    // The checkout as the narrow store opens it, once it has read the wallet; the wallet then
    // holds enough for any order.
    CheckoutSheet* openSheetFunded() {
        shell->select(ShellTab::store);
        drainEvents();
        // Counted before the sheet opens, so that the wait below ends on a read the sheet made and
        // not on an earlier one.
        const int before = walletReads();
        detach(showCheckoutSheet(shell->sectionPage(ShellTab::store), QStringLiteral("Android 14"), plan(), us(), BillingTerm::month),
               "test");
        // ASSERT cannot be used in a function that returns a value, so a failed wait gives null
        // and the caller has to assert the pointer.
        if (!waitUntil([&] { return top() && top()->findChild<CheckoutSheet*>() && walletReads() > before; })) return nullptr;
        scriptWallet(100000);
        return top()->findChild<CheckoutSheet*>();
    }
    // The checkout as the wide store embeds it, on a page of the shell's pane.
    CheckoutSheet* embed(const Plan& p, BillingTerm term = BillingTerm::month) {
        // Both counts are taken before the checkout exists, so that its own first reads can be
        // told from earlier ones.
        const int before = walletReads();
        const int regionsBefore = reads("/v1/regions");
        auto* page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        // The callback counts how often the checkout reports its region as sold out.
        embedded = new CheckoutSheet(state, p, term, us(), QStringLiteral("Android 14"), true, [this] { ++soldOut; }, page);
        layout->addWidget(embedded);
        layout->addStretch(1);
        shell->pane()->push(page);
        // The checkout reads the wallet and the regions once shown: a scripted answer or a
        // changed region must not go to those reads.
        EXPECT_TRUE(waitUntil([&] { return walletReads() > before && reads("/v1/regions") > regionsBefore; }));
        drainEvents();
        return embedded;
    }
    void setName(const QString& name) {
        embedded->nameField()->setText({});
        type(embedded->nameField(), name);
    }
    int reads(const char* path) { return standin().sentCount({}, QString::fromLatin1(path)); }
    int walletReads() { return reads("/v1/billing/wallet"); }
    void scriptWallet(qint64 cents) {
        standin().script("GET", "/v1/billing/wallet",
                         QJsonArray{QJsonObject{{"body", QJsonObject{{"balance_cents", cents}, {"card_payments_enabled", true}}}}});
        run(state.wallet().loadWallet());
        drainEvents();
    }

    // Counts requests, not phones: a create sent again after a lost answer counts a second time.
    int creates() { return standin().sentCount(QStringLiteral("POST"), QStringLiteral("/v1/devices")); }
    // The keys in the order the requests were sent, repeats included, so that a test can see
    // whether a retry used the same one.
    QStringList createKeys() {
        QStringList keys;
        for (const QJsonObject& r : standin().sent(QStringLiteral("POST"), QStringLiteral("/v1/devices")))
            keys << r["headers"]["idempotency-key"].toString();
        return keys;
    }
    // Counts in the app's own device list, so it shows phones the client has learnt of, and finds
    // a duplicate as 2.
    int phonesNamed(const QString& name) {
        int count = 0;
        for (const RozorOdive& phone : state.phones().devices()) count += phone.name == name;
        return count;
    }
    // Shown views in the top modal element that a screen reader would call `name`.
    int nodesNamed(const QString& name) const {
        int count = 0;
        for (QWidget* widget : top()->findChildren<QWidget*>()) {
            QAccessibleInterface* node = QAccessible::queryAccessibleInterface(widget);
            count += node && widget->isVisible() && node->text(QAccessible::Name) == name;
        }
        return count;
    }
    // The order fails on the lost answer of its create request; the keys stay for a retry.
    void failOnALostAnswer() {
        // Two answers are dropped, so one automatic repeat of the request would fail as well.
        standin().control("drop_after", QJsonObject{{"path", "/v1/devices"}, {"times", 2}});
        click(embedded->createButton());
        // Waiting for busy() to end is not enough, as that also holds before a run starts. Keys
        // that are still there show that the run took place and ended without a clear answer.
        ASSERT_TRUE(waitUntil([&] { return !embedded->busy() && !embedded->purchase()->keys().isEmpty(); }));
    }
    // A scripted success with a known id and name, for tests that look for the phones afterwards.
    static QJsonObject created(const char* id, const char* name) {
        return {{"status", 201}, {"body", QJsonObject{{"device", phoneJson(id, {{"name", name}})}}}};
    }

    // Becomes null by itself if the page and its checkout are destroyed.
    QPointer<CheckoutSheet> embedded;
    int soldOut = 0;
    QStringList announced;
};

}  // namespace

TEST(OrderStepper, BoundsEnableTheButtons) {
    QList<int> asked;
    // At 1 in a range of 1 to 10 the minus button is off; at 10 the plus button is, and at 2
    // neither.
    Stepper stepper(1, 1, 10, [&](int v) { asked << v; });
    EXPECT_FALSE(stepper.minusButton()->isEnabled());
    EXPECT_TRUE(stepper.plusButton()->isEnabled());
    EXPECT_EQ(stepper.valueBox()->accessibleName(), "1 phones");
    // The box speaks for the figure inside it: one node carries the label.
    int named = 0;
    for (QWidget* widget : stepper.findChildren<QWidget*>()) {
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(widget);
        QAccessibleInterface* parent = node ? node->parent() : nullptr;
        // A widget can have an accessible node that its parent does not list as a child, and a
        // screen reader does not get to it by way of the tree. Only listed nodes are counted.
        const bool reachable = node && parent && parent->indexOfChild(node) >= 0;
        named += reachable && node->text(QAccessible::Name) == "1 phones";
    }
    EXPECT_EQ(named, 1);
    EXPECT_EQ(stepper.minusButton()->semanticLabel(), "One fewer phone");
    EXPECT_EQ(stepper.plusButton()->semanticLabel(), "One more phone");
    stepper.plusButton()->activate();
    // The press asks for 1 + 1 = 2 through the callback. The test then plays the owner and sets
    // the value itself.
    EXPECT_EQ(asked, QList<int>{2});
    stepper.setValue(2);
    EXPECT_TRUE(stepper.minusButton()->isEnabled());
    EXPECT_TRUE(stepper.plusButton()->isEnabled());
    stepper.setValue(10);
    EXPECT_FALSE(stepper.plusButton()->isEnabled());
    EXPECT_EQ(stepper.valueBox()->accessibleName(), "10 phones");
}

TEST(OrderLineValue, TakesThePrimaryColourUnlessGiven) {
    OrderLine plain(QStringLiteral("Amount"), QStringLiteral("$1.00"));
    EXPECT_EQ(plain.valueColor(), AppColors::textPrimary());
    OrderLine coupon(QStringLiteral("Coupon X"), QStringLiteral("−$1.00"), ColorRef(&AppColors::online));
    EXPECT_EQ(coupon.valueColor(), AppColors::online());
}

TEST_F(Checkout, WalletPaymentSaysWhatIsShortAndTopsUpByThat) {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* loading = new WalletPayment(std::nullopt, 1000, 0, page);
    // The balance of 750 against 1000 due leaves 250 short, which is passed in as the third value
    // and must reach the top-up sheet.
    auto* isShort = new WalletPayment(750, 1000, 250, page);
    layout->addWidget(loading);
    layout->addWidget(isShort);
    shell->pane()->push(page);
    drainEvents();
    EXPECT_EQ(loading->balanceText(), "Balance: …");
    EXPECT_EQ(loading->semanticLabel(), "Wallet payment, balance loading");
    EXPECT_FALSE(loading->tagShown());
    EXPECT_EQ(isShort->dueText(), "−$10.00");
    EXPECT_TRUE(isShort->tagShown());
    EXPECT_EQ(isShort->semanticLabel(), "Wallet payment, balance $7.50, insufficient balance");
    click(isShort);
    ASSERT_TRUE(waitUntil([&] { return topUp() != nullptr; }));
    EXPECT_EQ(topUp()->shortfallCents(), std::optional<qint64>(250));
    // The first top-up sheet has to go, or the wait after the next click would be met by it.
    closeTop();
    click(loading);
    ASSERT_TRUE(waitUntil([&] { return topUp() != nullptr; }));
    // With the balance still loading nothing is known to be short, so the top-up opens without an
    // amount, not with 0.
    EXPECT_EQ(topUp()->shortfallCents(), std::nullopt);
}

TEST_F(Checkout, QuantityNamesAndAmounts) {
    const Plan cloud = plan();
    embed(cloud);
    const qint64 unit = BillingTerm(BillingTerm::month).priceCentsIn(cloud);
    EXPECT_EQ(embedded->nameField()->text(), defaultDeviceName(state, cloud));
    EXPECT_EQ(embedded->title(), "Cloud · 1 month");
    EXPECT_EQ(embedded->amountLine()->label(), "Amount");
    EXPECT_EQ(embedded->createButton()->label(), "Create Cloud Phone");
    EXPECT_TRUE(embedded->namesLine().isEmpty());

    setName("Work");
    // Two presses take the quantity from 1 to 3. The typed name then becomes a stem that is
    // numbered from 1, and the amount line shows the unit price beside three times that price.
    embedded->stepper()->plusButton()->activate();
    embedded->stepper()->plusButton()->activate();
    drainEvents();
    EXPECT_EQ(embedded->quantity(), 3);
    EXPECT_EQ(embedded->namesLine(), "Work 1, Work 2, Work 3");
    EXPECT_EQ(embedded->amountLine()->label(), "Amount · 3 × " + Fmt::price(unit / 100.0));
    EXPECT_EQ(embedded->amountLine()->value(), Fmt::price(3 * unit / 100.0));
    EXPECT_EQ(embedded->createButton()->label(), "Create 3 Cloud Phones");

    setName("");
    // An emptied field falls back on the default names for all three phones.
    EXPECT_EQ(embedded->names(), defaultDeviceNames(state, cloud, 3));
    // Values outside 1 to 10 are ignored, not moved to the nearest bound: the quantity stays 3.
    embedded->setQuantity(0);
    embedded->setQuantity(11);
    EXPECT_EQ(embedded->quantity(), 3);
}

TEST_F(Checkout, ACouponGoesAboveOnePhoneAndTheBoxComesBackClosed) {
    embed(plan());
    ASSERT_TRUE(embedded->couponBox());
    click(embedded->couponBox()->openButton());
    type(embedded->couponBox()->field(), "WELCOME10");
    click(embedded->couponBox()->applyButton());
    ASSERT_TRUE(waitUntil([&] { return embedded->couponQuote().has_value(); }));
    drainEvents();
    const ApiCouponPreview quote = *embedded->couponQuote();
    // The amount line keeps the full price; the coupon has its own line, and only the sum due goes
    // down. The minus there is the typographic sign, not a hyphen, and a comparison with a hyphen
    // would fail.
    EXPECT_EQ(embedded->amountLine()->value(), Fmt::price(BillingTerm(BillingTerm::month).priceCentsIn(plan()) / 100.0));
    EXPECT_EQ(embedded->dueText(), Fmt::price(quote.totalCents() / 100.0));
    EXPECT_EQ(embedded->couponLine()->label(), "Coupon WELCOME10");
    EXPECT_EQ(embedded->couponLine()->value(), "−" + Fmt::price(quote.discountCents() / 100.0));
    EXPECT_EQ(embedded->couponLine()->valueColor(), AppColors::online());
    EXPECT_TRUE(embedded->renewalText().startsWith("Today, then "));
    EXPECT_EQ(embedded->dueCents(), quote.totalCents());

    // With two phones the quote is dropped and the box goes away altogether. Back at one phone the
    // box is closed and empty, so the code has to be entered again.
    embedded->stepper()->plusButton()->activate();
    drainEvents();
    EXPECT_FALSE(embedded->couponQuote().has_value());
    EXPECT_EQ(embedded->couponBox(), nullptr);
    embedded->stepper()->minusButton()->activate();
    drainEvents();
    ASSERT_TRUE(embedded->couponBox());
    EXPECT_FALSE(embedded->couponBox()->isOpen());
    EXPECT_TRUE(embedded->couponBox()->code().isEmpty());
}

TEST_F(Checkout, TheWalletDecidesTheButton) {
    embed(plan());
    const qint64 due = embedded->dueCents();
    scriptWallet(-300);
    ASSERT_TRUE(embedded->walletPayment()->isVisible());
    // A balance below zero counts as zero for the shortfall: with 1000 due and a balance of -300,
    // 1000 is short and not 1300.
    EXPECT_EQ(embedded->walletPayment()->shortfallCents(), due);
    EXPECT_FALSE(embedded->createButton()->isEnabled());
    // A balance that equals the sum due is enough; the limit itself is included.
    scriptWallet(due);
    EXPECT_FALSE(embedded->walletPayment()->insufficient());
    EXPECT_TRUE(embedded->createButton()->isEnabled());

    // A 404 on the wallet means the service has none. The payment row then disappears and the
    // button works without a balance to compare with.
    standin().script("GET", "/v1/billing/wallet", QJsonArray{refusal(404, "unknown", "Not found")});
    run(state.wallet().loadWallet());
    drainEvents();
    ASSERT_FALSE(state.wallet().walletAvailable());
    EXPECT_FALSE(embedded->walletPayment()->isVisible());
    EXPECT_TRUE(embedded->createButton()->isEnabled());
}

TEST_F(Checkout, TermNotesAndTheRegionWarning) {
    embed(plan(), BillingTerm::day);
    EXPECT_EQ(embedded->singleDayText(), "A single-day rental keeps no data once the day ends.");
    EXPECT_TRUE(embedded->warningText().isEmpty());
    // Three days loses the note for a single day and gets the short-term wording, so the first
    // applies to the day term alone.
    embedded->setOrder(plan(), BillingTerm::threeDays, us(), QStringLiteral("Android 14"));
    drainEvents();
    EXPECT_TRUE(embedded->singleDayText().isEmpty());
    EXPECT_TRUE(embedded->renewalText().startsWith("Short-term rate: "));

    const Region eu = state.catalogue().regionByCode(QStringLiteral("EU"));
    ASSERT_FALSE(eu.available);
    embedded->setOrder(plan(), BillingTerm::month, eu, QStringLiteral("Android 14"));
    drainEvents();
    EXPECT_EQ(embedded->warningText(),
              eu.name + ": " + eu.unavailableMessage.value_or("No servers available right now") + ". Go back and choose another server.");
    EXPECT_FALSE(embedded->createButton()->isEnabled());
}

TEST_F(Checkout, AnotherPlanFollowsTheDefaultNameAndANewCatalogueIsANewOrder) {
    embed(plan("cloud"));
    embedded->purchase()->orderChanged();
    // The field has not been touched, so it still holds the default name and has to follow the
    // plan. The placeholder changes with it, as it shows what an emptied field would give.
    const QString own = embedded->nameField()->text();
    embedded->setOrder(plan("pro"), BillingTerm::month, us(), QStringLiteral("Android 14"));
    drainEvents();
    EXPECT_NE(embedded->nameField()->text(), own);
    EXPECT_EQ(embedded->nameField()->text(), defaultDeviceName(state, plan("pro")));
    auto* editor = qobject_cast<QLineEdit*>(embedded->nameField()->editor());
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->placeholderText(), defaultDeviceName(state, plan("pro")));

    // A typed name belongs to the user, so a change of plan leaves it alone.
    setName("Mine");
    embedded->setOrder(plan("cloud"), BillingTerm::month, us(), QStringLiteral("Android 14"));
    drainEvents();
    EXPECT_EQ(embedded->nameField()->text(), "Mine");

    // Unchanged: nothing happens, the keys of the order stay.
    scriptWallet(100000);
    standin().control("drop_after", QJsonObject{{"path", "/v1/devices"}, {"times", 2}});
    click(embedded->createButton());
    ASSERT_TRUE(waitUntil([&] { return !embedded->busy() && !embedded->purchase()->keys().isEmpty(); }));
    // The same plan from the same load, with term, region and version unchanged, is the same
    // order. Its keys must survive, since a retry with new ones could buy a second phone.
    embedded->setOrder(plan("cloud"), BillingTerm::month, us(), QStringLiteral("Android 14"));
    EXPECT_FALSE(embedded->purchase()->keys().isEmpty());
    // A catalogue reload hands over equal plans: still a new order, the name stays.
    run(state.catalogue().loadCatalog());
    embedded->setOrder(plan("cloud"), BillingTerm::month, us(), QStringLiteral("Android 14"));
    EXPECT_TRUE(embedded->purchase()->keys().isEmpty());
    EXPECT_EQ(embedded->nameField()->text(), "Mine");
}

TEST_F(Checkout, OnePhoneFromTheSheetReplacesItWithItsSetUp) {
    CheckoutSheet* sheet = openSheetFunded();
    ASSERT_TRUE(sheet);
    // One close button, whoever draws it.
    EXPECT_EQ(nodesNamed("Close"), 1);
    click(sheet->createButton());
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<ProvisioningScreen*>(shell->pane()->top()) != nullptr; }));
    // A second wait, because the sheet may still be closing when the set-up screen is already on
    // the pane.
    ASSERT_TRUE(waitUntil([&] { return top() == nullptr; }));
}

TEST_F(Checkout, TheBalanceShownAfterBuyingHasTheChargeTakenOff) {
    embed(plan());
    const qint64 due = embedded->dueCents();
    const std::optional<qint64> before = state.wallet().walletCents();
    ASSERT_EQ(before, std::optional<qint64>(100000));
    ASSERT_EQ(embedded->walletPayment()->balanceText(), "Balance: " + Fmt::price(*before / 100.0));
    // Taken before the press, so that the wait below asks for a read made after it.
    const int reads = walletReads();
    click(embedded->createButton());
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<ProvisioningScreen*>(shell->pane()->top()) != nullptr; }));
    // The service charged the wallet; the balance is read again and shows it.
    ASSERT_TRUE(waitUntil([&] { return walletReads() > reads && state.wallet().walletCents() == *before - due; }));
    drainEvents();
    EXPECT_EQ(embedded->walletPayment()->balanceText(), "Balance: " + Fmt::price((*before - due) / 100.0));
}

TEST_F(Checkout, ASoldOutRegionSendsTheEmbeddedCheckoutBackToAutomatic) {
    embed(plan());
    scriptWallet(100000);
    standin().script("POST", "/v1/devices", QJsonArray{refusal(409, "capacity_unavailable", "Full.")});
    ASSERT_TRUE(embedded->createButton()->isEnabled());
    click(embedded->createButton());
    ASSERT_TRUE(waitUntil([&] { return !embedded->busy(); }));
    EXPECT_EQ(toastText(), "No capacity in that region right now. Nothing was charged. Pick another one");
    // The callback runs once, and it is left to the page around the checkout to choose another
    // region.
    EXPECT_EQ(soldOut, 1);
    EXPECT_FALSE(embedded->busy());
    // A refusal is a clear answer and nothing was bought, so the keys go and the next try is a new
    // order. After a lost answer they would stay.
    EXPECT_TRUE(embedded->purchase()->keys().isEmpty());
}

TEST_F(Checkout, ASheetClosedWhileThreeAreBoughtStillBuysThemAllAndLandsQuietly) {
    CheckoutSheet* sheet = openSheetFunded();
    ASSERT_TRUE(sheet);
    sheet->setQuantity(3);
    drainEvents();
    QJsonObject held = created("ph-c1", "C 1");
    // Holding the first answer keeps the order running while the sheet is closed; the other two
    // are answered at once.
    held.insert("hold_ms", 1000);
    standin().script("POST", "/v1/devices", QJsonArray{held, created("ph-c2", "C 2"), created("ph-c3", "C 3")});
    Announcements::setSink([this](QWidget*, const QString& text) { announced << text; });
    click(sheet->createButton());
    ASSERT_TRUE(waitUntil([&] { return creates() == 1; }));
    // Closes the sheet in the middle of the order. The remaining requests must go out all the
    // same, so the purchase cannot depend on the sheet being there.
    closeTop();
    standin().advance(std::chrono::milliseconds(1000));
    // The order ends on the devices tab, as it would with the sheet open, but with nothing
    // announced and no toast.
    ASSERT_TRUE(waitUntil([&] { return creates() == 3 && shell->tab() == ShellTab::devices; }));
    drainEvents();
    // The sink captures the fixture, so it is taken out again before the test is over.
    Announcements::setSink({});
    EXPECT_TRUE(announced.isEmpty()) << announced.join(" | ").toStdString();
    EXPECT_EQ(toastText(), QString());
    for (const char* name : {"C 1", "C 2", "C 3"}) EXPECT_EQ(phonesNamed(name), 1) << name;
    EXPECT_EQ(top(), nullptr);
}

TEST_F(Checkout, APartialOrderFromTheSheetClosesItAndShowsThePhones) {
    CheckoutSheet* sheet = openSheetFunded();
    ASSERT_TRUE(sheet);
    sheet->setQuantity(3);
    drainEvents();
    standin().script("POST", "/v1/devices",
                     QJsonArray{created("ph-s1", "S 1"), refusal(402, "insufficient_balance", "Your balance is too low.")});
    click(sheet->createButton());
    ASSERT_TRUE(waitUntil([&] { return creates() == 2 && top() == nullptr && shell->tab() == ShellTab::devices; }));
    drainEvents();
    EXPECT_EQ(toastText(), "1 of 3 phones created. Nothing was charged for the rest: Your balance is too low.");
    // When one phone has been bought, a balance that is too low is told in the toast and opens no
    // top-up sheet.
    EXPECT_EQ(topUp(), nullptr);
    EXPECT_EQ(phonesNamed("S 1"), 1);
}

TEST_F(Checkout, ALostAnswerTriedAgainFromTheToastBuysOnePhoneAndChargesOnce) {
    embed(plan());
    scriptWallet(100000);
    run(state.wallet().loadWallet());
    const qint64 start = state.wallet().walletCents().value_or(-1);
    const qint64 due = embedded->dueCents();
    setName("Kept");
    failOnALostAnswer();
    auto* card = qobject_cast<ToastCard*>(Toast::current());
    ASSERT_TRUE(card);
    ASSERT_TRUE(card->action());
    EXPECT_EQ(card->action()->faceText(), "Try again");
    card->action()->activate();
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<ProvisioningScreen*>(shell->pane()->top()) != nullptr; }));
    const QStringList keys = createKeys();
    ASSERT_GE(keys.size(), 2);
    // The same key on each request lets the service see a repeat of one order. That is why the
    // retry ends with one phone and one charge, though the first request had already got through.
    for (const QString& key : keys) EXPECT_EQ(key, keys.first());
    EXPECT_EQ(phonesNamed("Kept"), 1);
    run(state.wallet().loadWallet());
    EXPECT_EQ(state.wallet().walletCents(), std::optional<qint64>(start - due));
}

TEST_F(Checkout, ACouponAfterANetworkFailureIsNoNewOrder) {
    embed(plan());
    scriptWallet(100000);
    failOnALostAnswer();
    const QStringList kept = embedded->purchase()->keys();
    click(embedded->couponBox()->openButton());
    type(embedded->couponBox()->field(), "WELCOME10");
    click(embedded->couponBox()->applyButton());
    ASSERT_TRUE(waitUntil([&] { return embedded->couponQuote().has_value(); }));
    drainEvents();
    // The coupon changes the sum due but not the order. The first request may have been carried
    // out, so the retry has to keep its keys to be recognised.
    EXPECT_EQ(embedded->purchase()->keys(), kept);
}

TEST_F(Checkout, ACheckRunningWhenTheCatalogueReloadsBringsNoQuoteBack) {
    embed(plan());
    click(embedded->couponBox()->openButton());
    standin().script("POST", "/v1/billing/coupons/preview",
                     QJsonArray{QJsonObject{{"hold_ms", 1000}, {"body", QJsonObject{{"code", "OLD"}, {"total_cents", 1}}}}});
    type(embedded->couponBox()->field(), "OLD");
    click(embedded->couponBox()->applyButton());
    // Counts the checks sent or, with true, the ones already answered, so the test can tell when
    // the held one has been let go.
    const auto previews = [&](bool answered) {
        const QString path = QStringLiteral("/v1/billing/coupons/preview");
        return (answered ? standin().answered({}, path) : standin().sent({}, path)).size();
    };

    ASSERT_TRUE(waitUntil([&] { return previews(false) == 1; }));
    ASSERT_TRUE(embedded->couponBox()->checking());
    // Equal plans from a new load: the check is forgotten at once.
    run(state.catalogue().loadCatalog());
    // Also passes for a new order when nothing in it looks different, because the plan comes from
    // the new load.
    embedded->setOrder(plan(), BillingTerm::month, us(), QStringLiteral("Android 14"));
    drainEvents();
    EXPECT_FALSE(embedded->couponBox()->checking());
    EXPECT_TRUE(embedded->couponBox()->applyButton()->isEnabled());
    standin().advance(std::chrono::milliseconds(1000));
    ASSERT_TRUE(waitUntil([&] { return previews(true) == 1; }));
    // A later round trip of this client comes back after the held answer.
    run(state.wallet().loadWallet());
    drainEvents();
    // The late answer for OLD, with its total of 1 cent, must not become the quote of the new
    // order.
    EXPECT_FALSE(embedded->couponQuote().has_value());
}

TEST_F(Checkout, BusyEndsWhenTheRunFailsOtherwiseAndASecondPressDoesNothing) {
    embed(plan());
    scriptWallet(100000);
    // A create answer that cannot be read is no service refusal: it escapes the purchase.
    standin().script("POST", "/v1/devices", QJsonArray{QJsonObject{{"hold_ms", 1000}, {"status", 201}, {"body", QJsonObject{{"device", 5}}}}});
    click(embedded->createButton());
    ASSERT_TRUE(waitUntil([&] { return creates() == 1; }));
    EXPECT_TRUE(embedded->busy());
    EXPECT_FALSE(embedded->createButton()->isEnabled());
    click(embedded->createButton());
    // Besides the mouse click, the press is also tried directly on the button, which does not go
    // through the mouse. Neither may send a second create.
    embedded->createButton()->activate();
    drainEvents();
    standin().advance(std::chrono::milliseconds(1000));
    ASSERT_TRUE(waitUntil([&] { return !embedded->busy(); }));
    EXPECT_EQ(creates(), 1);
    // Busy has to end on this path too, or the button would stay disabled for good.
    EXPECT_TRUE(embedded->createButton()->isEnabled());
}

TEST_F(Checkout, ARegionThatStopsSellingWhileOpenWarnsAndDisablesTheButton) {
    embed(plan());
    scriptWallet(100000);
    ASSERT_TRUE(embedded->createButton()->isEnabled());
    standin().control("catalogue", QJsonObject{{"regions", QJsonArray{QJsonObject{{"code", "US"}, {"plans_sold_out", QJsonArray{"cloud"}}}}}});
    run(state.catalogue().refreshRegions());
    drainEvents();
    // The region as the catalogue has it now, not the copy given to embed(), which still sells the
    // plan.
    const Region live = embedded->liveRegion();
    ASSERT_FALSE(live.sells(plan()));
    EXPECT_EQ(embedded->warningText(), live.name + ": Out of stock for the Cloud plan right now. Go back and choose another server.");
    EXPECT_FALSE(embedded->createButton()->isEnabled());
}

TEST_F(Checkout, APlanWithoutTheChosenVersionTakesItsFirst) {
    // A changed copy; the catalogue's own plan keeps its versions and is used again below.
    Plan older = plan();
    older.androidVersions = {QStringLiteral("Android 13"), QStringLiteral("Android 12")};
    embed(older);
    // The embed asks for Android 14, which this plan lacks, so the first in the plan's list is
    // taken. The next order offers the wanted version again and gets it.
    EXPECT_EQ(embedded->androidVersion(), "Android 13");
    embedded->setOrder(plan(), BillingTerm::month, us(), QStringLiteral("Android 14"));
    EXPECT_EQ(embedded->androidVersion(), "Android 14");
}

TEST_F(Checkout, ACatalogueReloadDropsTheAppliedCoupon) {
    embed(plan());
    click(embedded->couponBox()->openButton());
    type(embedded->couponBox()->field(), "WELCOME10");
    click(embedded->couponBox()->applyButton());
    ASSERT_TRUE(waitUntil([&] { return embedded->couponQuote().has_value(); }));
    drainEvents();
    run(state.catalogue().loadCatalog());
    embedded->setOrder(plan(), BillingTerm::month, us(), QStringLiteral("Android 14"));
    drainEvents();
    EXPECT_FALSE(embedded->couponQuote().has_value());
    // The sum due goes back to the full price along with the quote, and the box names no applied
    // coupon any more.
    EXPECT_EQ(embedded->dueCents(), BillingTerm(BillingTerm::month).priceCentsIn(plan()));
    EXPECT_TRUE(embedded->couponBox()->appliedText().isEmpty());
}
