#pragma once

#include "reply.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class Router;
class StandinClock;
class TokenBook;
struct Request;
struct Seed;

// A registered passkey of an account.
struct StoredPasskey {
    QString id;
    QString label;          // "" for one registered without a name
    QString credentialId;   // "mock:<email>" for the development passkey
    qint64 createdMs = 0;   // 0: not known
    qint64 lastUsedMs = 0;
};

// A seeded account.
struct Account {
    QString id;
    QString email;
    QString password;               // "" for an account made by a Google sign-in
    QString name;
    std::optional<qint64> number;
    bool emailVerified = true;
    QStringList twoFactorMethods;   // "totp", "email"; empty when sign-in needs no second factor
    QString twoFactorCode;          // the one code the second factor accepts
    bool passkey = false;           // holds the development passkey "mock:<email>"
    QList<StoredPasskey> passkeys;  // the development passkey among them when it holds one
    bool passkeyReauth = false;     // adding a passkey asks for the password and code first
    QString dateOfBirth;            // "YYYY-MM-DD" once given; it cannot be changed here then
    bool dateOfBirthRequired = false;   // the service asks for the date before anything else
    QByteArray avatar;              // the picture's bytes, empty without one
    QString avatarType;             // "image/png" or "image/jpeg"
    QString avatarEtag;             // changes with every new picture
    bool currentEmailCodeRequired = false;   // an e-mail change needs a code mailed to the old address

    bool hasPassword() const { return !password.isEmpty(); }
};

// A mail the service "sent": a password-reset link or an e-mail confirmation code.
struct SentMail {
    QString to;
    QString kind;   // "password_reset", "verify_email", "email_change", "email_change_current"
    qint64 atMs = 0;
};

// Accounts and signing in: password sign-in with an optional second factor, refresh,
// logout, the account record and its signed-in sessions; password-reset links, e-mail
// confirmation and turning the authenticator on (accounts_security.cpp).
class Accounts {
public:
    Accounts(TokenBook& tokens, StandinClock& clock);

    // Throws std::runtime_error when the seed has no account, or an account lacks its id,
    // e-mail or password, repeats another's id or e-mail, has a number that is no whole
    // number, or a second factor without its code.
    void load(const Seed& seed);
    void addRoutes(Router& router);
    // GET /__standin/mails: the mails sent since the last reset.
    void addControlRoutes(Router& router);

    // By id or e-mail address (any letter case); null when there is none.
    const Account* find(const QString& idOrEmail) const;
    const QList<Account>& all() const { return accounts_; }
    // A new account without a password, as a Google sign-up makes it.
    const Account& create(const QString& email, const QString& name);

    // Told the id of an account just deleted; answers how many of its phones are being erased.
    std::function<int(const QString& accountId)> onDeleted;

    // The answer of a sign-in that proved who the user is: the second-factor challenge when the
    // account has one, else a new session.
    Reply enter(const Account& account, const Request& request);
    // A new session with its tokens and the account.
    Reply signedIn(const Account& account, const Request& request);

private:
    struct Challenge {
        QString accountId;
        qint64 expiresMs = 0;
    };

    Reply login(const Request& request);
    Reply verifyTwoFactor(const Request& request);
    Reply sendTwoFactorCode(const Request& request);
    Reply refresh(const Request& request);
    Reply logout(const Request& request);
    Reply account(const Request& request) const;
    Reply sessions(const Request& request) const;
    Reply revokeOtherSessions(const Request& request);
    Reply revokeSession(const Request& request);

    // accounts_profile.cpp: registration, the legal documents, the name and the date of birth
    void addProfileRoutes(Router& router);
    Reply registerAccount(const Request& request);
    Reply legalDocuments(const Request& request) const;
    Reply rename(const Request& request);
    Reply setDateOfBirth(const Request& request);

    // accounts_profile.cpp: the picture
    Reply avatar(const Request& request) const;
    Reply uploadAvatar(const Request& request);
    Reply removeAvatar(const Request& request);

    // accounts_email.cpp: moving an account to another address
    void addEmailRoutes(Router& router);
    Reply requestEmailChange(const Request& request);
    Reply confirmEmailChange(const Request& request);

    // accounts_security.cpp
    void addSecurityRoutes(Router& router);
    Reply requestPasswordReset(const Request& request);
    Reply resendEmailVerification(const Request& request);
    Reply verifyEmail(const Request& request);
    Reply setupTwoFactor(const Request& request);
    Reply enableTwoFactor(const Request& request);
    Reply mails(const Request& request) const;

    // accounts_guarding.cpp: the password, turning second factors off and e-mail codes on,
    // passkeys, deleting the account, and the seed's sessions and passkeys
    void addGuardingRoutes(Router& router);
    void loadGuarding(Account& account, const QJsonObject& json);
    Reply changePassword(const Request& request);
    Reply disableTwoFactor(const Request& request);
    Reply sendEmailCode(const Request& request);
    Reply enableEmailCodes(const Request& request);
    Reply disableEmailCodes(const Request& request);
    Reply passkeys(const Request& request);
    Reply passkeyRegisterChallenge(const Request& request);
    Reply passkeyRegisterVerify(const Request& request);
    Reply deletePasskey(const Request& request);
    Reply deleteAccount(const Request& request);
    Account& signedInAccount(const Request& request);
    void send(const QString& to, const QString& kind);

    const Challenge& challenge(const Request& request) const;
    static QJsonObject toJson(const Account& account);

    TokenBook& tokens_;
    StandinClock& clock_;
    QList<Account> accounts_;
    QHash<QString, Challenge> challenges_;
    QList<SentMail> mails_;
    QHash<QString, qint64> lastResetMs_;         // by address in lower case
    QHash<QString, qint64> lastConfirmationMs_;  // by account id
    QHash<QString, QString> pendingKeys_;        // authenticator keys set up but not yet on, by account id
    struct RegisterChallenge {
        QString accountId;
        qint64 expiresMs = 0;
    };
    QHash<QString, RegisterChallenge> registerChallenges_;   // passkey registrations under way, by id
    struct EmailChange {
        QString newEmail;
        qint64 atMs = 0;
    };
    QHash<QString, EmailChange> emailChanges_;    // by account id, until confirmed
    QHash<QString, qint64> lastChangeMailMs_;     // the new address's code, by account id
    QHash<QString, qint64> lastCurrentCodeMs_;    // the old address's code, by account id
    int avatarVersion_ = 0;
};
