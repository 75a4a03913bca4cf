#include "billing_fixture.h"

#include "support/log_capture.h"
#include "widgets/help_link.h"
#include "util/fmt.h"
#include "widgets/styled_text.h"

using namespace test;

namespace {

// Starts each test in an account with $5.00 in its wallet, two saved cards and card payments on.
class TopUp : public BillingTest {
protected:
    void SetUp() override {
        BillingTest::SetUp();
        enter();
    }
};

}  // namespace

TEST(TopUpAmount, TheFirstChipThatCoversTheShortfall) {
    struct Case { std::optional<qint64> shortfall; qint64 chosen; };
    // No shortfall, zero and a negative one give the default of 999. Otherwise the smallest amount
    // that covers it wins: 499 still fits 499, but 500 needs 999. At 10000 no amount is enough, so
    // the largest, 9999, is taken.
    const Case cases[] = {{std::nullopt, 999}, {0, 999}, {-5, 999}, {1, 499}, {499, 499}, {500, 999},
                          {1100, 1999}, {2500, 4999}, {9999, 9999}, {10000, 9999}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shortfall.value_or(-1));
        EXPECT_EQ(TopUpSheet::amountFor(c.shortfall), c.chosen);
    }
}

TEST(TopUpRefusal, AConfirmationTheBankWantsIsExplainedWithItsReference) {
    const QString needed = QStringLiteral("Your bank wouldn't approve this card without an extra confirmation step, which isn't "
                                          "supported yet. Nothing was taken. Try a different card.");
    // For this code the server's own message "x" is replaced by the longer explanation, and the
    // reference is added from the details.
    EXPECT_EQ(topUpRefusal(ApiException("payment_action_required", "x", false, 402, QJsonObject{{"provider_ref", "pi_9"}})),
              needed + " Reference: pi_9");
    // An empty reference adds nothing, so the text does not end in a bare "Reference:".
    EXPECT_EQ(topUpRefusal(ApiException("payment_action_required", "x", false, 402, QJsonObject{{"provider_ref", ""}})), needed);
    EXPECT_EQ(topUpRefusal(ApiException::network()), "Could not reach Orvane Cloud. Check your connection.");
    // Other codes pass the server's message through unchanged.
    EXPECT_EQ(topUpRefusal(ApiException("card_declined", "Declined by the bank.", false, 402)), "Declined by the bank.");
}

TEST_F(TopUp, OpensWithTheDefaultCardAndTheChosenAmount) {
    openTopUp();
    EXPECT_EQ(topUp()->chosenCents(), 999);
    EXPECT_TRUE(chip("$9.99")->isSelected());
    EXPECT_EQ(topUp()->payButton()->label(), "Add $9.99");
    EXPECT_TRUE(topUp()->payButton()->isEnabled());
    // Two saved cards and the tile for adding one.
    ASSERT_EQ(topUp()->sources()->faces().size(), 3);
    EXPECT_TRUE(face("VISA ·· 4242")->selected());
    EXPECT_EQ(face("VISA ·· 4242")->printedNumber(), "••••  4242");
    EXPECT_FALSE(face("MASTERCARD ·· 4444")->selected());
    EXPECT_TRUE(face("Add a card"));
    EXPECT_EQ(topUp()->footnoteText(), "Charged to VISA ·· 4242");
    EXPECT_TRUE(topUp()->shortfallText().isEmpty());
    EXPECT_TRUE(topUp()->sources()->noteAt(0).isEmpty());
    const auto* help = topUp()->findChild<HelpLink*>();
    ASSERT_TRUE(help);
    EXPECT_EQ(help->label(), "How paying works");
    EXPECT_EQ(help->url(), Site::webBase() + "/kb/how-paying-works");
}

TEST_F(TopUp, AShortfallPresetsTheAmountAndSaysWhetherItCovers) {
    // $19.99 is below the $25.00 that is missing, so the next amount, $49.99, is preset.
    openTopUp(2500);
    EXPECT_EQ(topUp()->chosenCents(), 4999);
    EXPECT_EQ(topUp()->shortfallText(), "Short by $25.00. The amount chosen covers it.");
    // Picking a smaller amount by hand is allowed; the line then changes to say that it falls
    // short.
    click(chip("$4.99"));
    EXPECT_EQ(topUp()->shortfallText(), "Short by $25.00, which is more than one top-up.");
    closeTop();
    // One cent above the largest amount: $99.99 is still preset, but the line must not claim that
    // it covers $100.00.
    openTopUp(10000);
    EXPECT_EQ(topUp()->chosenCents(), 9999);
    EXPECT_EQ(topUp()->shortfallText(), "Short by $100.00, which is more than one top-up.");
}

TEST_F(TopUp, ATopUpWithTheDefaultCardNamesNoCardAndRaisesTheBalance) {
    openTopUp();
    click(chip("$19.99"));
    pay();
    EXPECT_FALSE(topUp());
    EXPECT_EQ(toastText(), "$19.99 added to your balance");
    EXPECT_EQ(state.wallet().walletCents(), 500 + 1999);
    ASSERT_EQ(topUps().size(), 1);
    // The body holds the amount alone. The default card is not named, which leaves the choice of
    // it to the server.
    EXPECT_EQ(topUps().first().second, (QJsonObject{{"amount_cents", 1999}}));
}

TEST_F(TopUp, ALostAnswerIsRepeatedWithTheSameKeyAndChargedOnce) {
    openTopUp();
    // Qt sends a request once more by itself when a reused connection closes unanswered.
    standin().control("drop_after", QJsonObject{{"path", "/v1/billing/wallet/topup"}, {"times", 2}});
    pay();
    ASSERT_TRUE(topUp());
    EXPECT_EQ(topUp()->errorText(), "Could not reach Orvane Cloud. Check your connection.");
    EXPECT_EQ(topUp()->payButton()->label(), "Add $9.99");
    pay();
    EXPECT_FALSE(topUp());
    const auto sent = topUps();
    // At least two and not an exact number, because whether Qt repeats a request by itself depends
    // on the connection.
    ASSERT_GE(sent.size(), 2);
    for (const auto& request : sent) EXPECT_EQ(request.first, sent.first().first);
    // Several requests arrived, but their shared key makes them one charge, and the balance rises
    // once.
    EXPECT_EQ(charges().size(), 1);
    EXPECT_EQ(state.wallet().walletCents(), 500 + 999);
}

TEST_F(TopUp, AmountAndCardStayFixedWhileAChargeRuns) {
    openTopUp();
    // The lost answer is held until the stand-in's clock moves, so the charge runs for the clicks.
    standin().control("drop_after", QJsonObject{{"path", "/v1/billing/wallet/topup"}, {"times", 2}, {"hold_ms", 1000}});
    // Clicked directly, so that the test can act while the charge is still running.
    click(topUp()->payButton());
    ASSERT_TRUE(topUp()->busy());
    // Away and back while the answer is lost: without the freeze this would be a new attempt.
    click(chip("$4.99"));
    click(face("MASTERCARD ·· 4444"));
    click(chip("$9.99"));
    click(face("VISA ·· 4242"));
    EXPECT_EQ(topUp()->chosenCents(), 999);
    EXPECT_EQ(topUp()->footnoteText(), "Charged to VISA ·· 4242");
    ASSERT_TRUE(topUp()->busy());
    // The clock moves on every poll and not just once, because a request repeated by Qt can be
    // held for another second.
    ASSERT_TRUE(waitUntil([&] {
        standin().advance(std::chrono::seconds(1));
        return !topUp()->busy();
    }));
    EXPECT_EQ(topUp()->errorText(), "Could not reach Orvane Cloud. Check your connection.");
    pay();
    EXPECT_FALSE(topUp());
    // The second payment must reuse the first one's key. Had the clicks above counted as changes,
    // the keys would differ and the card could be charged twice.
    const auto sent = topUps();
    ASSERT_GE(sent.size(), 2);
    for (const auto& request : sent) EXPECT_EQ(request.first, sent.first().first);
    EXPECT_EQ(charges().size(), 1);
    EXPECT_EQ(state.wallet().walletCents(), 500 + 999);
}

TEST_F(TopUp, AFinalRefusalStartsANewAttemptAndAChargeStillRunningDoesNot) {
    openTopUp();
    // Three refusals are queued, and the fourth payment gets the normal answer. Two of them share
    // status 409, so the code has to tell them apart: a charge in flight keeps the key, a conflict
    // drops it.
    standin().script("POST", "/v1/billing/wallet/topup",
                     QJsonArray{refusal(409, "idempotency_in_flight", "That top-up is still being processed."),
                                refusal(402, "card_declined", "Declined by the bank."),
                                refusal(409, "idempotency_conflict", "Used for another request.")});
    pay();
    EXPECT_EQ(topUp()->errorText(), "That top-up is still being processed.");
    pay();
    EXPECT_EQ(topUp()->errorText(), "Declined by the bank.");
    // This payment meets the conflict, and the next one goes through under a fresh key.
    pay();
    pay();
    EXPECT_FALSE(topUp());
    const auto sent = topUps();
    ASSERT_EQ(sent.size(), 4);
    EXPECT_EQ(sent[0].first, sent[1].first);   // still in flight: the same attempt
    EXPECT_NE(sent[1].first, sent[2].first);   // 402: a new one
    EXPECT_NE(sent[2].first, sent[3].first);   // 409: a new one
}

TEST_F(TopUp, AnotherAmountOrCardIsANewAttemptTheSameOnesAreNot) {
    openTopUp();
    // A 503 does not settle the attempt, so its key survives. That leaves a change of amount or
    // card as the one reason for a new key here.
    standin().script("POST", "/v1/billing/wallet/topup",
                     QJsonArray{refusal(503, "unavailable", "Try again."), refusal(503, "unavailable", "Try again."),
                                refusal(503, "unavailable", "Try again."), refusal(503, "unavailable", "Try again.")});
    pay();
    click(chip("$9.99"));                   // the chosen one: nothing changes
    click(face("VISA ·· 4242"));            // the paying card
    pay();
    click(chip("$4.99"));
    pay();
    click(face("MASTERCARD ·· 4444"));
    EXPECT_EQ(topUp()->footnoteText(), "Charged to MASTERCARD ·· 4444");
    pay();
    const auto sent = topUps();
    ASSERT_EQ(sent.size(), 4);
    EXPECT_EQ(sent[0].first, sent[1].first);
    EXPECT_NE(sent[1].first, sent[2].first);
    EXPECT_NE(sent[2].first, sent[3].first);
    // A card other than the default is named in the body, next to the amount last chosen.
    EXPECT_EQ(sent[3].second, (QJsonObject{{"amount_cents", 499}, {"payment_method_id", "pm_demo_mc"}}));
}

TEST_F(TopUp, ACardWhoseBankWantsAConfirmationIsRefusedWithItsReference) {
    openTopUp();
    click(face("MASTERCARD ·· 4444"));
    pay();
    ASSERT_TRUE(topUp());
    // The reference differs from run to run, so the fixed start and the reference's prefix are
    // checked separately.
    EXPECT_TRUE(topUp()->errorText().startsWith("Your bank wouldn't approve this card without an extra confirmation step"));
    EXPECT_TRUE(topUp()->errorText().contains(" Reference: pi_standin_"));
    // Refused for want of a confirmation means that no money has moved.
    EXPECT_TRUE(charges().isEmpty());
}

TEST_F(TopUp, WithoutAProviderKeyCardsAreDimmedYetStillPay) {
    // Cleared before the sheet opens, so its faces are built without the key.
    CardTokenizer::setPublishableKey(std::nullopt);
    openTopUp();
    PaymentCardRow* row = topUp()->sources();
    EXPECT_EQ(row->noteAt(0), "Not set up on our side yet. Try again later.");
    // Index 2 is the tile for adding a card, after the two saved ones.
    EXPECT_TRUE(row->noteAt(2).isEmpty());   // the same text is not said twice
    for (PaymentCardFace* face : row->faces()) EXPECT_TRUE(face->dimmed());
    EXPECT_DOUBLE_EQ(face("VISA ·· 4242")->targetOpacity(), PaymentCardFace::dimmedOpacity);
    EXPECT_TRUE(topUp()->footnoteText().isEmpty());
    // The tile still reacts to a click, but with a reason in a toast instead of the form.
    click(face("Add a card"));
    EXPECT_EQ(toastText(), "Card payments are not configured on the server yet.");
    EXPECT_FALSE(addCard());
    pay();
    EXPECT_FALSE(topUp());
    // The missing key stops new cards from being entered; a card already saved is charged as
    // usual.
    EXPECT_EQ(charges().size(), 1);
}

TEST_F(TopUp, WithCardPaymentsOffTheAddTileTellsWhyAndNothingPays) {
    standin().control("wallet", QJsonObject{{"account", "demo@orvane.example"}, {"card_payments_enabled", false}});
    // The switch was changed on the server, so the wallet is read again before the sheet opens and
    // relies on it.
    run(state.wallet().loadWallet());
    openTopUp();
    EXPECT_EQ(topUp()->sources()->noteAt(0), "Off for this account. Support can switch it on.");
    EXPECT_TRUE(face("Add a card")->dimmed());
    EXPECT_FALSE(topUp()->payButton()->isEnabled());
    click(face("Add a card"));
    EXPECT_EQ(toastText(), "Card payments are not switched on for this account yet.");
}

TEST_F(TopUp, AShortfallRefusalOpensTheSheetSizedToWhatIsMissing) {
    run(state.wallet().loadWallet());   // $5.00
    // An undefined `shortCents` sends no details; one that is not a number reads as absent.
    struct Case { QJsonValue shortCents; qint64 price; std::optional<qint64> shortfall; qint64 chosen; };
    // With $5.00 in the wallet: 1500 without details gives 1500 - 500 = 1000, so 1999 is chosen. A
    // stated 300 is used as it is and gives 499. A price of 400 is covered already, so there is no
    // shortfall and the default stays. The text "99" is ignored, giving 1000 again.
    const Case cases[] = {{QJsonValue::Undefined, 1500, 1000, 1999},
                          {300, 1500, 300, 499},
                          {QJsonValue::Undefined, 400, std::nullopt, 999},
                          {QStringLiteral("99"), 1500, 1000, 1999}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.price);
        const ApiException refused("insufficient_balance", "Too low.", false, 402,
                                   c.shortCents.isUndefined() ? std::nullopt
                                                              : std::optional(QJsonObject{{"short_cents", c.shortCents}}));
        // Detached so that the sheet can be examined while it is open.
        detach(showTopUpForShortfall(shell, c.price, refused), "test");
        ASSERT_TRUE(waitUntil([&] { return topUp() != nullptr; }));
        EXPECT_EQ(topUp()->shortfallCents(), c.shortfall);
        EXPECT_EQ(topUp()->chosenCents(), c.chosen);
        // The sheet must be gone before the next case, or topUp() would find the old one.
        closeTop();
    }
    // A balance below zero counts as none.
    standin().control("wallet", QJsonObject{{"account", "demo@orvane.example"}, {"balance_cents", -300}});
    run(state.wallet().loadWallet());
    detach(showTopUpForShortfall(shell, 1500, ApiException("insufficient_balance", "Too low.", false, 402)), "test");
    ASSERT_TRUE(waitUntil([&] { return topUp() != nullptr; }));
    // The shortfall is the full price, 1500, and not 1800. Both would choose 1999, so this line is
    // the one that tells them apart.
    EXPECT_EQ(topUp()->shortfallCents(), 1500);
    EXPECT_EQ(topUp()->chosenCents(), 1999);
}

TEST_F(TopUp, WithCardPaymentsOffAShortfallIsAToastAndNoSheet) {
    standin().control("wallet", QJsonObject{{"account", "demo@orvane.example"}, {"card_payments_enabled", false}});
    run(state.wallet().loadWallet());
    const ApiException refused("insufficient_balance", "Your balance is too low.", false, 402);
    // Run to its end and not detached, because without a sheet there is nothing left for the user
    // to answer.
    run(showTopUpForShortfall(shell, 1500, refused));
    EXPECT_EQ(toastText(), "Your balance is too low.");
    // The caller's own text takes the place of the server's message.
    run(showTopUpForShortfall(shell, 1500, refused, QStringLiteral("Add money on the web site.")));
    EXPECT_EQ(toastText(), "Add money on the web site.");
    EXPECT_FALSE(topUp());
}

TEST_F(TopUp, NoWalletOpensNothing) {
    standin().script("GET", "/v1/billing/wallet", QJsonArray{refusal(404, "unknown", "No such route.")});
    run(state.wallet().loadWallet());
    // A 404 on the wallet route is read as "this account has no wallet", which is what keeps the
    // sheet from opening below.
    ASSERT_FALSE(state.wallet().walletAvailable());
    run(showTopUpSheet(shell));
    EXPECT_FALSE(topUp());
}

TEST_F(TopUp, ANewCardIsAddedOnTheSpotAndPaysAtOnce) {
    openTopUp();
    click(face("Add a card"));
    ASSERT_TRUE(waitUntil([&] { return addCard() != nullptr; }));
    type(addCard()->numberField(), "5105105105105100");
    type(addCard()->expiryField(), "0830");
    type(addCard()->cvcField(), "321");
    click(addCard()->saveButton());
    ASSERT_TRUE(waitUntil([&] { return addCard() == nullptr; }));
    EXPECT_EQ(toastText(), "MASTERCARD ·· 5100 added");
    // The sheet picks up the new card after the form has closed, so the fourth face is waited for.
    // It comes first and is already selected, ready to pay.
    ASSERT_TRUE(waitUntil([&] { return topUp()->sources()->faces().size() == 4; }));
    EXPECT_EQ(topUp()->sources()->faces().first()->semanticLabel(), "MASTERCARD ·· 5100");
    EXPECT_TRUE(topUp()->sources()->faces().first()->selected());
    pay();
    EXPECT_FALSE(topUp());
    ASSERT_EQ(charges().size(), 1);
    // The new card's id is not known to the test, so the charge is compared with what was sent.
    EXPECT_EQ(charges().first()["payment_method_id"], topUps().first().second["payment_method_id"]);
}

TEST_F(TopUp, TheWalletPageOffersAddMoney) {
    shell->select(ShellTab::wallet);
    drainEvents();
    auto* button = qobject_cast<PrimaryButton*>(named("Add money"));
    ASSERT_TRUE(button);
    click(button);
    ASSERT_TRUE(waitUntil([&] { return topUp() != nullptr; }));
}

TEST_F(TopUp, TheWalletPageOffersNoAddMoneyWithoutAWallet) {
    standin().script("GET", "/v1/billing/wallet", QJsonArray{refusal(404, "unknown", "No such route.")});
    run(state.wallet().loadWallet());
    shell->select(ShellTab::wallet);
    drainEvents();
    // The page says there is no wallet instead of offering to add money to one.
    EXPECT_EQ(named("Add money"), nullptr);
    // Visibility is checked too, as a matching text that is hidden would not tell the user
    // anything.
    EXPECT_TRUE(waitUntil([&] {
        for (StyledText* text : shell->findChildren<StyledText*>())
            if (text->isVisible() && text->text() == QStringLiteral("The wallet is not available on this account yet.")) return true;
        return false;
    }));
}

// Leaves out the entering step, so each test can enter with an address that is not yet confirmed.
class TopUpUnverified : public BillingTest {};

TEST_F(TopUpUnverified, TheButtonAndTheAddTileWaitForTheEmail) {
    enter(QStringLiteral("unverified@orvane.example"));
    openTopUp();
    EXPECT_FALSE(topUp()->payButton()->isEnabled());
    // This account has no saved cards, so the tile for adding one is the single face and sits at
    // index 0.
    ASSERT_EQ(topUp()->sources()->faces().size(), 1);
    EXPECT_EQ(topUp()->sources()->noteAt(0), "Confirm your email to add a card.");
    EXPECT_TRUE(topUp()->sources()->faces().first()->dimmed());
    EXPECT_EQ(topUp()->footnoteText(), "Add a card to pay with it");
    // A dimmed tile still answers a click: it repeats the reason as a toast, opens no form and
    // leaves the banner in view.
    click(topUp()->sources()->faces().first());
    EXPECT_EQ(toastText(), "Confirm your email to add a card.");
    EXPECT_FALSE(addCard());
    EXPECT_TRUE(shown<VerifyEmailBanner>());
}

TEST_F(TopUpUnverified, TheWalletPageWaitsForTheEmailToo) {
    enter(QStringLiteral("unverified@orvane.example"));
    shell->select(ShellTab::wallet);
    drainEvents();
    auto* button = qobject_cast<PrimaryButton*>(named("Add money"));
    ASSERT_TRUE(button);
    EXPECT_FALSE(button->isEnabled());
}

TEST_F(TopUp, TheFacesAreNamedAndAnsweredFromTheKeyboard) {
    openTopUp();
    auto* mastercard = qobject_cast<PaymentCardFace*>(named("MASTERCARD ·· 4444"));
    ASSERT_TRUE(mastercard);
    mastercard->setFocus();
    // Space on a focused face must do what a click does, including the change of the paying card.
    key(Qt::Key_Space);
    EXPECT_TRUE(mastercard->selected());
    EXPECT_EQ(topUp()->footnoteText(), "Charged to MASTERCARD ·· 4444");
}

TEST_F(TopUp, AFailureThatIsNoRefusalEndsTheAttemptWithAPlainLine) {
    openTopUp();
    // Capturing starts before the payment, so the logged failure is not missed.
    test::LogCapture log;
    state.dispose();   // the state takes no more work: the top-up fails before anything is sent
    click(topUp()->payButton());
    ASSERT_TRUE(waitUntil([&] { return !topUp()->busy(); }));
    // Unlike a lost connection, an unexpected failure gets a general line that sends the user to
    // the balance first. The button returns to its normal label.
    EXPECT_EQ(topUp()->errorText(), "Something went wrong. Check your balance before trying again.");
    EXPECT_EQ(topUp()->payButton()->label(), "Add $9.99");
    EXPECT_TRUE(log.contains("wallet[top-up]: failed"));
    EXPECT_TRUE(topUps().isEmpty());
}
