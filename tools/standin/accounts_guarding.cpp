// Guarding an account: changing the password, turning the authenticator off and e-mail codes
// on and off, registering and removing passkeys, and deleting the account; and the seed's
// sessions of other devices and registered passkeys. E-mail codes are the fixed "123456"; the
// development passkey "mock:<email>" is the only credential a registration accepts.

#include "accounts.h"

#include "random_text.h"
#include "request.h"
#include "router.h"
#include "standin_clock.h"
#include "token_book.h"

#include <QJsonArray>

namespace {

const QString guardMailedCode = QStringLiteral("123456");
constexpr qint64 guardMinuteMs = 60 * 1000;
constexpr qint64 guardDayMs = 24 * 60 * guardMinuteMs;
constexpr qint64 guardRegisterLifetimeMs = 5 * guardMinuteMs;
constexpr int guardPasswordMinimum = 8;
constexpr int guardPasswordMaximum = 200;
const QString guardRelyingParty = QStringLiteral("orvane.example");
// Passwords any list of leaked ones starts with.
const QStringList guardCommonPasswords{QStringLiteral("password"), QStringLiteral("12345678"), QStringLiteral("qwertyuiop"),
                                  QStringLiteral("password1"), QStringLiteral("iloveyou")};

Refusal guardWrongPassword() {
    return Refusal{401, QStringLiteral("invalid_credentials"), QStringLiteral("That password is not right.")};
}
Refusal guardWrongCode() { return Refusal{400, QStringLiteral("invalid_code"), QStringLiteral("That code is not right.")}; }
Refusal guardReauthRequired() {
    return Refusal{403, QStringLiteral("reauth_required"), QStringLiteral("Confirm it's you before adding a passkey.")};
}

// `ago` (in `unit` ms) before `now`, or 0 (not known) when the seed leaves it out.
qint64 guardSeedTime(const QJsonObject& json, const char* key, qint64 unit, qint64 now) {
    const QJsonValue value = json.value(QLatin1String(key));
    // A missing value, null or a string is no number and gives 0, which readers of these times
    // take as not known.
    if (!value.isDouble()) return 0;
    // Fractions work too: 0.5 with the day unit gives a time 43,200,000 ms before now.
    return now - qint64(value.toDouble() * double(unit));
}

// An empty label and times of 0 are left out of the answer instead of being sent as blanks. The
// credential id is not sent at all.
QJsonObject guardPasskeyJson(const StoredPasskey& passkey) {
    QJsonObject json{{"id", passkey.id}};
    if (!passkey.label.isEmpty()) json.insert("label", passkey.label);
    if (passkey.createdMs > 0) json.insert("created_at", StandinClock::iso(passkey.createdMs));
    if (passkey.lastUsedMs > 0) json.insert("last_used_at", StandinClock::iso(passkey.lastUsedMs));
    return json;
}

}  // namespace

void Accounts::addGuardingRoutes(Router& router) {
    using Access = Router::Access;
    router.add("POST", "/v1/account/password", Access::bearer, [this](Request& r) { return changePassword(r); });
    router.add("POST", "/v1/account/2fa/disable", Access::bearer, [this](Request& r) { return disableTwoFactor(r); });
    router.add("POST", "/v1/account/2fa/email/send", Access::bearer, [this](Request& r) { return sendEmailCode(r); });
    router.add("POST", "/v1/account/2fa/email/enable", Access::bearer, [this](Request& r) { return enableEmailCodes(r); });
    router.add("POST", "/v1/account/2fa/email/disable", Access::bearer, [this](Request& r) { return disableEmailCodes(r); });
    router.add("GET", "/v1/account/passkeys", Access::bearer, [this](Request& r) { return passkeys(r); });
    router.add("POST", "/v1/account/passkeys/register-challenge", Access::bearer,
               [this](Request& r) { return passkeyRegisterChallenge(r); });
    router.add("POST", "/v1/account/passkeys/register-verify", Access::bearer,
               [this](Request& r) { return passkeyRegisterVerify(r); });
    router.add("DELETE", "/v1/account/passkeys/{}", Access::bearer, [this](Request& r) { return deletePasskey(r); });
    router.add("DELETE", "/v1/account", Access::bearer, [this](Request& r) { return deleteAccount(r); });
}

// "sessions": other devices signed in ({"user_agent", "device", "client", "os", "ip",
// "created_days_ago", "last_seen_minutes_ago", "sign_ins"}); "passkeys": registered passkeys
// ({"label", "created_days_ago", "last_used_days_ago"}); "passkey_reauth": adding a passkey
// asks for the password and code again.
void Accounts::loadGuarding(Account& account, const QJsonObject& json) {
    // Read once, so all the times of this account are counted back from the same instant.
    const qint64 now = clock_.nowMs();
    if (account.passkey) {
        // Dated 30 days back and not yet used. The credential id is built the same way as in
        // passkeyRegisterVerify, which lets a new registration find this entry and replace it.
        account.passkeys.append(StoredPasskey{QStringLiteral("pk_dev_") + account.id, QStringLiteral("Development passkey"),
                                              QStringLiteral("mock:") + account.email, now - 30 * guardDayMs, 0});
    }
    int n = 0;
    for (const QJsonValue& value : json.value("passkeys").toArray()) {
        const QJsonObject seed = value.toObject();
        // Numbered from 1 in seed order, so the account a1 gets pk_a1_1, then pk_a1_2, and the ids
        // stay the same when the same seed is loaded again. The empty credential id marks a
        // passkey that is not the development one; deletePasskey depends on that.
        account.passkeys.append(StoredPasskey{QStringLiteral("pk_%1_%2").arg(account.id).arg(++n), seed.value("label").toString(),
                                              QString(), guardSeedTime(seed, "created_days_ago", guardDayMs, now),
                                              guardSeedTime(seed, "last_used_days_ago", guardDayMs, now)});
    }
    account.passkeyReauth = json.value("passkey_reauth").toBool();
    for (const QJsonValue& value : json.value("sessions").toArray()) {
        const QJsonObject seed = value.toObject();
        SignInSession session;
        // Ties the session to the account by id. The account itself is not in accounts_ yet, since
        // load appends it after this method returns.
        session.accountId = account.id;
        session.userAgent = seed.value("user_agent").toString();
        session.device = seed.value("device").toString();
        session.client = seed.value("client").toString();
        session.os = seed.value("os").toString();
        session.ip = seed.value("ip").toString();
        session.createdMs = guardSeedTime(seed, "created_days_ago", guardDayMs, now);
        // The list of sessions sends a creation time for each one, so an unknown time becomes now.
        // An unknown last-seen time may stay 0, because that field is left out there.
        if (session.createdMs == 0) session.createdMs = now;
        session.lastSeenMs = guardSeedTime(seed, "last_seen_minutes_ago", guardMinuteMs, now);
        // A session whose seed gives no count has signed in once.
        session.signIns = seed.value("sign_ins").toInt(1);
        tokens_.seed(session);
    }
}

// Every other device is signed out once the password changes.
Reply Accounts::changePassword(const Request& request) {
    Account& account = signedInAccount(request);
    const QString current = request.text("current_password");
    const QString next = request.text("new_password");
    // An account without a password is refused as well, so this route changes a password but
    // cannot set a first one.
    if (!account.hasPassword() || current != account.password) {
        throw Refusal{401, QStringLiteral("invalid_credentials"), QStringLiteral("The current password is not right.")};
    }
    // size() counts UTF-16 units, so a character outside the basic plane, such as most emoji,
    // counts as two. 200 units are accepted and 201 refused.
    if (next.size() > guardPasswordMaximum) {
        throw Refusal{400, QStringLiteral("password_too_long"), QStringLiteral("Use 200 characters or fewer.")};
    }
    // The list is in lower case, so the new password is lowered for the comparison: "PassWord1"
    // has nine characters but is refused as "password1".
    if (next.size() < guardPasswordMinimum || guardCommonPasswords.contains(next.toLower())) {
        throw Refusal{400, QStringLiteral("weak_password"),
                      QStringLiteral("That password is too easy to guess. Choose a longer or less common one.")};
    }
    account.password = next;
    // The session that made the request is kept, so the user stays signed in on this device.
    for (const SignInSession& session : tokens_.sessionsOf(account.id))
        if (session.id != request.sessionId) tokens_.revoke(session.id);
    return Reply::json({{"changed", true}});
}

Reply Accounts::disableTwoFactor(const Request& request) {
    Account& account = signedInAccount(request);
    if (!account.twoFactorMethods.contains(QStringLiteral("totp"))) {
        throw Refusal{409, QStringLiteral("not_enabled"), QStringLiteral("The authenticator app is not on.")};
    }
    if (request.text("code").trimmed() != account.twoFactorCode) throw guardWrongCode();
    account.twoFactorMethods.removeAll(QStringLiteral("totp"));
    // Both methods share this one code, so it has to stay while e-mail codes are still on.
    // Clearing it with the last method lets enableEmailCodes set the mailed code later, as that
    // fills the field just when it is empty.
    if (account.twoFactorMethods.isEmpty()) account.twoFactorCode.clear();
    return Reply::json({{"disabled", true}});
}

Reply Accounts::sendEmailCode(const Request& request) {
    const Account& account = signedInAccount(request);
    if (!account.emailVerified) {
        throw Refusal{403, QStringLiteral("email_not_verified"), QStringLiteral("Confirm your email address first.")};
    }
    // The mail is recorded without its code, and there is no waiting time between two of them.
    send(account.email, QStringLiteral("email_2fa"));
    return Reply::json({{"sent", true}});
}

Reply Accounts::enableEmailCodes(const Request& request) {
    Account& account = signedInAccount(request);
    if (!account.emailVerified) {
        throw Refusal{403, QStringLiteral("email_not_verified"), QStringLiteral("Confirm your email address first.")};
    }
    if (request.text("code").trimmed() != guardMailedCode) throw guardWrongCode();
    // Turning e-mail codes on twice leaves a single entry.
    if (!account.twoFactorMethods.contains(QStringLiteral("email"))) account.twoFactorMethods.append(QStringLiteral("email"));
    // Sign-in takes the mailed code unless an authenticator already set one.
    if (account.twoFactorCode.isEmpty()) account.twoFactorCode = guardMailedCode;
    return Reply::json({{"enabled", true}});
}

Reply Accounts::disableEmailCodes(const Request& request) {
    Account& account = signedInAccount(request);
    // Compared with the mailed code and not with twoFactorCode, which may hold the authenticator's
    // code when both methods are on.
    if (request.text("code").trimmed() != guardMailedCode) throw guardWrongCode();
    account.twoFactorMethods.removeAll(QStringLiteral("email"));
    if (account.twoFactorMethods.isEmpty()) account.twoFactorCode.clear();
    return Reply::json({{"disabled", true}});
}

Reply Accounts::passkeys(const Request& request) {
    QJsonArray list;
    // signedInAccount returns a reference, so the loop walks the stored list and not a member of a
    // temporary.
    for (const StoredPasskey& passkey : signedInAccount(request).passkeys) list.append(guardPasskeyJson(passkey));
    return Reply::json({{"passkeys", list}});
}

// First of two steps: it hands out an id that passkeyRegisterVerify must get back within five
// minutes. Accounts with passkeyReauth set must confirm themselves before that.
Reply Accounts::passkeyRegisterChallenge(const Request& request) {
    const Account& account = signedInAccount(request);
    if (account.passkeyReauth) {
        const std::optional<QString> password = request.optionalText("password");
        const std::optional<QString> code = request.optionalText("code");
        const bool totp = account.twoFactorMethods.contains(QStringLiteral("totp"));
        // Missing proof answers 403 so that the client can ask for it, while wrong proof gets its
        // own answer below. This line must stay ahead of the next two, which read the optionals
        // without testing them.
        if ((account.hasPassword() && !password) || (totp && !code) || (!password && !code)) throw guardReauthRequired();
        if (account.hasPassword() && *password != account.password) throw guardWrongPassword();
        if (totp && code->trimmed() != account.twoFactorCode) throw guardWrongCode();
    }
    const qint64 now = clock_.nowMs();
    // Registrations that were started but not finished are cleared here, so they do not pile up.
    erase_if(registerChallenges_, [now](const auto& entry) { return entry.value().expiresMs <= now; });
    const QString id = QStringLiteral("prc_") + randomText(12);
    // The account id is stored so that another account cannot finish this registration.
    registerChallenges_.insert(id, RegisterChallenge{account.id, now + guardRegisterLifetimeMs});
    // Has the shape of the WebAuthn options for creating a credential. The random challenge in it
    // is not stored, since the second step goes by challenge_id. The timeout is in milliseconds,
    // one minute, well within the life of the id.
    const QJsonObject publicKey{
        {"challenge", randomText(24)},
        {"rp", QJsonObject{{"id", guardRelyingParty}, {"name", QStringLiteral("Orvane Cloud")}}},
        {"user", QJsonObject{{"id", account.id}, {"name", account.email}, {"displayName", account.name}}},
        {"pubKeyCredParams", QJsonArray{QJsonObject{{"type", "public-key"}, {"alg", -7}}}},
        {"timeout", 60000}};
    return Reply::json({{"challenge_id", id}, {"options", QJsonObject{{"publicKey", publicKey}}}});
}

Reply Accounts::passkeyRegisterVerify(const Request& request) {
    Account& account = signedInAccount(request);
    const auto it = registerChallenges_.find(request.text("challenge_id"));
    // An unknown id, one of another account and an expired one get the same answer. The test for
    // end() must come first, because the others read the entry.
    if (it == registerChallenges_.end() || it->accountId != account.id || it->expiresMs <= clock_.nowMs()) {
        if (it != registerChallenges_.end()) registerChallenges_.erase(it);
        throw Refusal{400, QStringLiteral("invalid_challenge"), QStringLiteral("Start adding the passkey again.")};
    }
    // Used up before the credential is looked at, so a refused credential also needs a new
    // challenge. The iterator is no longer valid after this.
    registerChallenges_.erase(it);
    const QJsonObject credential = request.json.value("credential").toObject();
    const QString id = QStringLiteral("mock:") + account.email;
    // The id must match exactly, letter case included, while the "mock" field may differ in case
    // from the account's address.
    if (credential.value("type").toString() != u"public-key" || credential.value("id").toString() != id ||
        credential.value("mock").toString().compare(account.email, Qt::CaseInsensitive) != 0) {
        throw Refusal{400, QStringLiteral("invalid_credential"), QStringLiteral("That passkey could not be checked.")};
    }
    // Takes out the earlier development passkey first, so registering again replaces it with a new
    // id and creation time and does not add a second one.
    account.passkeys.removeIf([&](const StoredPasskey& passkey) { return passkey.credentialId == id; });
    account.passkeys.append(StoredPasskey{QStringLiteral("pk_") + randomText(9), QStringLiteral("Development passkey"), id,
                                          clock_.nowMs(), 0});
    account.passkey = true;
    return Reply::json({{"registered", true}});
}

Reply Accounts::deletePasskey(const Request& request) {
    Account& account = signedInAccount(request);
    const QString id = request.ids.value(0);
    for (qsizetype i = 0; i < account.passkeys.size(); ++i) {
        if (account.passkeys.at(i).id != id) continue;
        // A filled credential id marks the development passkey, so the flag goes with it. Passkeys
        // from the seed's list have an empty one and leave the flag alone.
        if (!account.passkeys.at(i).credentialId.isEmpty()) account.passkey = false;
        // Shifts the later entries down, which does no harm as the method returns at once.
        account.passkeys.removeAt(i);
        return Reply::json({});
    }
    throw Refusal{404, QStringLiteral("not_found"), QStringLiteral("There is no such passkey.")};
}

// The password of an account that has one, and the second factor's code of one that has a
// second factor, either an authenticator or e-mail codes.
Reply Accounts::deleteAccount(const Request& request) {
    Account& account = signedInAccount(request);
    if (account.hasPassword()) {
        const std::optional<QString> password = request.optionalText("password");
        if (!password || *password != account.password) throw guardWrongPassword();
    }
    if (!account.twoFactorMethods.isEmpty()) {
        const std::optional<QString> code = request.optionalText("code");
        // A code of blanks counts as missing and answers 403, so the client asks for it; another
        // wrong code answers 400.
        if (!code || code->trimmed().isEmpty()) {
            throw Refusal{403, QStringLiteral("twofactor_required"), QStringLiteral("Enter the code from your authenticator app.")};
        }
        if (code->trimmed() != account.twoFactorCode) throw guardWrongCode();
    }
    // Copied because removeIf below destroys the account that the reference names, while the id is
    // still being compared.
    const QString id = account.id;
    // Called while the account is still in the list, so the callback can look it up. Without a
    // callback the count is 0; calling an empty std::function would throw.
    const int erasing = onDeleted ? onDeleted(id) : 0;
    // Ends all the account's sessions, the one making this request included.
    for (const SignInSession& session : tokens_.sessionsOf(id)) tokens_.revoke(session.id);
    // From here on the account reference must not be used. The answer needs just the count taken
    // before.
    accounts_.removeIf([&](const Account& candidate) { return candidate.id == id; });
    return Reply::json({{"deleted", true}, {"devices_deleting", erasing}});
}
