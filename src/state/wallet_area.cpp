#include "state/wallet_area.h"

#include "api/rozorodive_api.h"
#include "records/api_wallet.h"
#include "state/app_state.h"

WalletArea::WalletArea(AppState& state) : state_(state) {}

QCoro::Task<> WalletArea::loadWallet() {
    const auto session = state_.sessionGuard();
    if (!state_.active()) co_return;
    std::optional<ApiWallet> wallet;
    try {
        wallet = co_await state_.api().wallet();
    } catch (const ApiException& error) {
        if (!error.isRouteMissing()) throw;
        if (!session) co_return;
        walletAvailable_ = false;
        state_.notifyListeners();
        co_return;
    }
    if (!session) co_return;
    walletCents_ = wallet->balanceCents();
    walletAvailable_ = true;
    // An absent key leaves what the payment options said.
    if (wallet->json().contains(QLatin1StringView("card_payments_enabled"))) cardPaymentsEnabled_ = wallet->cardPaymentsEnabled();
    if (wallet->json().contains(QLatin1StringView("play_enabled"))) playEnabled_ = wallet->playEnabled();
    state_.notifyListeners();
}
