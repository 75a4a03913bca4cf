// Securing the account: confirming the e-mail address and turning the authenticator on.
// The identity flags change only once the service has accepted the step.

#include "state/accounts_area.h"

#include "api/rozorodive_api.h"
#include "records/two_factor_setup.h"
#include "state/app_state.h"

QCoro::Task<> AccountsArea::resendEmailVerification() {
    const auto alive = state_.lifeGuard();
    alive.require();
    bool confirmedAlready = false;
    try {
        co_await state_.api().resendEmailVerification();
    } catch (const ApiException& error) {
        if (!error.isAlreadyVerified()) throw;
        confirmedAlready = true;
    }
    if (!alive || !confirmedAlready) co_return;
    emailVerified_ = true;
    state_.notifyListeners();
}

QCoro::Task<> AccountsArea::verifyEmail(QString code) {
    const auto alive = state_.lifeGuard();
    alive.require();
    try {
        co_await state_.api().verifyEmail(accountEmail_, std::move(code));
    } catch (const ApiException& error) {
        if (!error.isAlreadyVerified()) throw;
    }
    if (!alive) co_return;
    emailVerified_ = true;
    state_.notifyListeners();
}

QCoro::Task<TwoFactorSetup> AccountsArea::beginTwoFactorSetup() {
    const auto alive = state_.lifeGuard();
    alive.require();
    co_return co_await state_.api().setupTwoFactor();
}

QCoro::Task<> AccountsArea::enableTwoFactor(QString code) {
    const auto alive = state_.lifeGuard();
    alive.require();
    co_await state_.api().enableTwoFactor(std::move(code));
    if (!alive) co_return;
    twoFactorEnabled_ = true;
    state_.notifyListeners();
}
