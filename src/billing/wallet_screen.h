#pragma once

#include "widgets/placeholder_page.h"

// The Wallet page, in the pane and beside the sidebar rail, until it is built.
class WalletScreen : public PlaceholderPage {
public:
    explicit WalletScreen(QWidget* parent = nullptr) : PlaceholderPage(QStringLiteral("Wallet"), QStringLiteral("Your balance, cards and invoices appear here."), parent) {}
};
