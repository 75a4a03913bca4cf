// Securing the account: confirming the e-mail address and turning the authenticator on.
// The identity flags change only once the service has accepted the step.

#include "state/accounts_area.h"

#include "api/api_exception.h"
#include "api/rozorodive_api.h"
#include "records/api_account.h"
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

QCoro::Task<bool> AccountsArea::updateProfileName(QString name) {
    state_.lifeGuard().require();
    // A reply that lands after sign-out belongs to the old account: it must not touch the state.
    const auto session = state_.sessionGuard();
    const QString trimmed = name.trimmed();
    try {
        const ApiAccount account = co_await state_.api().updateAccount(trimmed);
        if (!session) co_return true;
        applyAccount(account);
        state_.notifyListeners();
        co_return true;
    } catch (const ApiException& error) {
        if (!error.isRouteMissing()) throw;
    }
    if (!session) co_return false;
    keepNameHere(trimmed);
    co_return false;
}

void AccountsArea::keepNameHere(const QString& name) {
    if (!state_.active()) return;
    accountName_ = name.trimmed();
    saveCard();
    state_.notifyListeners();
}

QCoro::Task<> AccountsArea::setDateOfBirth(QDate date) {
    state_.lifeGuard().require();
    const auto session = state_.sessionGuard();
    const ApiAccount account = co_await state_.api().setDateOfBirth(date);
    if (!session) co_return;
    applyAccount(account);
    dateOfBirthRequired_ = false;
    state_.notifyListeners();
}
