#pragma once

#include "widgets/placeholder_page.h"

class PrimaryButton;

// The Wallet page, in the pane and beside the sidebar rail, until it is built; it already
// offers "Add money".
class WalletScreen : public PlaceholderPage {
    Q_OBJECT
public:
    explicit WalletScreen(QWidget* parent = nullptr);

    PrimaryButton* addMoneyButton() const { return addMoney_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    PrimaryButton* addMoney_;
    bool watching_ = false;
};
