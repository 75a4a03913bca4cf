#include "billing/wallet_sheet.h"

#include "billing/top_up_sheet.h"

WalletChip::WalletChip(const Plan& plan, BillingTerm term, QWidget* parent) : QWidget(parent), plan_(plan), term_(term) {
    hide();
}

void WalletChip::set(const Plan& plan, BillingTerm term) {
    plan_ = plan;
    term_ = term;
}

QCoro::Task<> showWalletSheet(QWidget* context, Plan, BillingTerm) { co_await showTopUpSheet(context); }
