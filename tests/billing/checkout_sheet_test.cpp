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

#include <QJsonArray>
#include <QVBoxLayout>

using namespace test;

namespace {

class Checkout : public BillingTest {
protected:
    void SetUp() override {
        BillingTest::SetUp();
        // Buying pays from the wallet.
        standin().control("wallet", QJsonObject{{"account", "demo@orvane.example"}, {"balance_cents", 100000}});
        enter();
        run(state.wallet().loadWallet());
        ASSERT_TRUE(state.wallet().walletCents().has_value());
    }

    Plan plan(const char* id = "cloud") const { return state.catalogue().planById(QString::fromLatin1(id)); }
    Region us() const { return state.catalogue().regionByCode(QStringLiteral("US")); }

    // The checkout as the wide store embeds it, on a page of the shell's pane.
    // The checkout as the narrow store opens it, once it has read the wallet; the wallet then
    // holds enough for any order.
    CheckoutSheet* openSheetFunded() {
        shell->select(ShellTab::store);
        drainEvents();
        const int before = walletReads();
        detach(showCheckoutSheet(shell->sectionPage(ShellTab::store), QStringLiteral("Android 14"), plan(), us(), BillingTerm::month),
               "test");
        if (!waitUntil([&] { return top() && top()->findChild<CheckoutSheet*>() && walletReads() > before; })) return nullptr;
        scriptWallet(100000);
        return top()->findChild<CheckoutSheet*>();
    }
    CheckoutSheet* embed(const Plan& p, BillingTerm term = BillingTerm::month) {
        const int before = walletReads();
        auto* page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        embedded = new CheckoutSheet(state, p, term, us(), QStringLiteral("Android 14"), true, [this] { ++soldOut; }, page);
        layout->addWidget(embedded);
        layout->addStretch(1);
        shell->pane()->push(page);
        // The checkout reads the wallet once shown: a scripted answer must not go to that read.
        EXPECT_TRUE(waitUntil([&] { return walletReads() > before; }));
        drainEvents();
        return embedded;
    }
    void setName(const QString& name) {
        embedded->nameField()->setText({});
        type(embedded->nameField(), name);
    }
    int walletReads() {
        int count = 0;
        for (const QJsonValue& request : standin().requests()) count += request["path"].toString() == QLatin1String("/v1/billing/wallet");
        return count;
    }
    void scriptWallet(qint64 cents) {
        standin().script("GET", "/v1/billing/wallet",
                         QJsonArray{QJsonObject{{"body", QJsonObject{{"balance_cents", cents}, {"card_payments_enabled", true}}}}});
        run(state.wallet().loadWallet());
        drainEvents();
    }

    QPointer<CheckoutSheet> embedded;
    int soldOut = 0;
    QStringList announced;
};

}  // namespace

TEST(OrderStepper, BoundsEnableTheButtons) {
    QList<int> asked;
    Stepper stepper(1, 1, 10, [&](int v) { asked << v; });
    EXPECT_FALSE(stepper.minusButton()->isEnabled());
    EXPECT_TRUE(stepper.plusButton()->isEnabled());
    EXPECT_EQ(stepper.valueBox()->accessibleName(), "1 phones");
    EXPECT_EQ(stepper.minusButton()->semanticLabel(), "One fewer phone");
    EXPECT_EQ(stepper.plusButton()->semanticLabel(), "One more phone");
    stepper.plusButton()->activate();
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
    closeTop();
    click(loading);
    ASSERT_TRUE(waitUntil([&] { return topUp() != nullptr; }));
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
    embedded->stepper()->plusButton()->activate();
    embedded->stepper()->plusButton()->activate();
    drainEvents();
    EXPECT_EQ(embedded->quantity(), 3);
    EXPECT_EQ(embedded->namesLine(), "Work 1, Work 2, Work 3");
    EXPECT_EQ(embedded->amountLine()->label(), "Amount · 3 × " + Fmt::price(unit / 100.0));
    EXPECT_EQ(embedded->amountLine()->value(), Fmt::price(3 * unit / 100.0));
    EXPECT_EQ(embedded->createButton()->label(), "Create 3 Cloud Phones");

    setName("");
    EXPECT_EQ(embedded->names(), defaultDeviceNames(state, cloud, 3));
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
    EXPECT_EQ(embedded->amountLine()->value(), Fmt::price(BillingTerm(BillingTerm::month).priceCentsIn(plan()) / 100.0));
    EXPECT_EQ(embedded->dueText(), Fmt::price(quote.totalCents() / 100.0));
    EXPECT_EQ(embedded->couponLine()->label(), "Coupon WELCOME10");
    EXPECT_EQ(embedded->couponLine()->value(), "−" + Fmt::price(quote.discountCents() / 100.0));
    EXPECT_EQ(embedded->couponLine()->valueColor(), AppColors::online());
    EXPECT_TRUE(embedded->renewalText().startsWith("Today, then "));
    // A coupon is no order change: the keys of an earlier attempt stay.
    EXPECT_EQ(embedded->dueCents(), quote.totalCents());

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
    EXPECT_EQ(embedded->walletPayment()->shortfallCents(), due);
    EXPECT_FALSE(embedded->createButton()->isEnabled());
    scriptWallet(due);
    EXPECT_FALSE(embedded->walletPayment()->insufficient());
    EXPECT_TRUE(embedded->createButton()->isEnabled());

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
    const QString own = embedded->nameField()->text();
    embedded->setOrder(plan("pro"), BillingTerm::month, us(), QStringLiteral("Android 14"));
    drainEvents();
    EXPECT_NE(embedded->nameField()->text(), own);
    EXPECT_EQ(embedded->nameField()->text(), defaultDeviceName(state, plan("pro")));

    setName("Mine");
    embedded->setOrder(plan("cloud"), BillingTerm::month, us(), QStringLiteral("Android 14"));
    drainEvents();
    EXPECT_EQ(embedded->nameField()->text(), "Mine");

    // Unchanged: nothing happens, the keys of the order stay.
    scriptWallet(100000);
    standin().control("drop_after", QJsonObject{{"path", "/v1/devices"}, {"times", 2}});
    click(embedded->createButton());
    ASSERT_TRUE(waitUntil([&] { return !embedded->busy() && !embedded->purchase()->keys().isEmpty(); }));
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
    EXPECT_TRUE(named("Close") || AppSheet::drawsClose(sheet));
    click(sheet->createButton());
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<ProvisioningScreen*>(shell->pane()->top()) != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return top() == nullptr; }));
}

TEST_F(Checkout, TheBalanceShownAfterBuyingHasTheChargeTakenOff) {
    embed(plan());
    const qint64 due = embedded->dueCents();
    const std::optional<qint64> before = state.wallet().walletCents();
    ASSERT_EQ(before, std::optional<qint64>(100000));
    ASSERT_EQ(embedded->walletPayment()->balanceText(), "Balance: " + Fmt::price(*before / 100.0));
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
    EXPECT_EQ(soldOut, 1);
    EXPECT_FALSE(embedded->busy());
    EXPECT_TRUE(embedded->purchase()->keys().isEmpty());
}

TEST_F(Checkout, ASheetClosedWhileThreeAreBoughtStillReportsAndLands) {
    CheckoutSheet* sheet = openSheetFunded();
    ASSERT_TRUE(sheet);
    sheet->setQuantity(3);
    drainEvents();
    standin().script("POST", "/v1/devices",
                     QJsonArray{QJsonObject{{"hold_ms", 1000}, {"status", 201}, {"body", QJsonObject{{"device", phoneJson("ph-c1", {{"name", "C 1"}})}}}},
                                QJsonObject{{"status", 201}, {"body", QJsonObject{{"device", phoneJson("ph-c2", {{"name", "C 2"}})}}}},
                                refusal(402, "insufficient_balance", "Your balance is too low.")});
    Announcements::setSink([this](QWidget*, const QString& text) { announced << text; });
    click(sheet->createButton());
    const auto creates = [&] {
        int n = 0;
        for (const QJsonValue& r : standin().requests())
            n += r["path"].toString() == QLatin1String("/v1/devices") && r["method"].toString() == QLatin1String("POST");
        return n;
    };
    ASSERT_TRUE(waitUntil([&] { return creates() == 1; }));
    closeTop();
    standin().advance(std::chrono::milliseconds(1000));
    ASSERT_TRUE(waitUntil([&] { return creates() == 3 && shell->tab() == ShellTab::devices; }));
    drainEvents();
    Announcements::setSink({});
    EXPECT_EQ(toastText(), "2 of 3 phones created. Nothing was charged for the rest: Your balance is too low.");
    for (const QString& text : announced) EXPECT_FALSE(text.startsWith("Purchase complete")) << text.toStdString();
    EXPECT_EQ(topUp(), nullptr);
}
