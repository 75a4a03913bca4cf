#include "billing/wallet_screen.h"

#include "billing/top_up_sheet.h"
#include "state/accounts_area.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/wallet_area.h"
#include "util/detach.h"
#include "widgets/primary_button.h"

#include <QVBoxLayout>

namespace {

constexpr int addMoneyWidth = 180;

}  // namespace

WalletScreen::WalletScreen(QWidget* parent)
    : PlaceholderPage(QStringLiteral("Wallet"), QStringLiteral("Your balance, cards and invoices appear here."), parent) {
    addMoney_ = new PrimaryButton(QStringLiteral("Add money"),
                                  [this] { detach(showTopUpSheet(this), QStringLiteral("wallet")); }, this);
    addMoney_->setMinimumWidth(addMoneyWidth);
    if (auto* column = qobject_cast<QVBoxLayout*>(layout())) column->insertWidget(column->count() - 1, addMoney_, 0, Qt::AlignLeft);
}

// The page is made before it is placed under the state's scope: it starts listening once shown.
void WalletScreen::showEvent(QShowEvent* event) {
    PlaceholderPage::showEvent(event);
    if (!watching_) {
        watching_ = true;
        AppScope::of(this, [this] { refresh(); });
    }
    refresh();
}

// The sheet opens only for a wallet, and it takes money only from a confirmed email.
void WalletScreen::refresh() {
    const AppState& state = AppScope::read(this);
    addMoney_->setEnabled(state.wallet().walletAvailable() && state.accounts().emailVerified());
}
