#include "billing/wallet_screen.h"

#include "billing/top_up_sheet.h"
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
