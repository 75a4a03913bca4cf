// The wallet of the seed account: the page with its balance, subscriptions and activity, the
// same in a side panel, the whole activity, the subscriptions, the cards and top-up options,
// and the wallet sheet the store opens for a plan and term.
#include "gallery_screen.h"

#include "billing/payment_methods_screen.h"
#include "billing/subscription_list.h"
#include "billing/subscriptions_screen.h"
#include "billing/wallet_activity_list.h"
#include "billing/wallet_activity_screen.h"
#include "billing/balance_and_top_up.h"
#include "billing/wallet_screen.h"
#include "billing/store_summary.h"
#include "billing/wallet_sheet.h"
#include "shell/shell_tab.h"
#include "state/app_state.h"
#include "state/catalogue_area.h"
#include "state/wallet_area.h"
#include "util/detach.h"
#include "widgets/side_panel.h"

#include <QPointer>

namespace {

QCoro::Task<> loadActivity(AppState* state) {
    try {
        co_await state->wallet().loadWalletActivity();
    } catch (...) {
    }
}

// Through the store's chip (compact) or wallet card (wide), as the user opens it, once the
// balance is known; else for the catalogue's first plan.
QCoro::Task<> openSheet(QPointer<QWidget> context, AppState* state) {
    try {
        co_await state->wallet().loadWallet();
    } catch (...) {
    }
    if (!context) co_return;
    for (WalletChip* chip : context->findChildren<WalletChip*>()) {
        if (!chip->isVisible() || !chip->wanted()) continue;
        chip->activate();
        co_return;
    }
    for (WalletCard* card : context->findChildren<WalletCard*>()) {
        if (!card->isVisible() || !card->wanted()) continue;
        card->balanceArea()->activate();
        co_return;
    }
    Plan plan;
    if (!state->catalogue().plans().isEmpty()) plan = state->catalogue().plans().first();
    co_await showWalletSheet(context, plan, BillingTerm::month);
}

bool walletReady(const WalletScreen* wallet) {
    return wallet && wallet->isVisible() && wallet->balance()->amountText() != QStringLiteral("…") && wallet->activity();
}

const bool walletScreensAdded = gallery::add({
    {.name = QStringLiteral("wallet"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = true,
     .build = [](GalleryContext&) -> QWidget* { return new WalletScreen; },
     .shown = {},
     .ready = [](const QWidget* screen) { return walletReady(qobject_cast<const WalletScreen*>(screen)); }},
    gallery::overShell(
        QStringLiteral("wallet-panel"), ShellTab::devices,
        [](QWidget* shell, GalleryContext&) {
            detach(showSidePanel(shell, [](QWidget* parent) { return new WalletScreen(parent); }, QStringLiteral("Close wallet")),
                   QStringLiteral("gallery"));
        },
        [](const QWidget* top) { return walletReady(top->findChild<WalletScreen*>()); }),
    {.name = QStringLiteral("wallet-activity"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = true,
     .build =
         [](GalleryContext& context) -> QWidget* {
             detach(loadActivity(&context.state), QStringLiteral("gallery"));
             return new WalletActivityScreen;
         },
     .shown = {},
     .ready =
         [](const QWidget* screen) {
             const auto* page = qobject_cast<const WalletActivityScreen*>(screen);
             return page && page->list() && !page->list()->rows().isEmpty();
         }},
    {.name = QStringLiteral("subscriptions"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = true,
     .build = [](GalleryContext&) -> QWidget* { return new SubscriptionsScreen; },
     .shown = {},
     .ready =
         [](const QWidget* screen) {
             const auto* page = qobject_cast<const SubscriptionsScreen*>(screen);
             return page && page->list();
         }},
    {.name = QStringLiteral("payment-methods"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = true,
     .build =
         [](GalleryContext& context) -> QWidget* {
             detach(loadActivity(&context.state), QStringLiteral("gallery"));
             return new PaymentMethodsScreen;
         },
     .shown = {},
     .ready =
         [](const QWidget* screen) {
             const auto* page = qobject_cast<const PaymentMethodsScreen*>(screen);
             return page && !page->loading() && !page->receiptRows().isEmpty();
         }},
    gallery::overShell(
        QStringLiteral("wallet-sheet"), ShellTab::store,
        [](QWidget* shell, GalleryContext& context) { detach(openSheet(shell, &context.state), QStringLiteral("gallery")); },
        [](const QWidget* top) {
            const auto* sheet = top->findChild<WalletSheet*>();
            return sheet && !sheet->noteText().isEmpty();
        }),
});

}  // namespace
