#pragma once

#include "state/state_area.h"

#include <QtGlobal>
#include <qcoro/qcorotask.h>

#include <optional>

class AppState;

// The prepaid wallet the phones are paid from: its balance in cents and which ways of adding
// money are on. Nothing here is reset at sign-out; the next load replaces it.
class WalletArea final : public StateArea {
public:
    explicit WalletArea(AppState& state);

    // None until the wallet was read.
    std::optional<qint64> walletCents() const { return walletCents_; }
    // False once the service proved to have no wallet route, until a later read succeeds.
    bool walletAvailable() const { return walletAvailable_; }
    bool cardPaymentsEnabled() const { return cardPaymentsEnabled_; }
    bool playEnabled() const { return playEnabled_; }
    bool canAddMoney() const { return cardPaymentsEnabled_; }

    // Reads the balance and the payment switches the answer carries. A missing route marks the
    // wallet unavailable instead of failing; other refusals are raised and change nothing.
    QCoro::Task<> loadWallet();

private:
    AppState& state_;
    std::optional<qint64> walletCents_;
    bool walletAvailable_ = true;
    bool cardPaymentsEnabled_ = true;
    bool playEnabled_ = true;
};
