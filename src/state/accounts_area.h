#pragma once

#include "auth/app_link_target.h"
#include "auth/parked_account.h"
#include "records/api_passkey.h"
#include "state/state_area.h"
#include "util/shared_completion.h"

#include <QByteArray>
#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <utility>

class AppState;
class SessionRoads;
class ApiAccount;
class ApiAccountDeletion;
class ApiAccountSession;
class RozorOdiveApi;
class TwoFactorSetup;

// The signed-in account and the others kept beside it: who is signed
// in (the account record, its picture and its account card), the push token, and the parked
// accounts with parking, switching, adding, removing and tending them.
class AccountsArea final : public StateArea {
public:
    AccountsArea(AppState& state, SessionRoads& roads);
    ~AccountsArea() override;

    // ---- Identity

    bool accountLoaded() const { return accountLoaded_; }
    const std::optional<QString>& accountId() const { return accountId_; }
    const QString& accountName() const { return accountName_; }
    const QString& accountEmail() const { return accountEmail_; }
    std::optional<qint64> accountNumber() const { return accountNumber_; }
    bool hasPassword() const { return hasPassword_; }
    bool twoFactorEnabled() const { return twoFactorEnabled_; }
    bool emailTwoFactorEnabled() const { return emailTwoFactorEnabled_; }
    bool emailVerified() const { return emailVerified_; }
    bool dateOfBirthRequired() const { return dateOfBirthRequired_; }
    int passkeyCount() const { return passkeyCount_; }
    const QString& cardLabel() const { return cardLabel_; }
    const std::optional<QByteArray>& avatarBytes() const { return avatarBytes_; }
    const std::optional<QString>& avatarEtag() const { return avatarEtag_; }
    const std::optional<QString>& avatarBytesEtag() const { return avatarBytesEtag_; }
    bool avatarFetching() const { return avatarFetching_; }

    // The trimmed name, or the e-mail address when the name is blank.
    QString displayName() const { return displayNameOf(accountName_, accountEmail_); }
    // The first letters of the first two words of the display name, upper-cased; "?" for none.
    QString initials() const { return initialsOf(accountName_, accountEmail_); }
    static QString displayNameOf(const QString& name, const QString& email);
    static QString initialsOf(const QString& name, const QString& email);
    bool identityLoading() const;
    bool accountLoading() const;

    // Fetches the account record and applies it, then the first card's label; drops an answer
    // whose session ended.
    QCoro::Task<> loadAccount();
    // The record as the service gave it, here or after a profile change.
    void applyAccount(const ApiAccount& account);

    // ---- Security (accounts_area_security.cpp)

    // Mails a new confirmation code; an "already_verified" answer marks the address confirmed
    // instead of failing.
    QCoro::Task<> resendEmailVerification();
    // Checks a mailed code for the present address; "already_verified" counts as success. Marks
    // the address confirmed.
    QCoro::Task<> verifyEmail(QString code);
    // A new authenticator key; nothing changes until enableTwoFactor accepts a code for it.
    QCoro::Task<TwoFactorSetup> beginTwoFactorSetup();
    QCoro::Task<> enableTwoFactor(QString code);
    // Renames the account with the trimmed name. False when the service has no such route: the
    // name is then kept in this computer's account card only.
    QCoro::Task<bool> updateProfileName(QString name);
    // The trimmed name becomes the account's name on this computer (the state and the account
    // card) without asking the service; nothing when signed out.
    void keepNameHere(const QString& name);
    // Gives the account its date of birth, which lets it past the date-of-birth gate.
    QCoro::Task<> setDateOfBirth(QDate date);

    // ---- Sessions, password, second factors, passkeys, deletion (accounts_area_security.cpp)

    // The signed-in sessions as the service lists them; their number becomes sessionCount.
    QCoro::Task<QList<ApiAccountSession>> loadSessions();
    int sessionCount() const { return sessionCount_; }
    QCoro::Task<> revokeSession(QString id);
    // The number of sessions the service ended (0 when it does not say).
    QCoro::Task<qint64> revokeOtherSessions();
    // Ends every other session, then signs this one out and moves on to the next parked
    // account: true when one was resumed. A failure of the first step signs nothing out; an
    // account change while it runs raises StateDisposed and signs nothing out either.
    QCoro::Task<bool> signOutEverywhere();
    QCoro::Task<> changePassword(QString current, QString next);
    QCoro::Task<> disableTwoFactor(QString code);
    QCoro::Task<> sendEmailTwoFactorCode();
    QCoro::Task<> enableEmailTwoFactor(QString code);
    QCoro::Task<> disableEmailTwoFactor(QString code);

    // The list of the last successful load, none before one (or where the service has none).
    const std::optional<QList<ApiPasskey>>& passkeys() const { return passkeys_; }
    // The security page keeps the list it edited after a removal.
    void keepPasskeys(QList<ApiPasskey> list);
    // None, changing nothing, when the service has no passkey list.
    QCoro::Task<std::optional<QList<ApiPasskey>>> loadPasskeys();
    // A registration challenge; the password and code go only when given.
    QCoro::Task<QJsonObject> passkeyChallenge(std::optional<QString> password = std::nullopt,
                                              std::optional<QString> code = std::nullopt);
    // Registers a passkey of this computer for `challenge` (a fresh one when none is given),
    // made by the authenticator the sign-in area chooses. Authenticator failures
    // (PasskeyFailed, PasskeyCancelled, PasskeyUnavailable) reach the caller; so does
    // StateDisposed when the session ends before the passkey is registered.
    QCoro::Task<> addPasskey(std::optional<QJsonObject> challenge = std::nullopt);
    QCoro::Task<> removePasskey(QString id);
    // Deletes the account, sending whichever of the two is non-empty, then ends the session
    // here without a logout request. A refused deletion signs nothing out.
    QCoro::Task<ApiAccountDeletion> deleteAccount(std::optional<QString> code = std::nullopt,
                                                  std::optional<QString> password = std::nullopt);

    // ---- Picture and e-mail address (accounts_area_profile.cpp)

    // Sends a picture of a recognised image type; anything else is refused as
    // "unsupported_image" before a request goes out. The sent bytes show until the service's
    // own copy (named by the answer's picture tag) has been fetched.
    QCoro::Task<> uploadAvatar(QByteArray bytes, QString fileName);
    QCoro::Task<> removeAvatar();
    // Asks the service to move the account to `newEmail` (trimmed); the other three go as given.
    QCoro::Task<> beginEmailChange(QString newEmail, std::optional<QString> code = std::nullopt,
                                   std::optional<QString> currentEmailCode = std::nullopt,
                                   std::optional<QString> password = std::nullopt);
    // The code mailed to the new address; the account takes the new, confirmed address.
    QCoro::Task<> confirmEmailChange(QString code);

    const std::optional<QString>& pushToken() const { return pushToken_; }
    const std::optional<QString>& registeredPushToken() const { return registeredPushToken_; }
    // Held until signed in, then sent; never fails.
    QCoro::Task<> registerPushToken(QString token, QString platform = QStringLiteral("fcm"));

    // ---- Parked accounts

    const QList<ParkedAccount>& parkedAccounts() const { return parkedAccounts_; }
    const std::optional<QString>& addingFromAccountId() const { return addingFromAccountId_; }
    using PushSwitch = std::pair<QString, std::optional<AppLinkTarget>>;   // account id, target
    const std::optional<PushSwitch>& pendingPushSwitch() const { return pendingPushSwitch_; }

    // Active plus parked accounts stay below the limit.
    static constexpr int maxAccounts = 5;
    bool canAddAccount() const;
    QCoro::Task<> switchAccount(QString id);
    // Parks the active account and signs out, for another to sign in; false when the active
    // account could not be parked (nothing changed then).
    QCoro::Task<bool> beginAddAccount();
    QCoro::Task<> cancelAddAccount();
    // Activates the first parked account after `previousName` signed out.
    QCoro::Task<bool> continueWithNextAccount(QString previousName);
    // Signs a parked account out on the service and forgets it.
    QCoro::Task<> removeOtherAccount(QString id);
    // The parked accounts read anew from the vault.
    QCoro::Task<> reloadOthers();
    // Refreshes the parked accounts not tended for 72 h (every one with `all`), after any run
    // or account change queued before; one account failing does not stop the others.
    QCoro::Task<> tendOthers(bool all = false, std::optional<std::pair<QString, QString>> push = std::nullopt);

    // A push notification of `accountId` was opened.
    QCoro::Task<> openFromPush(QString accountId, std::optional<AppLinkTarget> target);
    std::optional<QString> deviceIdFromPush(const QJsonObject& payload);

    // ---- The session

    // Wave one: the account record. Wave three: the held push token.
    QCoro::Task<> loadForSession(LoadWave wave) override;
    // The account's picture, money and security details go with its session.
    void resetForSessionEnd() override;
    // Nothing of the account before may label, park or drop the next one.
    void resetForAccountChange() override;

    // ---- What the session's roads ask of the accounts

    // A call failed with "email_not_verified".
    void noteEmailNotVerified();
    // A session began: the parked accounts are tended once it has settled.
    void tendOthersSoon();
    // The parked accounts as a restore read them from the vault, before the stored session.
    void keepParked(QList<ParkedAccount> parked);
    // Resumes the first parked account; false when none is parked.
    QCoro::Task<bool> resumeFirstParked();
    // A stored session came back: the name and address known before are dropped until its
    // record loads, and the account card of `id` shows.
    QCoro::Task<> showRestoredCard(std::optional<QString> id);
    // The active account leaves this computer: its card goes from the disk.
    QCoro::Task<> dropActiveCard();
    // The session ended: the account record is to be loaded again.
    void markUnloaded() { accountLoaded_ = false; }

private:
    friend class WalletArea;   // the wallet's card operations keep cardLabel

    QCoro::Task<> unparkActive(QString id);
    QCoro::Task<> fetchAvatar();
    QCoro::Task<> flushPushToken();
    void dropPrivateData();

    QCoro::Task<bool> parkCurrent();
    // Whose session the client holds: the id its pair is tagged with, else the loaded one.
    std::optional<QString> activeAccountId() const;
    QCoro::Task<bool> resume(ParkedAccount account);
    QCoro::Task<> tendRun(bool all, std::optional<std::pair<QString, QString>> push);
    QCoro::Task<> registerPushForOthers(QString platform, QString token);
    QCoro::Task<> followPushSwitch();
    // One place on the tending chain, taken where it is made: turn() waits for every tending run
    // and account change queued before it; the next one waits until this is gone, however its
    // work ended.
    class ChainLink {
    public:
        explicit ChainLink(std::shared_ptr<SharedCompletion<void>>& tail);
        ~ChainLink();
        ChainLink(const ChainLink&) = delete;
        ChainLink& operator=(const ChainLink&) = delete;
        QCoro::Task<> turn() const;

    private:
        std::shared_ptr<SharedCompletion<void>> before_;
        std::shared_ptr<SharedCompletion<void>> mine_;
    };
    // A client of its own for one job on a parked account, sharing nothing with the state's.
    static std::unique_ptr<RozorOdiveApi> separateClient();

    // ---- Account cards

    using Cards = QMap<QString, QJsonObject>;
    void saveCard();
    QCoro::Task<> writeCard(QString id);
    QCoro::Task<Cards*> readCards();
    QCoro::Task<> dropCard(QString id);
    QCoro::Task<bool> showCard(std::optional<QString> id);

    AppState& state_;
    SessionRoads& roads_;

    bool accountLoaded_ = false;
    std::optional<QString> accountId_;
    QString accountName_;
    QString accountEmail_;
    std::optional<qint64> accountNumber_;
    bool hasPassword_ = true;
    bool twoFactorEnabled_ = false;
    bool emailTwoFactorEnabled_ = false;
    bool emailVerified_ = true;
    bool dateOfBirthRequired_ = false;
    int passkeyCount_ = 0;
    int sessionCount_ = 0;
    std::optional<QList<ApiPasskey>> passkeys_;
    QString cardLabel_;
    std::optional<QByteArray> avatarBytes_;
    std::optional<QString> avatarEtag_;
    std::optional<QString> avatarBytesEtag_;
    bool avatarFetching_ = false;
    std::optional<QString> pushToken_;
    std::optional<QString> registeredPushToken_;

    QList<ParkedAccount> parkedAccounts_;
    std::optional<QString> addingFromAccountId_;
    std::optional<PushSwitch> pendingPushSwitch_;
    std::shared_ptr<SharedCompletion<void>> tendingChain_;
    std::optional<Cards> cardsCache_;
    std::optional<QString> currentCardId_;
    std::optional<QString> lastCardsText_;
};
