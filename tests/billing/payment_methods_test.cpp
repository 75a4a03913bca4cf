#include "billing_fixture.h"

#include "billing/invoices_screen.h"
#include "billing/payment_methods_screen.h"
#include "billing/wallet_activity_list.h"
#include "widgets/app_text_button.h"
#include "widgets/confirmation_sheet.h"
#include "widgets/settings_row.h"
#include "widgets/page_opening.h"
#include "widgets/styled_text.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

using namespace test;

namespace {

QJsonObject card(const char* id, const char* last4, bool isDefault) {
    return {{"id", id}, {"brand", "visa"}, {"last4", last4}, {"is_default", isDefault}};
}

class Cards : public BillingTest {
protected:
    PaymentMethodsScreen* openCards() {
        detach(pushScreen(shell, new PaymentMethodsScreen), "test");
        PaymentMethodsScreen* page = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (page = shown<PaymentMethodsScreen>()) != nullptr && !page->loading(); }));
        drainEvents();
        return page;
    }
    // The cards page over A (default), B and C, each removable at the service.
    PaymentMethodsScreen* openThreeCards() {
        const QJsonArray three{card("pm_a", "1111", true), card("pm_b", "2222", false), card("pm_c", "3333", false)};
        standin().script("GET", "/v1/billing/payment-methods",
                         QJsonArray{QJsonObject{{"body", QJsonObject{{"payment_methods", three}}}}});
        for (const char* id : {"pm_b", "pm_c"})
            standin().script("DELETE", QStringLiteral("/v1/billing/payment-methods/") + id,
                             QJsonArray{QJsonObject{{"body", QJsonObject{}}}});
        state.wallet().setSavedCards({});
        PaymentMethodsScreen* page = openCards();
        [&] { ASSERT_TRUE(waitUntil([&] { return page->cards() && page->cards()->size() == 3; })); }();
        return page;
    }
    void tap(PaymentMethodsScreen* page, int index) {
        ASSERT_LT(index, page->cardRow()->faces().size());
        page->cardRow()->faces()[index]->activate();
        drainEvents();
    }
    void removeChosen(PaymentMethodsScreen* page) {
        ASSERT_TRUE(page->removeButton());
        page->removeButton()->activate();
        ASSERT_TRUE(waitUntil([&] { return shown<ConfirmationSheet>() != nullptr; }));
        drainEvents();
        shown<ConfirmationSheet>()->confirmButton()->activate();
        const qsizetype before = page->cards()->size();
        ASSERT_TRUE(waitUntil([&] { return page->cards()->size() == before - 1; }));
        drainEvents();
    }
    std::optional<int> selectedFace(PaymentMethodsScreen* page) const {
        for (int i = 0; i < page->cardRow()->faces().size(); ++i)
            if (page->cardRow()->faces()[i]->selected()) return i;
        return std::nullopt;
    }
};

}  // namespace

TEST(ChosenCard, ThePickThenTheDefaultHeldToTheRow) {
    const auto list = [](std::initializer_list<bool> defaults) {
        QList<ApiPaymentMethod> cards;
        int n = 0;
        for (const bool isDefault : defaults)
            cards << ApiPaymentMethod(QJsonObject{{"id", QStringLiteral("pm_%1").arg(n++)}, {"is_default", isDefault}});
        return cards;
    };
    struct Case { std::optional<int> picked; QList<ApiPaymentMethod> cards; int chosen; };
    const Case cases[] = {{std::nullopt, list({}), 0},           {std::nullopt, list({false, true}), 1},
                          {std::nullopt, list({false, false}), 0}, {0, list({false, true}), 0},
                          {5, list({true, false}), 2},             {-1, list({true}), 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picked.value_or(-9));
        EXPECT_EQ(PaymentMethodsScreen::chosenIndex(c.picked, c.cards), c.chosen);
    }
}

TEST_F(Cards, TheDefaultCardIsChargedAndTheOtherCanBeRemoved) {
    enter();
    PaymentMethodsScreen* page = openCards();
    ASSERT_TRUE(page);
    ASSERT_EQ(page->cardRow()->faces().size(), 3);
    EXPECT_EQ(selectedFace(page), 0);
    EXPECT_EQ(page->usageText(), PaymentMethodsScreen::defaultUsage);
    EXPECT_EQ(page->removeButton(), nullptr);
    tap(page, 1);
    EXPECT_EQ(selectedFace(page), 1);
    EXPECT_EQ(page->usageText(), PaymentMethodsScreen::otherUsage);
    ASSERT_TRUE(page->removeButton());
    EXPECT_EQ(page->removeButton()->label(), "Remove");
}

TEST_F(Cards, ReceiptsOfTheChosenCardOpenOnlyPlainTopUpsWithAReceipt) {
    enter();
    run(state.wallet().loadWalletActivity());
    PaymentMethodsScreen* page = openCards();
    ASSERT_TRUE(page);
    const QList<WalletEntry> expected = topUpsFor(SavedCardSource{page->cards()->first()}, *state.wallet().walletEntries(), *page->cards());
    ASSERT_FALSE(expected.isEmpty());
    const QList<SettingsRow*> rows = page->receiptRows();
    ASSERT_EQ(rows.size(), expected.size());
    bool sawRefund = false;
    SettingsRow* openable = nullptr;
    for (int i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(expected[i].kind.toStdString());
        const bool opens = expected[i].kind == "topup" && expected[i].invoiceId && !expected[i].invoiceId->isEmpty();
        EXPECT_EQ(rows[i]->isInteractive(), opens);
        sawRefund |= expected[i].kind == "topup_refund";
        if (opens && !openable) openable = rows[i];
    }
    EXPECT_TRUE(sawRefund);
    ASSERT_TRUE(openable);
    const QString invoice = *expected[int(rows.indexOf(openable))].invoiceId;
    openable->press()->activate();
    InvoicesScreen* receipts = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (receipts = shown<InvoicesScreen>()) != nullptr; }));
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
    removeChosen(page);
    EXPECT_EQ(toastText(), "VISA ·· 3333 removed");
    EXPECT_EQ(selectedFace(page), std::nullopt);
    EXPECT_EQ(page->usageText(), "");
    EXPECT_TRUE(page->receiptRows().isEmpty());
    EXPECT_EQ(state.wallet().savedCards()->size(), 2);
    // B chosen and removed: the card after it takes its place.
    window.reset();
    shell = nullptr;
    open();
    page = openThreeCards();
    tap(page, 1);
    removeChosen(page);
    EXPECT_EQ(selectedFace(page), 1);
    EXPECT_EQ(page->cards()->at(1).id(), "pm_c");
    ASSERT_EQ(state.wallet().savedCards()->size(), 2);
    EXPECT_EQ(state.wallet().savedCards()->at(1).id(), "pm_c");
}

TEST_F(Cards, ARefusedRemovalKeepsTheCard) {
    enter();
    standin().script("DELETE", "/v1/billing/payment-methods/pm_demo_mc",
                     QJsonArray{refusal(409, "card_in_use", "This card pays for a phone.")});
    PaymentMethodsScreen* page = openCards();
    tap(page, 1);
    page->removeButton()->activate();
    ASSERT_TRUE(waitUntil([&] { return shown<ConfirmationSheet>() != nullptr; }));
    drainEvents();
    shown<ConfirmationSheet>()->confirmButton()->activate();
    ASSERT_TRUE(waitUntil([&] { return toastText() == "This card pays for a phone."; }));
    EXPECT_EQ(page->cards()->size(), 2);
}

TEST_F(Cards, AnAddedCardGoesFirstAndIsChosen) {
    enter();
    PaymentMethodsScreen* page = openCards();
    tap(page, 2);
    ASSERT_TRUE(waitUntil([&] { return addCard() != nullptr; }));
    drainEvents();
    type(addCard()->numberField(), "5555555555554444");
    type(addCard()->expiryField(), "1230");
    type(addCard()->cvcField(), "123");
    click(addCard()->saveButton());
    ASSERT_TRUE(waitUntil([&] { return page->cards()->size() == 3; }));
    drainEvents();
    EXPECT_EQ(selectedFace(page), 0);
    EXPECT_EQ(page->cards()->first().last4(), "4444");
    EXPECT_EQ(state.wallet().savedCards()->first().id(), page->cards()->first().id());
    EXPECT_EQ(page->usageText(), PaymentMethodsScreen::otherUsage);
}

TEST_F(Cards, WithCardPaymentsOffTheAddTileIsDimmedAndOnlyExplains) {
    enter();
    standin().control("wallet", QJsonObject{{"account", "demo@orvane.example"}, {"card_payments_enabled", false}});
    run(state.wallet().loadWallet());
    PaymentMethodsScreen* page = openCards();
    ASSERT_TRUE(page);
    PaymentCardFace* tile = page->cardRow()->faces().last();
    EXPECT_TRUE(tile->dimmed());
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
    open(0, QSize(420, 800));
    PaymentMethodsScreen* page = openCards();
    ASSERT_TRUE(page);
    auto* strip = page->cardRow()->findChild<QScrollArea*>();
    ASSERT_TRUE(strip);
    EXPECT_FALSE(strip->horizontalScrollBar()->isVisible());
    QScrollBar* bar = strip->horizontalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    const QPoint at = strip->viewport()->rect().center();
    const auto turn = [&](int dy) {
        QWheelEvent wheel(at, strip->viewport()->mapToGlobal(at), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(strip->viewport(), &wheel);
        drainEvents();
    };
    turn(-120);
    EXPECT_GT(bar->value(), 0);
    turn(120 * 20);
    EXPECT_EQ(bar->value(), 0);
}
