#include "billing_fixture.h"

#include "api/api_exception.h"
#include "billing/invoices_screen.h"
#include "billing/payment_methods_screen.h"
#include "billing/wallet_sheet.h"
#include "state/catalogue_area.h"
#include "widgets/help_link.h"
#include "widgets/settings_row.h"

using namespace test;

namespace {

Plan planOf(const QString& name, qint64 monthlyCents) {
    Plan plan;
    plan.id = name.toLower();
    plan.name = name;
    plan.monthlyCents = monthlyCents;
    return plan;
}

class WalletSheetTest : public BillingTest {
protected:
    // Looked up afresh on each call, so it gives null once no sheet is shown and follows a
    // reopened one.
    WalletSheet* sheet() const { return shown<WalletSheet>(); }
    void openSheet(const Plan& plan, BillingTerm term = BillingTerm::month) {
        // The task is detached, not run to its end, so the test can work with the sheet while it
        // is up. ASSERT_TRUE needs a function returning void, which is why callers fetch the sheet
        // through sheet().
        detach(showWalletSheet(shell, plan, term), "test");
        ASSERT_TRUE(waitUntil([&] { return sheet() != nullptr; }));
        drainEvents();
    }
};

}  // namespace

TEST(WalletSheetNote, CoversThePriceOrSaysWhatIsShort) {
    const Plan plan = planOf("Cloud", 999);
    // Rounding keeps a floating-point product that lands just below a whole cent from losing that
    // cent.
    const qint64 price = qRound64(BillingTerm(BillingTerm::month).priceIn(plan) * 100);
    const QString what = "Cloud · " + BillingTerm(BillingTerm::month).label();
    struct Case { qint64 balance; bool covered; QString text; };
    // The cases sit on both sides of the boundary: an exact balance covers, one cent less does
    // not. A negative balance adds to the shortfall: with a price of 999 cents, -300 leaves 1299
    // cents, passed to the formatter as 12.99.
    const Case cases[] = {{price, true, "Covers " + what},
                          {price + 500, true, "Covers " + what},
                          {price - 1, false, "$0.01 short for " + what},
                          {-300, false, Fmt::price(double(price + 300) / 100) + " short for " + what}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.balance);
        const WalletSheet::Note note = WalletSheet::note(c.balance, plan, BillingTerm::month);
        EXPECT_EQ(note.covered, c.covered);
        EXPECT_EQ(note.text, c.text);
    }
}

TEST_F(WalletSheetTest, ShowsTheBalanceTheCoverageAndTheWaysOn) {
    enter();
    openSheet(planOf("Cloud", 999));
    ASSERT_TRUE(waitUntil([&] { return sheet()->amountText() == "$5.00"; }));
    EXPECT_FALSE(sheet()->noteCovered());
    EXPECT_TRUE(sheet()->noteText().endsWith(" short for Cloud · 1 month"));
    EXPECT_TRUE(sheet()->addMoneyButton()->isEnabled());
    EXPECT_FALSE(sheet()->banner()->wanted());
    const auto* help = sheet()->findChild<HelpLink*>();
    ASSERT_TRUE(help);
    EXPECT_EQ(help->label(), "Balance and top-ups");
    EXPECT_EQ(help->url(), Site::webBase() + "/kb/wallet-and-top-ups");
    closeTop();
    openSheet(planOf("Cloud", 100));
    EXPECT_TRUE(sheet()->noteCovered());
}

TEST_F(WalletSheetTest, WalletReceiptsClosesTheSheetBeforeTheReceiptsOpen) {
    enter();
    openSheet(planOf("Cloud", 999));
    // QPointer turns null when the route is destroyed, which lets the wait below tell a finished
    // close from one still under way.
    QPointer<ModalRoute> route = ModalRoute::of(sheet());
    ASSERT_TRUE(route);
    // The page goes onto the navigator of the view that opened the sheet, once the sheet is leaving.
    std::optional<bool> closingWhenPushed;
    // The optional stays empty if no push happens, so a missing push is not mistaken for a sheet
    // that was still open. A route already destroyed counts as closing.
    QObject::connect(Navigator::of(shell), &Navigator::pushed, sheet(), [&] { closingWhenPushed = !route || route->isClosing(); });
    sheet()->receiptsRow()->press()->activate();
    InvoicesScreen* receipts = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (receipts = shown<InvoicesScreen>()) != nullptr && route.isNull(); }));
    ASSERT_TRUE(closingWhenPushed.has_value());
    EXPECT_TRUE(*closingWhenPushed);
    EXPECT_EQ(receipts->options().kind, InvoiceKind::topup);
    EXPECT_FALSE(receipts->options().allKinds);
    EXPECT_EQ(receipts->options().openInvoiceId, std::nullopt);
}

TEST_F(WalletSheetTest, CardsAndAddMoneyLeaveTheSheetToo) {
    enter();
    openSheet(planOf("Cloud", 999));
    QPointer<ModalRoute> first = ModalRoute::of(sheet());
    sheet()->cardsRow()->press()->activate();
    ASSERT_TRUE(waitUntil([&] { return shown<PaymentMethodsScreen>() != nullptr && first.isNull(); }));
    // The cards page has to be gone before the sheet is opened again for the second way out.
    Navigator::of(shown<PaymentMethodsScreen>())->maybePop();
    ASSERT_TRUE(waitUntil([&] { return shown<PaymentMethodsScreen>() == nullptr; }));
    openSheet(planOf("Cloud", 999));
    QPointer<ModalRoute> second = ModalRoute::of(sheet());
    sheet()->addMoneyButton()->activate();
    ASSERT_TRUE(waitUntil([&] { return topUp() != nullptr && second.isNull(); }));
}

TEST_F(WalletSheetTest, UnverifiedAccountsCannotAddMoneyButReachReceiptsAndCards) {
    enter(QStringLiteral("unverified@orvane.example"));
    openSheet(planOf("Cloud", 999));
    EXPECT_FALSE(sheet()->addMoneyButton()->isEnabled());
    EXPECT_TRUE(sheet()->banner()->wanted());
    EXPECT_TRUE(sheet()->receiptsRow()->isInteractive());
    EXPECT_TRUE(sheet()->cardsRow()->isInteractive());
}

TEST_F(WalletSheetTest, WithoutAWalletNothingOpensAndTheChipTakesNoRoom) {
    enter();
    // Loading to completion first gives the chip a known balance from the start.
    run(state.wallet().loadWallet());
    auto* chip = new WalletChip(planOf("Cloud", 999), BillingTerm::month, shell);
    chip->show();
    drainEvents();
    EXPECT_TRUE(chip->wanted());
    EXPECT_EQ(chip->text(), "$5.00");
    EXPECT_GE(chip->sizeHint().height(), int(WalletChip::minimumTap));
    EXPECT_EQ(chip->semanticLabel(), "Wallet");
    chip->activate();
    ASSERT_TRUE(waitUntil([&] { return sheet() != nullptr; }));
    closeTop();

    // Two refusals are queued: the load below takes the first, and the other is left for a further
    // read. A 404 counts as having no wallet, so this load returns normally, unlike the 403 in the
    // next test, which throws.
    standin().script("GET", "/v1/billing/wallet", QJsonArray{refusal(404, "unknown", "No route"), refusal(404, "unknown", "No route")});
    run(state.wallet().loadWallet());
    drainEvents();
    EXPECT_FALSE(chip->wanted());
    EXPECT_EQ(chip->sizeHint(), QSize(0, 0));
    EXPECT_FALSE(chip->isActive());
    // Called directly because openSheet() asserts that a sheet appears, and here none may.
    detach(showWalletSheet(shell, planOf("Cloud", 999), BillingTerm::month), "test");
    drainEvents();
    EXPECT_EQ(sheet(), nullptr);
}

TEST_F(WalletSheetTest, WhileTheBalanceIsUnknownTheChipHidesAndTheSheetWaits) {
    constexpr std::chrono::milliseconds held{60'000};
    standin().script("GET", "/v1/billing/wallet",
                     QJsonArray{QJsonObject{{"hold_ms", qint64(held.count())}, {"body", QJsonObject{{"balance_cents", 500}}}}});
    enter();
    ASSERT_FALSE(state.wallet().walletCents().has_value());
    auto* chip = new WalletChip(planOf("Cloud", 999), BillingTerm::month, shell);
    chip->show();
    drainEvents();
    EXPECT_FALSE(chip->wanted());
    EXPECT_EQ(chip->sizeHint(), QSize(0, 0));

    openSheet(planOf("Cloud", 100));
    // The hold starts once the read reaches the stand-in.
    const auto walletReads = [&] { return standin().sentCount(QStringLiteral("GET"), QStringLiteral("/v1/billing/wallet")); };

    // Advancing before the read has arrived would use up the time without releasing the answer.
    ASSERT_TRUE(waitUntil([&] { return walletReads() > 0; }));
    drainEvents();
    EXPECT_EQ(sheet()->amountText(), "…");
    EXPECT_EQ(sheet()->noteText(), "");
    // The answer comes: the sheet and the chip follow.
    standin().advance(held);
    ASSERT_TRUE(waitUntil([&] { return sheet()->amountText() == "$5.00"; }));
    EXPECT_EQ(sheet()->noteText(), "Covers Cloud · 1 month");
    EXPECT_TRUE(chip->wanted());
    EXPECT_EQ(chip->text(), "$5.00");

    // A failed refresh keeps the last balance.
    standin().script("GET", "/v1/billing/wallet", QJsonArray{refusal(403, "forbidden", "Not now")});
    // The load reports the refusal to its caller, yet the stored 500 cents stay, so sheet and chip
    // keep their text.
    EXPECT_THROW(run(state.wallet().loadWallet()), ApiException);
    drainEvents();
    EXPECT_EQ(sheet()->amountText(), "$5.00");
    EXPECT_EQ(sheet()->noteText(), "Covers Cloud · 1 month");
    EXPECT_TRUE(chip->wanted());
}
