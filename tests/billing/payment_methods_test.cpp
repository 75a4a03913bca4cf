#include "billing_fixture.h"

#include "billing/invoices_screen.h"
#include "billing/payment_methods_screen.h"
#include "billing/wallet_activity_list.h"
#include "shell/settings_host.h"
#include "support/scoped_time_zone.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "widgets/app_text_button.h"
#include "widgets/confirmation_sheet.h"
#include "widgets/settings_row.h"
#include "widgets/page_opening.h"
#include "widgets/pull_to_refresh.h"
#include "widgets/screen_header.h"
#include "widgets/styled_text.h"

#include <QAbstractScrollArea>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

using namespace test;

namespace {

// Builds a payment method in the service's JSON form. The brand is fixed to visa, which is why the
// removal toast for last4 3333 starts with VISA.
QJsonObject card(const char* id, const char* last4, bool isDefault) {
    return {{"id", id}, {"brand", "visa"}, {"last4", last4}, {"is_default", isDefault}};
}

QJsonObject answer(const QJsonObject& body) { return {{"body", body}}; }

// The shown text `text` under `root`, or null.
StyledText* textIn(const QWidget* root, const QString& text) {
    // The search goes through all depths, so text nested inside rows and sheets is found. The
    // match is exact, and `root` must not be null.
    for (StyledText* found : root->findChildren<StyledText*>())
        if (found->text() == text) return found;
    return nullptr;
}

// The name a screen reader would get for the widget. A null widget or one without an accessible
// interface gives an empty string, so a comparison fails instead of crashing.
QString spoken(QWidget* widget) {
    QAccessibleInterface* node = widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
    return node ? node->text(QAccessible::Name) : QString();
}

// Shared steps for the page tests. Several helpers use ASSERT macros, and a failed one returns
// only from the helper, so the calling test carries on unless it checks for itself.
class Cards : public BillingTest {
protected:
    // The next reads of `path` answer `body`.
    void answerWith(const char* method, const char* path, const QJsonObject& reply, int times = 4) {
        // The same reply is queued `times` times, so a page that reads the path more than once
        // still gets it. Pass 1 when just the next request should be affected.
        QJsonArray answers;
        for (int i = 0; i < times; ++i) answers.append(answer(reply));
        standin().script(method, path, answers);
    }
    // Like `answerWith`, but the refusal is queued without the body envelope because it already is
    // a complete answer.
    void refuse(const char* method, const char* path, const QJsonObject& refusal, int times = 4) {
        QJsonArray answers;
        for (int i = 0; i < times; ++i) answers.append(refusal);
        standin().script(method, path, answers);
    }
    int requestsOf(const QString& method, const QString& path) { return standin().sentCount(method, path); }

    // Null when no toast is current or when the current one is not a `ToastCard`, so tests assert
    // it before reading its icon or accent.
    ToastCard* toast() const { return qobject_cast<ToastCard*>(Toast::current()); }
    // Enters a new Mastercard in the open add-card sheet and saves it.
    void fillAndSaveCard() {
        // The sheet opens asynchronously after the add tile is tapped, so its fields can't be
        // touched until it exists.
        ASSERT_TRUE(waitUntil([&] { return addCard() != nullptr; }));
        drainEvents();
        // The number ends in 4444, which the test of added cards later looks for as `last4`.
        type(addCard()->numberField(), "5555555555554444");
        type(addCard()->expiryField(), "1230");
        type(addCard()->cvcField(), "123");
        click(addCard()->saveButton());
    }
    // Chooses the card at `index` and stops with the confirmation sheet open, leaving the answer
    // to the test. The index must not be that of the default card, which offers no remove button.
    void openRemoval(PaymentMethodsScreen* page, int index) {
        tap(page, index);
        ASSERT_TRUE(page->removeButton());
        page->removeButton()->activate();
        ASSERT_TRUE(waitUntil([&] { return shown<ConfirmationSheet>() != nullptr; }));
        drainEvents();
    }
    // The cards page over the shell, or in the shell's pane with `inPane`.
    PaymentMethodsScreen* openCards(bool inPane = false) {
        detach(pushScreen(inPane ? static_cast<QWidget*>(shell->pane()) : shell, new PaymentMethodsScreen), "test");
        PaymentMethodsScreen* page = nullptr;
        // EXPECT is used because ASSERT can't appear in a function that returns a value. If the
        // wait runs out, the result may be null or a page that is still loading, so callers check
        // it.
        EXPECT_TRUE(waitUntil([&] { return (page = shown<PaymentMethodsScreen>()) != nullptr && !page->loading(); }));
        drainEvents();
        return page;
    }
    // The cards page over A (default), B and C, each removable at the service.
    PaymentMethodsScreen* openThreeCards(bool inPane = false) {
        const QJsonArray three{card("pm_a", "1111", true), card("pm_b", "2222", false), card("pm_c", "3333", false)};
        // The list and both DELETE answers are scripted before the page opens, since opening it
        // triggers the read.
        standin().script("GET", "/v1/billing/payment-methods",
                         QJsonArray{QJsonObject{{"body", QJsonObject{{"payment_methods", three}}}}});
        for (const char* id : {"pm_b", "pm_c"})
            standin().script("DELETE", QStringLiteral("/v1/billing/payment-methods/") + id,
                             QJsonArray{QJsonObject{{"body", QJsonObject{}}}});
        // Clears cards held from an earlier load, so that the page shows the scripted three and
        // not the account's own list.
        state.wallet().setSavedCards({});
        PaymentMethodsScreen* page = openCards(inPane);
        // The lambda gives ASSERT_TRUE a void function to return from. A failure ends only the
        // lambda, and the page is still returned.
        [&] { ASSERT_TRUE(waitUntil([&] { return page->cards() && page->cards()->size() == 3; })); }();
        return page;
    }
    // Faces are the cards in list order followed by the add tile, so an index equal to the number
    // of cards taps the add tile.
    void tap(PaymentMethodsScreen* page, int index) {
        ASSERT_LT(index, page->cardRow()->faces().size());
        page->cardRow()->faces()[index]->activate();
        drainEvents();
    }
    // Removes the card that is already chosen, confirming the sheet and waiting until the page's
    // list is shorter. Call `tap` first, and script a DELETE answer that succeeds.
    void removeChosen(PaymentMethodsScreen* page) {
        ASSERT_TRUE(page->removeButton());
        page->removeButton()->activate();
        ASSERT_TRUE(waitUntil([&] { return shown<ConfirmationSheet>() != nullptr; }));
        drainEvents();
        shown<ConfirmationSheet>()->confirmButton()->activate();
        // The count is read after the confirm press, so the list must still hold the card here. It
        // is expected to shrink only while the wait below runs.
        const qsizetype before = page->cards()->size();
        ASSERT_TRUE(waitUntil([&] { return page->cards()->size() == before - 1; }));
        drainEvents();
    }
    // Index of the first face drawn as selected, or nothing. The add tile is not marked selected
    // even when it is the chosen position, so an empty result is normal there.
    std::optional<int> selectedFace(PaymentMethodsScreen* page) const {
        for (int i = 0; i < page->cardRow()->faces().size(); ++i)
            if (page->cardRow()->faces()[i]->selected()) return i;
        return std::nullopt;
    }
};

}  // namespace

// Checks the index rule on its own, without a window. A pick wins over the default, no pick falls
// back to the default card or else to 0, and the result is held between 0 and the number of cards.
TEST(ChosenCard, ThePickThenTheDefaultHeldToTheRow) {
    const auto list = [](std::initializer_list<bool> defaults) {
        QList<ApiPaymentMethod> cards;
        int n = 0;
        // Ids count up from pm_0, so each entry differs even when the default flags are equal.
        for (const bool isDefault : defaults)
            cards << ApiPaymentMethod(QJsonObject{{"id", QStringLiteral("pm_%1").arg(n++)}, {"is_default", isDefault}});
        return cards;
    };
    // The upper bound is the add tile: a pick of 5 with two cards gives 2, one past the last card.
    // A pick of -1 gives 0, and an empty list gives 0, where the add tile then stands.
    struct Case { std::optional<int> picked; QList<ApiPaymentMethod> cards; int chosen; };
    const Case cases[] = {{std::nullopt, list({}), 0},           {std::nullopt, list({false, true}), 1},
                          {std::nullopt, list({false, false}), 0}, {0, list({false, true}), 0},
                          {5, list({true, false}), 2},             {-1, list({true}), 0}};
    for (const Case& c : cases) {
        // -9 stands for no pick in the failure trace, keeping that case apart from the real pick
        // of -1.
        SCOPED_TRACE(c.picked.value_or(-9));
        EXPECT_EQ(PaymentMethodsScreen::chosenIndex(c.picked, c.cards), c.chosen);
    }
}

TEST_F(Cards, TheDefaultCardIsChargedAndTheOtherCanBeRemoved) {
    enter();
    PaymentMethodsScreen* page = openCards();
    ASSERT_TRUE(page);
    // Two cards from the account plus the add tile.
    ASSERT_EQ(page->cardRow()->faces().size(), 3);
    EXPECT_EQ(selectedFace(page), 0);
    EXPECT_EQ(page->usageText(), PaymentMethodsScreen::defaultUsage);
    // The default card has no remove button at all; it is not merely disabled. Choosing the other
    // card brings the button in.
    EXPECT_EQ(page->removeButton(), nullptr);
    tap(page, 1);
    EXPECT_EQ(selectedFace(page), 1);
    EXPECT_EQ(page->usageText(), PaymentMethodsScreen::otherUsage);
    ASSERT_TRUE(page->removeButton());
    EXPECT_EQ(page->removeButton()->label(), "Remove");
}

TEST_F(Cards, ReceiptsOfTheChosenCardOpenOnlyPlainTopUpsWithAReceipt) {
    enter();
    // The activity is loaded up front because the expected list below is computed from the state's
    // entries.
    run(state.wallet().loadWalletActivity());
    PaymentMethodsScreen* page = openCards();
    ASSERT_TRUE(page);
    // The expectation comes from the same filter function the program provides, so this test
    // checks how rows are shown and opened, not which entries belong to a card.
    const QList<WalletEntry> expected = topUpsFor(SavedCardSource{page->cards()->first()}, *state.wallet().walletEntries(), *page->cards());
    ASSERT_FALSE(expected.isEmpty());
    const QList<SettingsRow*> rows = page->receiptRows();
    ASSERT_EQ(rows.size(), expected.size());
    bool sawRefund = false;
    SettingsRow* openable = nullptr;
    for (int i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(expected[i].kind.toStdString());
        // Only an entry of kind topup with a non-empty invoice id may open. Rows and entries are
        // compared by index, so they must be in the same order.
        const bool opens = expected[i].kind == "topup" && expected[i].invoiceId && !expected[i].invoiceId->isEmpty();
        EXPECT_EQ(rows[i]->isInteractive(), opens);
        sawRefund |= expected[i].kind == "topup_refund";
        if (opens && !openable) openable = rows[i];
    }
    // Guards the test data: without a refund among the entries, the rule that refunds stay closed
    // would go untested.
    EXPECT_TRUE(sawRefund);
    ASSERT_TRUE(openable);
    const QString invoice = *expected[int(rows.indexOf(openable))].invoiceId;
    openable->press()->activate();
    InvoicesScreen* receipts = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (receipts = shown<InvoicesScreen>()) != nullptr; }));
    // Tapping the row must open the receipts limited to top-ups, with this entry's invoice already
    // picked out.
    EXPECT_EQ(receipts->options().kind, InvoiceKind::topup);
    EXPECT_FALSE(receipts->options().allKinds);
    EXPECT_EQ(receipts->options().openInvoiceId, invoice);
}

TEST_F(Cards, RemovingTheChosenCardKeepsItsPosition) {
    enter();
    PaymentMethodsScreen* page = openThreeCards();
    ASSERT_TRUE(page);
    // C chosen and removed: the add tile is chosen, nothing selected, nothing below.
    tap(page, 2);
    // The position stays at 2 while the list shrinks to two cards, and index 2 is then the add
    // tile.
    removeChosen(page);
    EXPECT_EQ(toastText(), "VISA ·· 3333 removed");
    EXPECT_EQ(selectedFace(page), std::nullopt);
    EXPECT_EQ(page->usageText(), "");
    EXPECT_TRUE(page->receiptRows().isEmpty());
    EXPECT_EQ(state.wallet().savedCards()->size(), 2);
    // B chosen and removed: the card after it takes its place.
    window.reset();
    // The second half needs a fresh window and page, because the first page has already lost C.
    // `openThreeCards` then scripts the full list and the DELETE answers again.
    shell = nullptr;
    open();
    page = openThreeCards();
    tap(page, 1);
    removeChosen(page);
    // Removing B from A, B, C leaves A, C, so position 1 now holds C. Both the page and the wallet
    // state must agree on that.
    EXPECT_EQ(selectedFace(page), 1);
    EXPECT_EQ(page->cards()->at(1).id(), "pm_c");
    ASSERT_EQ(state.wallet().savedCards()->size(), 2);
    EXPECT_EQ(state.wallet().savedCards()->at(1).id(), "pm_c");
}

TEST_F(Cards, ARefusedRemovalKeepsTheCard) {
    enter();
    // The refusal has to be in place before the confirm press sends the DELETE.
    standin().script("DELETE", "/v1/billing/payment-methods/pm_demo_mc",
                     QJsonArray{refusal(409, "card_in_use", "This card pays for a phone.")});
    PaymentMethodsScreen* page = openCards();
    tap(page, 1);
    page->removeButton()->activate();
    ASSERT_TRUE(waitUntil([&] { return shown<ConfirmationSheet>() != nullptr; }));
    drainEvents();
    shown<ConfirmationSheet>()->confirmButton()->activate();
    // The service's own message is shown to the user. Waiting for it also ensures the answer has
    // arrived before the cards are counted.
    ASSERT_TRUE(waitUntil([&] { return toastText() == "This card pays for a phone."; }));
    EXPECT_EQ(page->cards()->size(), 2);
}

TEST_F(Cards, AnAddedCardGoesFirstIsChosenAndIsListedOnce) {
    enter();
    struct Case { const char* name; bool known; };
    const Case cases[] = {{"a new card", false}, {"a card already listed", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.known)
            answerWith("POST", "/v1/billing/payment-methods",
                       {{"payment_method", QJsonObject{{"id", "pm_demo_mc"}, {"brand", "mastercard"}, {"last4", "4444"}}}}, 1);
        // The page starts from the service's list, as the state holds it.
        run(state.wallet().loadPaymentMethods());
        PaymentMethodsScreen* page = openCards();
        ASSERT_TRUE(page);
        const QList<ApiPaymentMethod> before = *page->cards();
        ASSERT_EQ(before.first().id(), "pm_demo_visa");
        // The index one past the last card is the add tile, which opens the add-card sheet.
        tap(page, int(before.size()));
        fillAndSaveCard();
        ASSERT_TRUE(waitUntil([&] { return page->cards()->first().id() != "pm_demo_visa"; }));
        drainEvents();
        // Starting from two cards, a new one makes three, while a known one leaves two.
        EXPECT_EQ(page->cards()->size(), before.size() + (c.known ? 0 : 1));
        EXPECT_EQ(page->cards()->first().last4(), "4444");
        if (c.known) EXPECT_EQ(page->cards()->first().id(), "pm_demo_mc");
        EXPECT_EQ(selectedFace(page), 0);
        ASSERT_TRUE(state.wallet().savedCards());
        EXPECT_EQ(state.wallet().savedCards()->size(), page->cards()->size());
        EXPECT_EQ(state.wallet().savedCards()->first().id(), page->cards()->first().id());
        // Being first and chosen does not make the added card the default, so the text for other
        // cards is expected.
        EXPECT_EQ(page->usageText(), PaymentMethodsScreen::otherUsage);
        // The page is closed before the next case, otherwise `shown` could find this one instead
        // of the page opened next.
        Navigator::of(page)->maybePop();
        ASSERT_TRUE(waitUntil([&] { return shown<PaymentMethodsScreen>() == nullptr; }));
    }
}

TEST_F(Cards, AnUnconfirmedAddressIsAskedToConfirmItBeforeAddingACard) {
    enter(QStringLiteral("unverified@orvane.example"));
    PaymentMethodsScreen* page = openCards();
    ASSERT_TRUE(page);
    PaymentCardFace* tile = page->cardRow()->faces().last();
    // Unlike the case where card payments are off, the tile keeps its normal look here and the
    // reason appears only when it is pressed.
    EXPECT_FALSE(tile->dimmed());
    tile->activate();
    drainEvents();
    EXPECT_EQ(toastText(), "Confirm your email to add a card.");
    ASSERT_TRUE(toast());
    // Icons are compared by address, so the toast must refer to the shared icon object itself.
    EXPECT_EQ(&toast()->icon(), &AppIcons::exclaim);
    EXPECT_EQ(addCard(), nullptr);
}

TEST_F(Cards, WithCardPaymentsOffTheAddTileIsDimmedAndOnlyExplains) {
    enter();
    standin().control("wallet", QJsonObject{{"account", "demo@orvane.example"}, {"card_payments_enabled", false}});
    // Reloads the wallet so that the state knows about the switch before the page is opened.
    run(state.wallet().loadWallet());
    PaymentMethodsScreen* page = openCards();
    ASSERT_TRUE(page);
    PaymentCardFace* tile = page->cardRow()->faces().last();
    EXPECT_TRUE(tile->dimmed());
    // Only the add tile is affected; the cards already saved keep their normal look.
    EXPECT_FALSE(page->cardRow()->faces().first()->dimmed());
    tile->activate();
    drainEvents();
    EXPECT_EQ(toastText(), "Card payments are not switched on for this account yet.");
    EXPECT_EQ(addCard(), nullptr);
}

TEST_F(Cards, WithoutCardsOnlyTheAddTileShows) {
    enter();
    standin().script("GET", "/v1/billing/payment-methods",
                     QJsonArray{QJsonObject{{"body", QJsonObject{{"payment_methods", QJsonArray{}}}}}});
    // Dropping the held cards matters as much as the empty answer, since the state could otherwise
    // still supply a list.
    state.wallet().setSavedCards({});
    PaymentMethodsScreen* page = openCards();
    ASSERT_TRUE(page);
    ASSERT_EQ(page->cardRow()->faces().size(), 1);
    EXPECT_EQ(selectedFace(page), std::nullopt);
    EXPECT_EQ(page->usageText(), "");
    EXPECT_EQ(page->removeButton(), nullptr);
    EXPECT_TRUE(page->receiptRows().isEmpty());
}

TEST_F(Cards, TheLineOfCardsScrollsSidewaysUnderTheWheelWithoutABar) {
    enter();
    window.reset();
    // A narrow window makes the cards wider than their strip. Without that overflow the scroll
    // range would be 0 and the wheel would have nothing to move.
    open(0, QSize(420, 800));
    PaymentMethodsScreen* page = openCards();
    ASSERT_TRUE(page);
    auto* strip = page->cardRow()->findChild<QScrollArea*>();
    ASSERT_TRUE(strip);
    // The bar is hidden but still holds the scroll range and position, so the test reads its
    // value.
    EXPECT_FALSE(strip->horizontalScrollBar()->isVisible());
    QScrollBar* bar = strip->horizontalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    const QPoint at = strip->viewport()->rect().center();
    // Sends a purely vertical wheel turn, with an angle delta and no pixel delta, as a plain mouse
    // wheel does. One notch is 120 units.
    const auto turn = [&](int dy) {
        QWheelEvent wheel(at, strip->viewport()->mapToGlobal(at), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(strip->viewport(), &wheel);
        drainEvents();
    };
    turn(-120);
    EXPECT_GT(bar->value(), 0);
    // Twenty notches back is far more than the one notch forward, so the strip must stop at its
    // start.
    turn(120 * 20);
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(Cards, RemovingAsksFirstAndCancellingKeepsTheCard) {
    enter();
    PaymentMethodsScreen* page = openCards();
    ASSERT_TRUE(page);
    // Held as a value of its own, so the label and id can be used after the page's list has been
    // through the dialog.
    const ApiPaymentMethod other = page->cards()->at(1);
    openRemoval(page, 1);
    ConfirmationSheet* sheet = shown<ConfirmationSheet>();
    EXPECT_TRUE(textIn(sheet, "Remove " + other.label() + "?"));
    EXPECT_TRUE(textIn(sheet, "Subscriptions on this card move to your default card. With no card left, renewals fail and "
                              "we'll email you before anything expires."));
    EXPECT_EQ(sheet->confirmButton()->label(), "Remove card");
    EXPECT_EQ(sheet->buttonColor(), AppColors::error());
    EXPECT_EQ(spoken(sheet->cancelLine()), "Cancel");
    sheet->cancelLine()->activate();
    ASSERT_TRUE(waitUntil([&] { return shown<ConfirmationSheet>() == nullptr; }));
    drainEvents();
    // Cancelling must not only keep the card on the page but also send no request.
    EXPECT_EQ(requestsOf("DELETE", "/v1/billing/payment-methods/" + other.id()), 0);
    EXPECT_EQ(page->cards()->size(), 2);
}

// The counterpart of the next test: a page that is merely hidden still carries out the removal,
// while a closed one does not.
TEST_F(Cards, ARemovalConfirmedWhileAnotherPageCoversTheCardsStillGoesThrough) {
    enter();
    PaymentMethodsScreen* page = openThreeCards(true);
    ASSERT_TRUE(page);
    openRemoval(page, 1);
    // A QPointer becomes null if the sheet is destroyed, so the check after the push can tell
    // whether the sheet survived.
    QPointer<ConfirmationSheet> sheet = shown<ConfirmationSheet>();
    // A page pushed over it in the pane hides it while the question is open; it is not closed.
    shell->pane()->push(new QWidget);
    drainEvents();
    ASSERT_FALSE(page->isVisible());
    ASSERT_TRUE(sheet && sheet->isVisible());
    sheet->confirmButton()->activate();
    ASSERT_TRUE(waitUntil([&] { return page->cards()->size() == 2; }));
    // Exactly one DELETE is expected, and the wallet state must shrink along with the hidden page.
    EXPECT_EQ(requestsOf("DELETE", "/v1/billing/payment-methods/pm_b"), 1);
    ASSERT_TRUE(state.wallet().savedCards());
    EXPECT_EQ(state.wallet().savedCards()->size(), 2);
}

TEST_F(Cards, ARemovalConfirmedAfterThePageClosedIsNotSent) {
    enter();
    PaymentMethodsScreen* page = openThreeCards(true);
    ASSERT_TRUE(page);
    openRemoval(page, 1);
    QPointer<ConfirmationSheet> sheet = shown<ConfirmationSheet>();
    // Popping closes the page while the sheet stays open. `page` must not be used from here on, so
    // the rest looks only at the sheet and the sent requests.
    ASSERT_TRUE(shell->pane()->pop());
    ASSERT_TRUE(sheet && sheet->isVisible());
    sheet->confirmButton()->activate();
    ASSERT_TRUE(waitUntil([&] { return shown<ConfirmationSheet>() == nullptr; }));
    // Pending events are run before counting, so a DELETE sent late would still be seen.
    drainEvents();
    EXPECT_EQ(requestsOf("DELETE", "/v1/billing/payment-methods/pm_b"), 0);
}

TEST_F(Cards, AFailedFirstLoadLeavesTheAddTileAlone) {
    enter();
    // The state must hold no list yet, otherwise the failure would not be that of a first load.
    ASSERT_FALSE(state.wallet().savedCards());
    refuse("GET", "/v1/billing/payment-methods", refusal(403, "forbidden", "Not now"));
    PaymentMethodsScreen* page = openCards();
    ASSERT_TRUE(page);
    // After the failure the page holds an empty list, not a missing one. That ends the spinner and
    // lets the add tile show, and no toast appears.
    ASSERT_TRUE(page->cards());
    EXPECT_TRUE(page->cards()->isEmpty());
    EXPECT_FALSE(page->showsSpinner());
    EXPECT_EQ(page->cardRow()->faces().size(), 1);
    EXPECT_EQ(toastText(), "");
}

TEST_F(Cards, AFailedPullWarnsAndKeepsTheCards) {
    enter();
    PaymentMethodsScreen* page = openCards();
    ASSERT_TRUE(page);
    const qsizetype cards = page->cards()->size();
    // Scripted after the page has loaded, so the single refusal meets the pull and not the first
    // read.
    refuse("GET", "/v1/billing/payment-methods", refusal(403, "forbidden", "Cards are resting."), 1);
    auto* pull = page->findChild<PullToRefresh*>();
    ASSERT_TRUE(pull);
    auto* area = qobject_cast<QAbstractScrollArea*>(pull->parent());
    ASSERT_TRUE(area);
    const QPoint at(area->viewport()->width() / 2, 40);
    // Scrolls upwards at the top of the list by twice the pull threshold in pixels, enough to
    // trigger a refresh.
    QWheelEvent wheel(at, area->viewport()->mapToGlobal(at), QPoint(0, 2 * int(PullToRefresh::threshold)), QPoint(0, 240),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(area->viewport(), &wheel);
    // This wait would also pass if no refresh had started; the toast check below is what proves
    // that one ran and failed.
    ASSERT_TRUE(waitUntil([&] { return !pull->refreshing(); }));
    drainEvents();
    EXPECT_EQ(toastText(), "Cards are resting.");
    ASSERT_TRUE(toast());
    EXPECT_EQ(toast()->accent().resolve(), AppColors::warning());
    EXPECT_EQ(&toast()->icon(), &AppIcons::exclaim);
    EXPECT_EQ(page->cards()->size(), cards);
}

// Shows the page both ways: pushed as a page of its own it has a back chip, and inside a
// `SettingsHost` it has none.
TEST_F(Cards, InsideTheSettingsDialogThePageHasNoBackControl) {
    enter();
    PaymentMethodsScreen* pushedPage = openCards();
    ASSERT_TRUE(pushedPage);
    ASSERT_TRUE(pushedPage->findChild<ScreenHeader*>());
    EXPECT_TRUE(pushedPage->findChild<ScreenHeader*>()->backChip());
    Navigator::of(pushedPage)->maybePop();
    ASSERT_TRUE(waitUntil([&] { return shown<PaymentMethodsScreen>() == nullptr; }));

    auto* host = new SettingsHost;
    auto* column = new QVBoxLayout(host);
    auto* page = new PaymentMethodsScreen;
    // Adding the page to the host's layout makes it a child of the host before it is shown.
    column->addWidget(page);
    root->push(host);
    ASSERT_TRUE(waitUntil([&] { return page->isVisible() && !page->loading(); }));
    drainEvents();
    ASSERT_TRUE(page->findChild<ScreenHeader*>());
    EXPECT_EQ(page->findChild<ScreenHeader*>()->backChip(), nullptr);
    EXPECT_TRUE(textIn(page, PaymentMethodsScreen::title));
}

TEST_F(Cards, ReceiptRowsKeepTheirDateAsReceivedAndOpenOnlyWithAReceipt) {
    // POSIX zone strings count westward, so JST-9 is nine hours ahead of UTC.
    ScopedTimeZone zone("JST-9");
    enter();
    // Builds a top-up paid with the account's default card, which is chosen when the page opens. A
    // null `invoice` leaves the key out altogether.
    const auto topUp = [](const char* id, qint64 cents, const char* at, const char* invoice) {
        QJsonObject entry{{"id", id}, {"kind", "topup"}, {"amount_cents", cents}, {"provider", "stripe"},
                          {"payment_method_id", "pm_demo_visa"}, {"created_at", at}};
        if (invoice) entry.insert("invoice_id", invoice);
        return entry;
    };
    answerWith("GET", "/v1/billing/wallet/activity",
               {{"entries", QJsonArray{topUp("wa_late", 999, "2026-03-05T23:30:00Z", "inv_late"),
                                       topUp("wa_bare", 500, "2026-03-04T10:00:00Z", nullptr)}}});
    PaymentMethodsScreen* page = openCards();
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return page->receiptRows().size() == 2; }));
    const QList<SettingsRow*> rows = page->receiptRows();
    // A top-up without a receipt cannot be opened.
    EXPECT_TRUE(rows[0]->isInteractive());
    EXPECT_FALSE(rows[1]->isInteractive());
    // 23:30 UTC keeps its UTC date in Tokyo; the row speaks as one.
    EXPECT_EQ(spoken(rows[0]->press()), "Money added Mar 5 +$9.99");
    ASSERT_TRUE(waitUntil([&] { return named("Money added Mar 5 +$9.99") != nullptr; }));
    click(named("Money added Mar 5 +$9.99"));
    InvoicesScreen* receipts = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (receipts = shown<InvoicesScreen>()) != nullptr; }));
    EXPECT_EQ(receipts->options().openInvoiceId, "inv_late");
}

TEST_F(Cards, AZeroCentTopUpReadsMinusZero) {
    enter();
    // Without an activity route the activity comes from the invoices, zero amounts included.
    refuse("GET", "/v1/billing/wallet/activity", refusal(404, "unknown", "No route"));
    answerWith("GET", "/v1/billing/invoices",
               {{"invoices", QJsonArray{QJsonObject{{"id", "inv_zero"}, {"kind", "topup"}, {"status", "paid"}, {"amount_cents", 0},
                                                    {"provider", "stripe"}, {"at", "2026-03-05T12:00:00Z"}}}}});
    // The invoice names no payment method, yet its row is expected under this account's only card.
    answerWith("GET", "/v1/billing/payment-methods", {{"payment_methods", QJsonArray{card("pm_only", "1111", true)}}});
    PaymentMethodsScreen* page = openCards();
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return page->receiptRows().size() == 1; }));
    // The sign is the typographic minus, not a hyphen, and zero does not get the plus of a
    // positive top-up. The amount also keeps the ordinary text colour.
    StyledText* amount = textIn(page->receiptRows().first(), QStringLiteral("−$0.00"));
    ASSERT_TRUE(amount);
    EXPECT_EQ(amount->textStyle().color, AppColors::textPrimary());
    EXPECT_TRUE(amount->textStyle().tabular);
}
