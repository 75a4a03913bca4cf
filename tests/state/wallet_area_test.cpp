#include "phones_fixture.h"

#include "api/card_tokenizer.h"
#include "models/billing_term.h"
#include "models/card_details.h"
#include "models/plan.h"
#include "records/api_coupon_preview.h"
#include "site.h"
#include "state/accounts_area.h"
#include "state/wallet_area.h"
#include "stream/realtime_event.h"

#include <QJsonDocument>

using test::DevicesStandinTest;
using test::run;

namespace {

constexpr qint64 demoBalance = 500;   // the demo account's wallet at the stand-in

class WalletAreaTest : public DevicesStandinTest {
protected:
    void SetUp() override {
        DevicesStandinTest::SetUp();
        Site::Overrides provider;
        provider.paymentProviderBase = standin().url().toString() + QStringLiteral("/provider");
        Site::overrideForTests(provider);
    }
    void TearDown() override {
        Site::overrideForTests({});
        // The key is static and would otherwise make the tokenizer available in the next test as
        // well.
        CardTokenizer::setPublishableKey(std::nullopt);
        DevicesStandinTest::TearDown();
    }
    WalletArea& wallet() { return state.wallet(); }
    void activity(const QJsonArray& entries) {
        standin().script("GET", "/v1/billing/wallet/activity",
                         QJsonArray{QJsonObject{{"body", QJsonObject{{"entries", entries}}}}});
    }
    // Flattens each entry to "title|detail|cents" so a whole list compares at once. A list that
    // was never loaded gives the same empty result as a loaded empty one.
    QStringList titles() const {
        QStringList out;
        for (const WalletEntry& entry : state.wallet().walletEntries().value_or(QList<WalletEntry>()))
            out << entry.title + u'|' + entry.detail + u'|' + QString::number(entry.amountCents);
        return out;
    }
    QJsonArray charges() { return standin().control("payments/charges", std::nullopt)["charges"].toArray(); }
};

}  // namespace

TEST_F(WalletAreaTest, ActivityLinesGetTheirTitlesAndDetails) {
    // Eight entries go in and seven lines come out: the adjustment of 0 cents is left out. A plan
    // and term make the title ("pro" and "quarter" give "Pro · 3 months"); without them the kind
    // does, unless the entry brings its own title, as "Gift" does. A renewal adds its word after
    // the device name.
    activity(QJsonArray{
        QJsonObject{{"kind", "renewal"}, {"plan", "pro"}, {"term", "quarter"}, {"device_name", "Work phone"}, {"amount_cents", -4999}},
        QJsonObject{{"kind", "upgrade"}, {"amount_cents", -300}},
        QJsonObject{{"kind", "purchase"}, {"amount_cents", -599}},
        QJsonObject{{"kind", "purchase"}, {"plan", "cloud"}, {"term", "month"}, {"device_name", "Shop"}, {"amount_cents", -999}},
        QJsonObject{{"kind", "topup"}, {"title", "Gift"}, {"amount_cents", 500}},
        QJsonObject{{"kind", "topup"}, {"amount_cents", 999}, {"detail", "Card"}},
        QJsonObject{{"kind", "topup_refund"}, {"amount_cents", -999}},
        QJsonObject{{"kind", "adjustment"}, {"amount_cents", 0}},
    });
    run(wallet().loadWalletActivity());
    EXPECT_EQ(titles(), (QStringList{"Pro · 3 months|Work phone · Renewal|-4999", "Upgrade||-300", "Paid from balance||-599",
                                     "Cloud · 1 month|Shop|-999", "Gift||500", "Money added|Card|999",
                                     "Top-up refunded||-999"}));
}

TEST_F(WalletAreaTest, WithoutTheActivityRouteTheLinesComeFromInvoicesNewestFirst) {
    // The missing route is what sends the wallet to the invoices instead of failing.
    standin().script("GET", "/v1/billing/wallet/activity", QJsonArray{error(404, "unknown")});
    // Only invoices that moved the balance become lines. The paid top-up i1 adds 999 and the
    // purchase i3 takes the 450 paid from the wallet; the failed top-up i2 and the purchase i4,
    // which used 0 wallet cents, are dropped. The service lists the oldest first, so the result is
    // i3, then i1.
    standin().script("GET", "/v1/billing/invoices", QJsonArray{QJsonObject{{"body", QJsonObject{{"invoices", QJsonArray{
        QJsonObject{{"id", "i1"}, {"kind", "topup"}, {"status", "paid"}, {"provider", "stripe"}, {"amount_cents", 999},
                    {"at", "2026-03-01T10:00:00Z"}},
        QJsonObject{{"id", "i2"}, {"kind", "topup"}, {"status", "failed"}, {"amount_cents", 999}, {"at", "2026-03-02T10:00:00Z"}},
        QJsonObject{{"id", "i3"}, {"kind", "purchase"}, {"wallet_cents_used", 450}, {"device_name", "Shop"},
                    {"at", "2026-03-03T10:00:00Z"}},
        QJsonObject{{"id", "i4"}, {"kind", "purchase"}, {"wallet_cents_used", 0}, {"at", "2026-03-04T10:00:00Z"}},
    }}}}}});
    run(wallet().loadWalletActivity());
    EXPECT_EQ(titles(), (QStringList{"Phone|Shop|-450", "Money added|Card|999"}));
    EXPECT_EQ(wallet().walletEntries()->at(1).kind, "topup");
    EXPECT_EQ(wallet().walletEntries()->at(1).invoiceId, "i1");
}

TEST_F(WalletAreaTest, TheDefaultCardComesFirstAndLabelsTheAccount) {
    // Uses the id as the last four digits too, so the label shows which card was picked.
    const auto card = [](const char* id, bool isDefault) {
        return QJsonObject{{"id", id}, {"brand", "visa"}, {"last4", id}, {"is_default", isDefault}};
    };
    standin().script("GET", "/v1/billing/payment-methods",
                     QJsonArray{QJsonObject{{"body", QJsonObject{{"payment_methods", QJsonArray{card("1111", false), card("2222", true),
                                                                                                card("3333", false)}}}}},
                                QJsonObject{{"body", QJsonObject{{"payment_methods", QJsonArray{}}}}}});
    const QList<ApiPaymentMethod> cards = run(wallet().loadPaymentMethods());
    ASSERT_EQ(cards.size(), 3);
    // The default card moves to the front and the others keep the service's order: 1111, 2222,
    // 3333 becomes 2222, 1111, 3333.
    EXPECT_EQ(cards[0].id(), "2222");
    EXPECT_EQ(cards[1].id(), "1111");
    EXPECT_EQ(state.accounts().cardLabel(), "VISA ·· 2222");
    run(wallet().loadPaymentMethods());
    // An account known to have no card reads "None"; an empty label is kept for an account whose
    // cards are not known, as after signing out.
    EXPECT_EQ(state.accounts().cardLabel(), "None");
    EXPECT_TRUE(wallet().savedCards()->isEmpty());
}

TEST_F(WalletAreaTest, ASavedCardLabelsTheAccountOnlyWhenItHadNoneOrIsTheDefault) {
    // The options must be read first: they bring the provider key without which no card can be
    // tokenized.
    run(wallet().loadPaymentOptions());
    ASSERT_TRUE(CardTokenizer::available());
    run(wallet().loadPaymentMethods());
    ASSERT_EQ(state.accounts().cardLabel(), "VISA ·· 4242");
    const CardDetails amex{QStringLiteral("3782 822463 10005"), QStringLiteral("12/30"), QStringLiteral("7319"), {}};
    // The inner run finishes the tokenizing before the wallet is asked to save, so only the token
    // is handed over.
    const ApiPaymentMethod added = run(wallet().addPaymentMethod(run(CardTokenizer::tokenize(amex))));
    EXPECT_EQ(added.last4(), "0005");
    EXPECT_FALSE(added.isDefault());
    EXPECT_EQ(state.accounts().cardLabel(), "VISA ·· 4242");
    EXPECT_EQ(wallet().savedCards()->size(), 2);   // the card screens read the list again

    // Neither the number nor the CVC reached the service, nor its log.
    const QByteArray log = QJsonDocument(standin().requests()).toJson();
    // The number was typed with blanks; this looks for its digits run together.
    EXPECT_FALSE(log.contains("378282246310005"));
    EXPECT_FALSE(log.contains("7319"));
    // The whole body is compared, so an extra field that carried more of the card would fail here
    // as well.
    const QJsonObject saved = requestsTo("POST", "/v1/billing/payment-methods").first()["body"].toObject();
    EXPECT_EQ(saved, (QJsonObject{{"psp_method_id", added.id()}, {"brand", "amex"}, {"last4", "0005"}}));

    // Starts the second half from an account without cards. The scripted empty list makes the
    // label "None", and the same card that left the label alone before now sets it.
    run(wallet().removePaymentMethod(added.id()));
    standin().script("GET", "/v1/billing/payment-methods",
                     QJsonArray{QJsonObject{{"body", QJsonObject{{"payment_methods", QJsonArray{}}}}}});
    run(wallet().loadPaymentMethods());
    ASSERT_EQ(state.accounts().cardLabel(), "None");
    run(wallet().addPaymentMethod(run(CardTokenizer::tokenize(amex))));
    EXPECT_EQ(state.accounts().cardLabel(), "AMEX ·· 0005");
}

TEST_F(WalletAreaTest, AServiceThatDidNotIssueTheTokenRefusesTheCard) {
    EXPECT_EQ(refusal(wallet().addPaymentMethod(CardToken{QStringLiteral("pm_forged"), QStringLiteral("visa"), QStringLiteral("4242")}))
                  .code(),
              "invalid_payment_method");
}

TEST_F(WalletAreaTest, ALostAnswerRepeatedWithItsKeyChargesOnce) {
    // The balance has to be known before the failure, or "nothing changes" could not be told from
    // "never read".
    run(wallet().loadWallet());
    const QString key = WalletArea::newIdempotencyKey();
    // Qt sends a request once more by itself when a reused connection closes unanswered.
    standin().control("drop_after", QJsonObject{{"path", "/v1/billing/wallet/topup"}, {"times", 2}});
    // Both the request and Qt's own repeat lose their answer, hence two drops; with one, the
    // repeat could succeed and no error would reach the wallet.
    EXPECT_EQ(refusal(wallet().topUpWallet(999, key, std::nullopt)).code(), "network");
    EXPECT_EQ(wallet().walletCents(), demoBalance);   // nothing changes on a failure
    // Repeats the same amount under the same key. The balance becomes 500 + 999 = 1499 with a
    // single charge, however many times the request was sent.
    run(wallet().topUpWallet(999, key, std::nullopt));
    EXPECT_EQ(wallet().walletCents(), demoBalance + 999);
    EXPECT_EQ(charges().size(), 1);
    // The same key for another amount is another request.
    EXPECT_EQ(refusal(wallet().topUpWallet(1999, key, std::nullopt)).code(), "idempotency_conflict");
    EXPECT_EQ(charges().size(), 1);
}

TEST_F(WalletAreaTest, PaymentOptionsSetTheSwitchesAndTheProviderKey) {
    standin().script("GET", "/v1/billing/payment-options",
                     QJsonArray{QJsonObject{{"body", QJsonObject{{"payment_options", QJsonObject{{"card", false}, {"play", true}}}}}},
                                error(404, "unknown")});
    // A key left from earlier must not survive: the scripted options name none, so the tokenizer
    // ends up unavailable.
    CardTokenizer::setPublishableKey(QStringLiteral("pk_test_old"));
    run(wallet().loadPaymentOptions());
    EXPECT_FALSE(wallet().cardPaymentsEnabled());
    EXPECT_TRUE(wallet().playEnabled());
    EXPECT_FALSE(CardTokenizer::available());
    // Counted just before the second read, so that only its own notice can raise the number.
    const int before = notices;
    run(wallet().loadPaymentOptions());   // no route: everything stays, still told
    EXPECT_FALSE(wallet().cardPaymentsEnabled());
    EXPECT_GT(notices, before);
}

TEST_F(WalletAreaTest, ACouponCodeIsSentTrimmed) {
    Plan plan;
    plan.id = QStringLiteral("cloud");
    const ApiCouponPreview preview = run(wallet().previewCoupon(QStringLiteral("  WELCOME10 "), plan, BillingTerm::month));
    // The stand-in knows the code only without the blanks.
    EXPECT_EQ(preview.code(), "WELCOME10");
    EXPECT_EQ(preview.totalCents(), 900);
    const QJsonObject sent = requestsTo("POST", "/v1/billing/coupons/preview").first()["body"].toObject();
    EXPECT_EQ(sent["plan"], "cloud");
    EXPECT_EQ(sent["term"], "month");
}

TEST_F(WalletAreaTest, TheNextAccountSeesNothingOfThisOnesMoney) {
    run(wallet().loadWallet());
    run(wallet().loadWalletActivity());
    run(wallet().loadPaymentMethods());
    // Turns cards off so that canAddMoney is false before signing out; its default is true, and
    // without this step the reset could not be seen.
    standin().control("wallet", QJsonObject{{"account", "demo@orvane.example"}, {"card_payments_enabled", false}});
    run(wallet().loadWallet());
    ASSERT_TRUE(wallet().walletCents());
    ASSERT_FALSE(wallet().canAddMoney());
    ASSERT_FALSE(state.accounts().cardLabel().isEmpty());
    // Signing out brings back the unread state: no balance, entries or cards, and both switches at
    // their defaults.
    run(state.signOutApp());
    EXPECT_FALSE(wallet().walletCents());
    EXPECT_FALSE(wallet().walletEntries());
    EXPECT_FALSE(wallet().savedCards());
    EXPECT_TRUE(wallet().canAddMoney());
    EXPECT_TRUE(wallet().walletAvailable());
    EXPECT_TRUE(state.accounts().cardLabel().isEmpty());
}

TEST_F(WalletAreaTest, ABillingEventReadsTheWalletAgain) {
    ASSERT_FALSE(wallet().walletCents());
    // The handler only starts the read and returns, so the balance has to be waited for.
    state.handleRealtimeEvent(BillingEvent{1, QStringLiteral("wallet.topped_up"), {}});
    ASSERT_TRUE(test::waitUntil([&] { return wallet().walletCents().has_value(); }));
    EXPECT_EQ(wallet().walletCents(), demoBalance);
}

TEST_F(WalletAreaTest, TheAccountsCardLabelIsTheCardsLabel) {
    // The stand-in's seed card names its brand in lower case.
    run(state.accounts().loadAccount());
    // The label may arrive after loadAccount has finished, hence the wait. It must look the same
    // as when the card list sets it, with the brand in capitals.
    ASSERT_TRUE(test::waitUntil([&] { return !state.accounts().cardLabel().isEmpty(); }));
    EXPECT_EQ(state.accounts().cardLabel(), "VISA ·· 4242");
}
