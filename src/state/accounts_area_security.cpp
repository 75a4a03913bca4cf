// Securing the account: confirming the e-mail address, the second factors, the password,
// signed-in sessions, passkeys and deleting the account. The identity flags change only once
// the service has accepted the step, and only for the session that asked.

#include "state/accounts_area.h"

#include "api/api_exception.h"
#include "api/rozorodive_api.h"
#include "platform/passkey_authenticator.h"
#include "records/api_account.h"
#include "records/api_account_deletion.h"
#include "records/api_account_session.h"
#include "records/two_factor_setup.h"
#include "state/app_state.h"
#include "state/sign_in_area.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Counts the service reports are kept within this.
constexpr int maxCount = 999;

}  // namespace

// A refusal because the address is already verified is good news here: it sets emailVerified_. A
// normal send leaves the flag alone, since the user still has to enter the code, and other errors
// go to the caller.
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
    state_.notifyListeners(StatePart::accounts);
}

// Ends the same way whether the code is accepted or the service says the address was verified
// before; other refusals are rethrown and leave the flag unchanged.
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
    state_.notifyListeners(StatePart::accounts);
}

// Only fetches the setup data. twoFactorEnabled_ stays as it is until enableTwoFactor has had a
// code accepted.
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
    state_.notifyListeners(StatePart::accounts);
}

// Returns true when the service took the name, even if the session ended meanwhile. False means
// the service lacks this route: the name is then kept locally, provided the session still stands.
// Other errors are thrown.
QCoro::Task<bool> AccountsArea::updateProfileName(QString name) {
    state_.lifeGuard().require();
    // A reply that lands after sign-out belongs to the old account: it must not touch the state.
    const auto session = state_.sessionGuard();
    const QString trimmed = name.trimmed();
    try {
        const ApiAccount account = co_await state_.api().updateAccount(trimmed);
        if (!session) co_return true;
        applyAccount(account);
        state_.notifyListeners(StatePart::accounts);
        co_return true;
    } catch (const ApiException& error) {
        if (!error.isRouteMissing()) throw;
    }
    if (!session) co_return false;
    keepNameHere(trimmed);
    co_return false;
}

// Changes the name without asking the service. The name is set before saveCard, because the card
// is built from accountName_.
void AccountsArea::keepNameHere(const QString& name) {
    if (!state_.active()) return;
    accountName_ = name.trimmed();
    saveCard();
    state_.notifyListeners(StatePart::accounts);
}

QCoro::Task<> AccountsArea::setDateOfBirth(QDate date) {
    state_.lifeGuard().require();
    const auto session = state_.sessionGuard();
    const ApiAccount account = co_await state_.api().setDateOfBirth(date);
    if (!session) co_return;
    applyAccount(account);
    // Cleared after applyAccount, so the requirement is lifted whatever the answer carried.
    dateOfBirthRequired_ = false;
    state_.notifyListeners(StatePart::accounts);
}

// ---- Sessions

QCoro::Task<QList<ApiAccountSession>> AccountsArea::loadSessions() {
    state_.lifeGuard().require();
    const auto session = state_.sessionGuard();
    QList<ApiAccountSession> sessions = co_await state_.api().accountSessions();
    // The size is capped before it is narrowed to int: 1,200 sessions count as 999. The full list
    // is still returned, even when the session has ended and the count is left alone.
    if (session) sessionCount_ = int(std::min<qsizetype>(sessions.size(), maxCount));
    co_return sessions;
}

QCoro::Task<> AccountsArea::revokeSession(QString id) {
    state_.lifeGuard().require();
    const auto session = state_.sessionGuard();
    co_await state_.api().revokeSession(std::move(id));
    if (!session) co_return;
    // The floor is 1 because the session in use still counts: 3 becomes 2, but 1 stays 1.
    sessionCount_ = std::clamp(sessionCount_ - 1, 1, maxCount);
    state_.notifyListeners(StatePart::accounts);
}

// The number of revoked sessions is returned even if the session changed during the wait; only the
// local count depends on the guard.
QCoro::Task<qint64> AccountsArea::revokeOtherSessions() {
    state_.lifeGuard().require();
    const auto session = state_.sessionGuard();
    const qint64 revoked = co_await state_.api().revokeOtherSessions();
    if (session) {
        sessionCount_ = 1;
        state_.notifyListeners(StatePart::accounts);
    }
    co_return revoked;
}

// The other sessions are revoked first, while this one can still ask for it. If that fails, the
// exception leaves before the sign-out and this device stays signed in.
QCoro::Task<bool> AccountsArea::signOutEverywhere() {
    state_.lifeGuard().require();
    const auto session = state_.sessionGuard();
    co_await revokeOtherSessions();
    // Another account took over while the others were revoked: that one stays signed in.
    session.require();
    co_return co_await state_.signOutAndContinue();
}

// ---- Password and second factors

QCoro::Task<> AccountsArea::changePassword(QString current, QString next) {
    state_.lifeGuard().require();
    co_await state_.api().changePassword(std::move(current), std::move(next));
}

// Clears only twoFactorEnabled_; the e-mail factor has its own flag and its own pair of methods.
QCoro::Task<> AccountsArea::disableTwoFactor(QString code) {
    state_.lifeGuard().require();
    const auto session = state_.sessionGuard();
    co_await state_.api().disableTwoFactor(std::move(code));
    if (!session) co_return;
    twoFactorEnabled_ = false;
    state_.notifyListeners(StatePart::accounts);
}

// Requests a code without changing a flag; enableEmailTwoFactor takes the code and sets
// emailTwoFactorEnabled_ once it is accepted.
QCoro::Task<> AccountsArea::sendEmailTwoFactorCode() {
    state_.lifeGuard().require();
    co_await state_.api().sendEmailTwoFactorCode();
}

QCoro::Task<> AccountsArea::enableEmailTwoFactor(QString code) {
    state_.lifeGuard().require();
    const auto session = state_.sessionGuard();
    co_await state_.api().enableEmailTwoFactor(std::move(code));
    if (!session) co_return;
    emailTwoFactorEnabled_ = true;
    state_.notifyListeners(StatePart::accounts);
}

QCoro::Task<> AccountsArea::disableEmailTwoFactor(QString code) {
    state_.lifeGuard().require();
    const auto session = state_.sessionGuard();
    co_await state_.api().disableEmailTwoFactor(std::move(code));
    if (!session) co_return;
    emailTwoFactorEnabled_ = false;
    state_.notifyListeners(StatePart::accounts);
}

// ---- Passkeys

void AccountsArea::keepPasskeys(QList<ApiPasskey> list) {
    if (!state_.active()) return;
    passkeys_ = std::move(list);
}

// An empty optional means the service has no passkey route, while an empty list means the account
// has no passkeys. Callers must keep the two apart.
QCoro::Task<std::optional<QList<ApiPasskey>>> AccountsArea::loadPasskeys() {
    state_.lifeGuard().require();
    const auto session = state_.sessionGuard();
    QList<ApiPasskey> list;
    try {
        list = co_await state_.api().passkeys();
    } catch (const ApiException& error) {
        if (!error.isRouteMissing()) throw;
        co_return std::nullopt;
    }
    if (session) {
        // Only the count is capped: with 1,200 passkeys it is 999, while passkeys_ keeps the whole
        // list.
        passkeyCount_ = int(std::min<qsizetype>(list.size(), maxCount));
        passkeys_ = list;
        state_.notifyListeners(StatePart::accounts);
    }
    co_return list;
}

// Fetches a challenge with a password or code. The result can be handed to addPasskey, which
// otherwise asks for one without either.
QCoro::Task<QJsonObject> AccountsArea::passkeyChallenge(std::optional<QString> password, std::optional<QString> code) {
    state_.lifeGuard().require();
    co_return co_await state_.api().passkeyRegisterChallenge(std::move(password), std::move(code));
}

// Runs in three steps: get a challenge, have the authenticator create a credential, and let the
// service verify it. The session is checked after each, and the count grows only at the end.
QCoro::Task<> AccountsArea::addPasskey(std::optional<QJsonObject> challenge) {
    state_.lifeGuard().require();
    const auto session = state_.sessionGuard();
    // A session that ended part-way is a failure, not a passkey added to whoever is signed in now.
    if (!challenge) challenge = co_await state_.api().passkeyRegisterChallenge();
    session.require();
    const std::unique_ptr<PasskeyAuthenticator> authenticator = state_.signInArea().authenticatorFor(accountEmail_);
    const QJsonObject credential = co_await authenticator->createCredential(challenge->value("options"_L1).toObject());
    session.require();
    // The id sent back must come from the same challenge whose options made the credential.
    co_await state_.api().passkeyRegisterVerify(challenge->value("challenge_id"_L1).toString(), credential);
    session.require();
    passkeyCount_ = std::clamp(passkeyCount_ + 1, 0, maxCount);
    state_.notifyListeners(StatePart::accounts);
}

QCoro::Task<> AccountsArea::removePasskey(QString id) {
    state_.lifeGuard().require();
    const auto session = state_.sessionGuard();
    co_await state_.api().deletePasskey(std::move(id));
    if (!session) co_return;
    // Unlike the session count, this one may reach 0; removing a passkey when the count is already
    // 0 leaves it there.
    passkeyCount_ = std::clamp(passkeyCount_ - 1, 0, maxCount);
    state_.notifyListeners(StatePart::accounts);
}

// ---- Deletion

QCoro::Task<ApiAccountDeletion> AccountsArea::deleteAccount(std::optional<QString> code, std::optional<QString> password) {
    const auto alive = state_.lifeGuard();
    alive.require();
    const auto session = state_.sessionGuard();
    // A missing code or password is sent as an empty string. If the service refuses, the exception
    // skips the sign-out and the session goes on.
    ApiAccountDeletion deletion = co_await state_.api().deleteAccount(code.value_or(QString()), password.value_or(QString()));
    // The account is gone on the service: its session here ends with no logout request.
    if (alive && session) co_await state_.signOutApp(true);
    co_return deletion;
}
