// Who is signed in: the account record, its picture, the push token.

#include "state/accounts_area.h"

#include "api/rozorodive_api.h"
#include "auth/account_vault.h"
#include "records/api_account.h"
#include "records/api_payment_method.h"
#include "state/app_state.h"
#include "state/files_area.h"
#include "state/wallet_area.h"
#include "util/detach.h"

#include <QDebug>

#include <algorithm>

AccountsArea::AccountsArea(AppState& state, SessionRoads& roads) : state_(state), roads_(roads) {}

AccountsArea::~AccountsArea() = default;

QString AccountsArea::displayNameOf(const QString& name, const QString& email) {
    return name.trimmed().isEmpty() ? email : name;
}

QString AccountsArea::initialsOf(const QString& name, const QString& email) {
    const QString source = displayNameOf(name, email);
    QString letters;
    int taken = 0;
    for (const QString& word : source.split(u' ', Qt::SkipEmptyParts)) {
        // A whole character: an emoji or another astral one is two UTF-16 units.
        letters += word.first(word.front().isHighSurrogate() && word.size() > 1 ? 2 : 1);
        if (++taken == 2) break;
    }
    return letters.isEmpty() ? QStringLiteral("?") : letters.toUpper();
}

bool AccountsArea::identityLoading() const { return state_.signedIn() && accountEmail_.trimmed().isEmpty(); }

bool AccountsArea::accountLoading() const { return state_.signedIn() && !accountLoaded_; }

bool AccountsArea::canAddAccount() const { return state_.signedIn() && parkedAccounts_.size() + 1 < maxAccounts; }

// ---- The session

QCoro::Task<> AccountsArea::loadForSession(LoadWave wave) {
    if (wave == LoadWave::first) co_await loadAccount();
    if (wave == LoadWave::third) co_await flushPushToken();
}

void AccountsArea::resetForSessionEnd() {
    accountLoaded_ = false;
    avatarBytes_.reset();
    avatarBytesEtag_.reset();
    avatarEtag_.reset();
    dropPrivateData();
}

void AccountsArea::dropPrivateData() {
    // The next account must never see this one's money or security details, not even while
    // its own load is on the way.
    cardLabel_.clear();
    hasPassword_ = true;
    twoFactorEnabled_ = false;
    emailTwoFactorEnabled_ = false;
    emailVerified_ = true;
    passkeyCount_ = 0;
    sessionCount_ = 0;
    // Not kept across sessions: the next account (maybe another person) would see these.
    passkeys_.reset();
    state_.wallet().dropPrivateData();
    state_.files().dropTransferQueue();
    state_.files().dropInstallQueue();
}

void AccountsArea::resetForAccountChange() {
    accountId_.reset();
    accountLoaded_ = false;
    dateOfBirthRequired_ = false;
    accountName_.clear();
    accountEmail_.clear();
    accountNumber_.reset();
}

void AccountsArea::noteEmailNotVerified() {
    if (state_.disposed() || !emailVerified_) return;
    emailVerified_ = false;
    state_.notifyListeners(StatePart::accounts);
}

// ---- The account record

QCoro::Task<> AccountsArea::loadAccount() {
    const auto session = state_.sessionGuard();
    if (!session) co_return;
    const ApiAccount account = co_await state_.api().account();
    if (!session) co_return;
    applyAccount(account);
    twoFactorEnabled_ = account.twofactorEnabled();
    emailTwoFactorEnabled_ = account.twofactorEmailEnabled();
    emailVerified_ = account.emailVerified();
    passkeyCount_ = account.passkeyCount();
    accountLoaded_ = true;
    state_.notifyListeners(StatePart::accounts);
    try {
        const QList<ApiPaymentMethod> methods = co_await state_.api().paymentMethods();
        if (!session) co_return;
        // The same label the wallet's card operations give ("VISA ·· 4242"), whatever the
        // letter case of the brand the service sends.
        cardLabel_ = methods.isEmpty() ? QStringLiteral("None") : methods.first().label();
    } catch (const ApiException&) {
    }
}

void AccountsArea::applyAccount(const ApiAccount& account) {
    if (const std::optional<QString> id = account.id(); id && !id->isEmpty()) {
        accountId_ = *id;
        detach(state_.api().tagAccount(*id), QStringLiteral("api"));
        const bool parked = std::any_of(parkedAccounts_.cbegin(), parkedAccounts_.cend(),
                                        [&](const ParkedAccount& entry) { return entry.id == *id; });
        if (parked) detach(unparkActive(*id), QStringLiteral("accounts"));
        if (pendingPushSwitch_) detach(followPushSwitch(), QStringLiteral("accounts"));
    }
    if (account.json().contains(QLatin1String("email"))) accountEmail_ = account.email();
    if (account.json().contains(QLatin1String("number"))) accountNumber_ = account.number();
    if (account.json().contains(QLatin1String("has_password"))) hasPassword_ = account.hasPassword();
    if (account.json().contains(QLatin1String("date_of_birth_required"))) dateOfBirthRequired_ = account.dateOfBirthRequired();
    if (account.json().contains(QLatin1String("name"))) accountName_ = account.name().trimmed();

    const std::optional<QString> etag = account.avatarEtag();
    if (etag != avatarEtag_) avatarEtag_ = etag;
    if (!etag) {
        avatarBytes_.reset();
        avatarBytesEtag_.reset();
    } else if (avatarBytesEtag_ != etag || !avatarBytes_) {
        detach(fetchAvatar(), QStringLiteral("account"));
    }
    saveCard();
}

QCoro::Task<> AccountsArea::unparkActive(QString id) {
    const auto alive = state_.lifeGuard();
    const ChainLink link(tendingChain_);
    co_await link.turn();
    if (!alive) co_return;
    const std::shared_ptr<AccountVault> vault = state_.sharedVault();
    co_await vault->take(std::move(id));
    if (alive) co_await reloadOthers();
}

QCoro::Task<> AccountsArea::fetchAvatar() {
    if (avatarFetching_ || !state_.active()) co_return;
    avatarFetching_ = true;
    const std::optional<QString> tag = avatarEtag_;
    const auto alive = state_.lifeGuard();
    const auto session = state_.sessionGuard();
    std::exception_ptr failure;
    try {
        const std::optional<QByteArray> bytes = co_await state_.api().avatar();
        // The tag moved on meanwhile (a newer upload, a removal): this answer is an older picture.
        if (session && avatarEtag_ == tag && bytes && !bytes->isEmpty()) {
            avatarBytes_ = *bytes;
            avatarBytesEtag_ = tag;
            saveCard();
            state_.notifyListeners(StatePart::accounts);
        }
    } catch (const ApiException&) {
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive) avatarFetching_ = false;
    if (failure) std::rethrow_exception(failure);
    if (!alive) co_return;
    // A fetch asked for while this one was on the way was skipped: the picture the tag names now.
    if (avatarEtag_ && avatarEtag_ != tag) co_await fetchAvatar();
}

// ---- Push token

QCoro::Task<> AccountsArea::registerPushToken(QString token, QString platform) {
    if (token.isEmpty()) co_return;
    pushToken_ = token;
    if (!state_.signedIn()) {
        qInfo().noquote() << QStringLiteral("push: token held until sign-in");
        co_return;
    }
    const auto session = state_.sessionGuard();
    if (!session) co_return;   // disposed: nothing more is sent
    try {
        co_await state_.api().registerPushToken(platform, token);
    } catch (const ApiException& error) {
        qInfo().noquote() << QStringLiteral("push: server refused the token (%1 %2)").arg(error.status()).arg(error.code());
        co_return;
    }
    if (!session) co_return;
    const std::optional<QString> before = std::exchange(registeredPushToken_, token);
    qInfo().noquote() << QStringLiteral("push: token registered with the server");
    if (before != token) detach(registerPushForOthers(platform, token), QStringLiteral("accounts"));
}

QCoro::Task<> AccountsArea::flushPushToken() {
    if (pushToken_) co_await registerPushToken(*pushToken_);
}
