// Adding money and cards over the Wallet page of the seed account: the top-up sheet with its
// sources, preset to a shortfall, and with card entry not set up; the add-card sheet empty and
// refusing what was typed.
#include "gallery_screen.h"

#include "api/card_tokenizer.h"
#include "billing/add_card_sheet.h"
#include "billing/top_up_sheet.h"
#include "shell/shell_tab.h"
#include "state/app_state.h"
#include "state/wallet_area.h"
#include "util/detach.h"
#include "widgets/app_text_field.h"
#include "widgets/primary_button.h"

#include <QPointer>

namespace {

// Reads the payment options (the provider key among them) first, unless `withoutKey`.
QCoro::Task<> openTopUp(QPointer<QWidget> context, AppState* state, std::optional<qint64> shortfall, bool withoutKey) {
    try {
        co_await state->wallet().loadPaymentOptions();
    } catch (...) {
    }
    if (withoutKey) CardTokenizer::setPublishableKey(std::nullopt);
    if (context) co_await showTopUpSheet(context, shortfall);
}

// Reads the payment options first, so a test key shows its note.
QCoro::Task<> openAddCard(QPointer<QWidget> context, AppState* state) {
    try {
        co_await state->wallet().loadPaymentOptions();
    } catch (...) {
    }
    if (context) co_await showAddCardSheet(context);
}

GalleryScreen topUpScreen(const QString& name, std::optional<qint64> shortfall, bool withoutKey) {
    return gallery::overShell(name, ShellTab::wallet,
        [shortfall, withoutKey](QWidget* shell, GalleryContext& context) {
            detach(openTopUp(shell, &context.state, shortfall, withoutKey), QStringLiteral("gallery"));
        },
        [](const QWidget* top) {
            const auto* sheet = top->findChild<TopUpSheet*>();
            return sheet && sheet->savedCards().has_value();
        });
}

GalleryScreen addCardScreen(const QString& name, bool refused) {
    return gallery::overShell(name, ShellTab::wallet,
        [](QWidget* shell, GalleryContext& context) {
            detach(openAddCard(shell, &context.state), QStringLiteral("gallery"));
        },
        [refused](const QWidget* top) {
            auto* sheet = top->findChild<AddCardSheet*>();
            if (!sheet || !refused) return sheet != nullptr;
            if (sheet->numberField()->text().isEmpty()) {
                sheet->numberField()->setText(QStringLiteral("4242 4242 4242 4241"));
                sheet->expiryField()->setText(QStringLiteral("13/30"));
                sheet->cvcField()->setText(QStringLiteral("12"));
                sheet->saveButton()->activate();
                return false;   // the sheet fits itself to the errors first
            }
            return true;
        });
}

const bool billingScreensAdded = gallery::add({
    topUpScreen(QStringLiteral("top-up"), std::nullopt, false),
    topUpScreen(QStringLiteral("top-up-shortfall"), 2500, false),
    topUpScreen(QStringLiteral("top-up-cards-unavailable"), std::nullopt, true),
    addCardScreen(QStringLiteral("add-card"), false),
    addCardScreen(QStringLiteral("add-card-error"), true),
});

}  // namespace
