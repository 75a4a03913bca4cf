#include "billing_fixture.h"

#include "billing/checkout_parts.h"
#include "billing/purchase.h"
#include "phones/provisioning_screen.h"
#include "state/catalogue_area.h"
#include "state/phones_area.h"
#include "support/phone_json.h"
#include "support/run_task.h"
#include "widgets/announce.h"
#include "widgets/navigator.h"
#include "widgets/page_opening.h"
#include "widgets/toast_card.h"

#include <QJsonArray>

using namespace test;

namespace {

// A checkout stand-in page in the shell's pane that submits orders through one Purchase.
class PurchaseTest : public BillingTest {
protected:
    void SetUp() override {
        BillingTest::SetUp();
        // Buying pays from the wallet.
        standin().control("wallet", QJsonObject{{"account", "demo@orvane.example"}, {"balance_cents", 100000}});
        enter();
        run(state.wallet().loadWallet());
        checkout = new QWidget;
        // The page is the parent, so the Purchase is deleted along with it. A test that closes the
        // checkout and still needs the keys has to use a Purchase of its own.
        purchase = new Purchase(checkout);
        shell->pane()->push(checkout);
        drainEvents();
        // Set last, so that nothing said while signing in lands in announced.
        Announcements::setSink([this](QWidget*, const QString& text) { announced << text; });
    }
    void TearDown() override {
        // The sink captures this, so it is taken out before the fixture goes away.
        Announcements::setSink({});
        BillingTest::TearDown();
    }

    // One name stands for one phone. The retry callback just counts, so pressing "Try again" in a
    // test buys nothing by itself: the test has to submit again.
    PurchaseOrder order(QStringList names, const QString& plan = QStringLiteral("cloud")) {
        PurchaseOrder o;
        o.androidVersion = QStringLiteral("Android 14");
        o.names = std::move(names);
        o.plan = state.catalogue().planById(plan);
        o.region = state.catalogue().regionByCode(QStringLiteral("US"));
        o.term = BillingTerm::month;
        o.retry = [this] { ++retries; };
        return o;
    }
    // Submits and waits for the end.
    PurchaseEnd submit(PurchaseOrder o) {
        std::optional<PurchaseEnd> end;
        // The captures live in the closure and not in the coroutine's frame, so the lambda needs a
        // name and must outlive the run. The same goes for end, which the coroutine writes by
        // reference.
        auto runIt = [&]() -> QCoro::Task<> { end = co_await purchase->submit(checkout, std::move(o), state); };
        detach(runIt(), "test");
        EXPECT_TRUE(waitUntil([&] { return end.has_value(); }));
        drainEvents();
        // If the wait ran out, the check above has already failed the test; backedOut is then just
        // something to return.
        return end.value_or(PurchaseEnd::backedOut);
    }
    // One entry per request in the order sent, so a request sent again shows up as a repeated key.
    QList<QString> createKeys() {
        QList<QString> keys;
        for (const QJsonObject& request : standin().sent(QStringLiteral("POST"), QStringLiteral("/v1/devices")))
            keys << request["headers"]["idempotency-key"].toString();
        return keys;
    }
    int phonesNamed(const QString& name) {
        int count = 0;
        for (const RozorOdive& phone : state.phones().devices()) count += phone.name == name;
        return count;
    }
    ToastCard* toast() const { return qobject_cast<ToastCard*>(Toast::current()); }
    // The purchase runs for a view on the store's own page, as the wide store's embedded
    // checkout does: it stays when the phones tab comes forward.
    void onStorePage() {
        // Replaces the page and purchase that SetUp made. The new page is a child of the store's
        // section and not a route on the pane, and it needs show() because a child added to a
        // parent that is already visible stays hidden.
        shell->select(ShellTab::store);
        drainEvents();
        checkout = new QWidget(shell->sectionPage(ShellTab::store));
        checkout->show();
        purchase = new Purchase(checkout);
        drainEvents();
    }

    QWidget* checkout = nullptr;
    Purchase* purchase = nullptr;
    int retries = 0;
    QStringList announced;
};

}  // namespace

TEST_F(PurchaseTest, ALostAnswerIsRetriedWithTheSameKeyAndBuysOnePhone) {
    // Two lost answers are enough to end the first submit as refused with its key still held.
    standin().control("drop_after", QJsonObject{{"path", "/v1/devices"}, {"times", 2}});
    EXPECT_EQ(submit(order({"Lost"})), PurchaseEnd::refused);
    ASSERT_TRUE(toast());
    ASSERT_TRUE(toast()->action());
    EXPECT_EQ(toast()->action()->faceText(), "Try again");
    toast()->action()->activate();
    ASSERT_TRUE(waitUntil([&] { return retries == 1; }));
    EXPECT_EQ(purchase->keys().size(), 1);

    // The same order again, so the held key must go out once more. That is what keeps the count of
    // phones named "Lost" at one.
    EXPECT_EQ(submit(order({"Lost"})), PurchaseEnd::created);
    const QList<QString> keys = createKeys();
    // A lower bound, because one submit may send the request more than once before it gives up.
    ASSERT_GE(keys.size(), 2);
    for (const QString& key : keys) EXPECT_EQ(key, keys.first());
    EXPECT_EQ(phonesNamed("Lost"), 1);
    EXPECT_TRUE(purchase->keys().isEmpty());
    EXPECT_EQ(announced.last(), "Purchase complete. Lost is being set up");
    // One phone from the store's panel: its set-up screen goes above the page.
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<ProvisioningScreen*>(shell->pane()->top()) != nullptr; }));
}

TEST_F(PurchaseTest, RefusalsOfTheFirstPhoneAreWordedAndSettleTheKeys) {
    // keysKept tells whether the refusal leaves the key for another try. Here the device limit and
    // disabled card payments keep it, while a refused root option, a full region and a key
    // conflict drop it.
    struct Case { const char* code; QString text; bool keysKept; PurchaseEnd end; };
    const Case cases[] = {
        {"device_limit_reached", "You've reached the device limit. Contact support", true, PurchaseEnd::refused},
        {"root_not_available", "Root isn't available on Cloud. Nothing was charged. Turn root off to continue", false, PurchaseEnd::refused},
        {"capacity_unavailable", "No capacity in that region right now. Nothing was charged. Pick another one", false,
         PurchaseEnd::regionSoldOut},
        {"idempotency_conflict", "Another order used this key.", false, PurchaseEnd::refused},
        {"card_payments_disabled", "Card payments are off.", true, PurchaseEnd::refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Declares a new order, so that a key kept by the case before does not carry over into
        // this one.
        purchase->orderChanged();
        // Counted before the submit, so that the wait below sees a read of the regions caused by
        // this refusal and not an earlier one.
        const int regionReads = standin().sentCount({}, QStringLiteral("/v1/regions"));
        standin().script("POST", "/v1/devices", QJsonArray{refusal(409, c.code, c.text.toUtf8().constData())});
        EXPECT_EQ(submit(order({"Refused"})), c.end);
        EXPECT_EQ(toastText(), c.text);
        EXPECT_EQ(purchase->keys().isEmpty(), !c.keysKept);
        if (c.end == PurchaseEnd::regionSoldOut) {
            EXPECT_TRUE(waitUntil([&] { return standin().sentCount({}, QStringLiteral("/v1/regions")) > regionReads; }));

        }
    }
    EXPECT_EQ(phonesNamed("Refused"), 0);
}

TEST_F(PurchaseTest, ACouponAfterANetworkFailureKeepsTheKeysUntilAConflict) {
    standin().control("drop_after", QJsonObject{{"path", "/v1/devices"}, {"times", 2}});
    EXPECT_EQ(submit(order({"Coupon"})), PurchaseEnd::refused);
    // Copied now, because the conflict further down empties the purchase's own list.
    const QStringList kept = purchase->keys();
    PurchaseOrder withCoupon = order({"Coupon"});
    withCoupon.coupon = ApiCouponPreview(QJsonObject{{"code", "WELCOME10"}, {"total_cents", 900}});
    standin().script("POST", "/v1/devices", QJsonArray{refusal(409, "idempotency_conflict", "This key was used for another order.")});
    EXPECT_EQ(submit(withCoupon), PurchaseEnd::refused);
    const QList<QString> keys = createKeys();
    ASSERT_GE(keys.size(), 2);
    // Adding the coupon did not make a new key: the second submit still sends the one left from
    // the network failure. The server's conflict is what finally drops it.
    EXPECT_EQ(keys.last(), kept.first());
    EXPECT_EQ(toastText(), "This key was used for another order.");
    EXPECT_TRUE(purchase->keys().isEmpty());
}

TEST_F(PurchaseTest, APartialOrderSaysWhatWasCreatedAndGoesToThePhonesTab) {
    onStorePage();
    // Batch 1 is created and Batch 2 refused. The order stops there, so Batch 3 is never requested
    // and two requests are counted at the end.
    standin().script("POST", "/v1/devices",
                     QJsonArray{QJsonObject{{"status", 201}, {"body", QJsonObject{{"device", phoneJson("ph-p1", {{"name", "Batch 1"}})}}}},
                                refusal(402, "insufficient_balance", "Your balance is too low.")});
    EXPECT_EQ(submit(order({"Batch 1", "Batch 2", "Batch 3"})), PurchaseEnd::created);
    EXPECT_EQ(toastText(), "1 of 3 phones created. Nothing was charged for the rest: Your balance is too low.");
    // The same refusal opens the top-up when it hits the first phone. Here a phone already exists,
    // so the toast reports the rest and the run still ends as created.
    EXPECT_EQ(topUp(), nullptr);
    EXPECT_TRUE(purchase->keys().isEmpty());
    EXPECT_EQ(shell->tab(), ShellTab::devices);
    EXPECT_EQ(createKeys().size(), 2);
}

TEST_F(PurchaseTest, ARefusedFirstPhoneForTheBalanceOpensTheTopUpForTheWholeOrder) {
    standin().control("wallet", QJsonObject{{"account", "demo@orvane.example"}, {"balance_cents", 500}});
    run(state.wallet().loadWallet());
    ASSERT_EQ(state.wallet().walletCents(), std::optional<qint64>(500));
    standin().script("POST", "/v1/devices", QJsonArray{refusal(402, "insufficient_balance", "Your balance is too low.")});
    const PurchaseOrder o = order({"A", "B"});
    // The submit helper can't be used here: it waits for the end, and this run doesn't end until
    // the top-up is closed.
    std::optional<PurchaseEnd> end;
    auto runIt = [&]() -> QCoro::Task<> { end = co_await purchase->submit(checkout, o, state); };
    detach(runIt(), "test");
    ASSERT_TRUE(waitUntil([&] { return topUp() != nullptr; }));
    // The shortfall covers both phones, not just the refused one. At $9.99 a phone it would be 2 *
    // 999 - 500 = 1498 cents.
    EXPECT_EQ(topUp()->shortfallCents(), std::optional<qint64>(2 * orderCents(o.plan, o.term, std::nullopt) - 500));
    EXPECT_TRUE(purchase->keys().isEmpty());
    closeTop();
    ASSERT_TRUE(waitUntil([&] { return end.has_value(); }));
    EXPECT_EQ(end, PurchaseEnd::refused);
}

TEST_F(PurchaseTest, KeysChangedDuringARunLeaveTheRunningOnesAlone) {
    standin().script("POST", "/v1/devices", QJsonArray{QJsonObject{{"hold_ms", 1000}, {"status", 201},
                                                                   {"body", QJsonObject{{"device", phoneJson("ph-k1", {{"name", "K 1"}})}}}}});
    std::optional<PurchaseEnd> end;
    auto runIt = [&]() -> QCoro::Task<> { end = co_await purchase->submit(checkout, order({"K 1", "K 2"}), state); };
    detach(runIt(), "test");
    ASSERT_TRUE(waitUntil([&] { return createKeys().size() == 1; }));
    // Both keys exist before the first answer arrives, so first[1] is already the key meant for K
    // 2.
    const QStringList first = purchase->keys();
    purchase->orderChanged();
    standin().advance(std::chrono::milliseconds(1000));
    ASSERT_TRUE(waitUntil([&] { return end.has_value(); }));
    const QList<QString> keys = createKeys();
    ASSERT_EQ(keys.size(), 2);
    // K 2 goes out after orderChanged but still under the key from the start of the run.
    EXPECT_EQ(keys[1], first[1]);
    EXPECT_EQ(end, PurchaseEnd::created);
    ASSERT_FALSE(announced.isEmpty());
    EXPECT_EQ(announced.last(), "Purchase complete. 2 phones are being set up");
}

TEST_F(PurchaseTest, LeavingTheVerificationAtTheSecondPhoneKeepsTheFirstAndGoesToThePhonesTab) {
    onStorePage();
    standin().script("POST", "/v1/devices",
                     QJsonArray{QJsonObject{{"status", 201}, {"body", QJsonObject{{"device", phoneJson("ph-v1", {{"name", "Verify 1"}})}}}},
                                refusal(403, "email_not_verified", "Confirm your email address first.")});
    // Scripted so that a request to resend the confirmation mail gets a plain success.
    standin().script("POST", "/v1/account/verify-email/resend", QJsonArray{QJsonObject{{"body", QJsonObject{}}}});
    std::optional<PurchaseEnd> end;
    auto runIt = [&]() -> QCoro::Task<> { end = co_await purchase->submit(checkout, order({"Verify 1", "Verify 2", "Verify 3"}), state); };
    detach(runIt(), "test");
    ASSERT_TRUE(waitUntil([&] { return top() != nullptr; }));
    drainEvents();
    // Closing the verification gives up on Verify 2. Verify 3 is not tried, which leaves two
    // requests, and the one phone created makes the end count as created.
    closeTop();
    ASSERT_TRUE(waitUntil([&] { return end.has_value(); }));
    drainEvents();
    EXPECT_EQ(end, PurchaseEnd::created);
    EXPECT_EQ(createKeys().size(), 2);
    ASSERT_FALSE(announced.isEmpty());
    EXPECT_EQ(announced.last(), "Purchase complete. Verify 1 is being set up");
    EXPECT_TRUE(purchase->keys().isEmpty());
    EXPECT_EQ(shell->tab(), ShellTab::devices);
}

TEST_F(PurchaseTest, ACheckoutClosedWhileTheFirstIsRefusedEndsQuietlyWithItsKeys) {
    // This purchase outlives the checkout page, so that its keys can be read at the end.
    Purchase kept;
    // With the checkout open this refusal drops the keys and shows a toast, as the table of
    // refusals checks. Holding the answer lets the page close first.
    QJsonObject held = refusal(409, "root_not_available", "Root is off for this plan.");
    held.insert("hold_ms", 1000);
    standin().script("POST", "/v1/devices", QJsonArray{held});
    std::optional<PurchaseEnd> end;
    auto runIt = [&]() -> QCoro::Task<> { end = co_await kept.submit(checkout, order({"Gone"}), state); };
    detach(runIt(), "test");
    ASSERT_TRUE(waitUntil([&] { return createKeys().size() == 1; }));
    const QStringList keys = kept.keys();
    ASSERT_EQ(keys.size(), 1);
    ASSERT_TRUE(shell->pane()->pop());
    // Lets the closing of the page finish before the answer is released.
    drainEvents();
    standin().advance(std::chrono::milliseconds(1000));
    ASSERT_TRUE(waitUntil([&] { return end.has_value(); }));
    drainEvents();
    EXPECT_EQ(end, PurchaseEnd::refused);
    // With nobody left to tell, the refusal neither settles the keys nor raises a toast.
    EXPECT_EQ(kept.keys(), keys);
    EXPECT_EQ(toast(), nullptr);
}
