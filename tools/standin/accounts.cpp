/*
 * Keeps the accounts in memory and answers the requests that sign in to them, read them and end
 * their sessions. load drops the state of the run before and fills the list from the seed. A
 * sign-in goes from login to enter, which either opens a session through signedIn or stores a
 * short-lived challenge that verifyTwoFactor later trades for a session. Sessions live in the
 * token book, while accounts and challenges live here. Handlers of bearer routes find their
 * account by the id in the request.
 */
#include "accounts.h"

#include "random_text.h"
#include "request.h"
#include "router.h"
#include "seed.h"
#include "standin_clock.h"
#include "still_picture.h"
#include "token_book.h"

#include <QJsonArray>

#include <stdexcept>

namespace {

constexpr qint64 challengeLifetimeMs = 5 * 60 * 1000;

Refusal notFound() { return Refusal{404, QStringLiteral("not_found"), QStringLiteral("There is no such session.")}; }

}  // namespace

// Both are kept as references, so the token book and the clock must outlive this object. The list
// of accounts stays empty until load or create adds to it.
Accounts::Accounts(TokenBook& tokens, StandinClock& clock) : tokens_(tokens), clock_(clock) {}

void Accounts::load(const Seed& seed) {
    // The old state goes before the seed is read, so a load that throws leaves just the accounts
    // read up to that point.
    accounts_.clear();
    challenges_.clear();
    mails_.clear();
    lastResetMs_.clear();
    lastConfirmationMs_.clear();
    pendingKeys_.clear();
    registerChallenges_.clear();
    emailChanges_.clear();
    lastChangeMailMs_.clear();
    lastCurrentCodeMs_.clear();
    const QJsonArray list = seed.array("accounts");
    if (list.isEmpty()) throw std::runtime_error("the seed needs at least one account");
    for (const QJsonValue& value : list) {
        const QJsonObject json = value.toObject();
        Account account;
        account.id = json.value("id").toString();
        account.email = json.value("email").toString();
        account.password = json.value("password").toString();
        // An account made by a Google sign-in has no password.
        const bool googleOnly = json.value("google_only").toBool();
        // The comparison refuses two cases at once: no password without "google_only" (true !=
        // false), and a password together with "google_only" (false != true). An empty password is
        // accepted with the flag set, as true != true is false.
        if (account.id.isEmpty() || account.email.isEmpty() || account.password.isEmpty() != googleOnly) {
            throw std::runtime_error("every seed account needs an \"id\", an \"email\" and a \"password\" "
                                     "(none when \"google_only\")");
        }
        const auto refuse = [&](const char* why) {
            throw std::runtime_error("seed account \"" + account.email.toStdString() + "\" " + why);
        };
        // accounts_ holds the accounts read so far, so this compares with the earlier ones.
        // Addresses that differ in letter case alone count as repeated, because find ignores case.
        if (find(account.id) || find(account.email)) refuse("repeats the id or e-mail address of another");
        account.name = json.value("name").toString();
        const QJsonValue number = json.value("number");
        // A missing or null number leaves the optional empty, and toJson then omits the field.
        if (!number.isUndefined() && !number.isNull()) {
            // toInteger gives the default -1 for a string or a fraction such as 1.5, so the one
            // test below refuses those together with negative numbers. Zero is accepted.
            const qint64 whole = number.toInteger(-1);
            if (whole < 0) refuse("has a \"number\" that is no whole number");
            account.number = whole;
        }
        account.emailVerified = json.value("email_verified").toBool(true);
        const QJsonObject twoFactor = json.value("two_factor").toObject();
        for (const QJsonValue& method : twoFactor.value("methods").toArray()) {
            if (method.toString() != u"totp" && method.toString() != u"email") {
                refuse("has a second factor other than \"totp\" or \"email\"");
            }
            account.twoFactorMethods.append(method.toString());
        }
        // Trimmed because the checks trim what the user sends; a stored space would keep the code
        // from matching. A code of blanks becomes empty here and is refused below when a method is
        // set.
        account.twoFactorCode = twoFactor.value("code").toString().trimmed();
        account.passkey = json.value("passkey").toBool();
        account.dateOfBirthRequired = json.value("date_of_birth_required").toBool();
        account.currentEmailCodeRequired = json.value("current_email_code_required").toBool();
        if (json.value("avatar").toBool()) {
            // A drawn picture, the same for the account every time.
            account.avatar = StillPicture::png(account.id, 0);
            account.avatarType = QStringLiteral("image/png");
            // The double quotes are part of the value, as HTTP writes entity tags: the id a1 gives
            // "seed-a1" with its quotes. It depends on the id alone, so it is the same after a
            // reload.
            account.avatarEtag = QStringLiteral("\"seed-") + account.id + QLatin1Char('"');
        }
        if (!account.twoFactorMethods.isEmpty() && account.twoFactorCode.isEmpty()) {
            refuse("has a second factor but no \"code\" for it");
        }
        // Has to come after the id, e-mail and passkey flag are set, which it reads, and before
        // the append, which stores a copy of the account.
        loadGuarding(account, json);
        accounts_.append(account);
    }
}

// The handlers capture this, so the object must stay alive and in place for as long as the router
// may call them.
void Accounts::addRoutes(Router& router) {
    using Access = Router::Access;
    router.add("POST", "/v1/auth/login", Access::open, [this](Request& r) { return login(r); });
    router.add("POST", "/v1/auth/2fa/verify", Access::open, [this](Request& r) { return verifyTwoFactor(r); });
    router.add("POST", "/v1/auth/2fa/send-code", Access::open, [this](Request& r) { return sendTwoFactorCode(r); });
    router.add("POST", "/v1/auth/refresh", Access::open, [this](Request& r) { return refresh(r); });
    // Under /v1/auth/ like the sign-in routes, but it needs the token whose session it ends.
    router.add("POST", "/v1/auth/logout", Access::open, [this](Request& r) { return logout(r); });
    router.add("GET", "/v1/account", Access::bearer, [this](Request& r) { return account(r); });
    router.add("GET", "/v1/account/sessions", Access::bearer, [this](Request& r) { return sessions(r); });
    router.add("DELETE", "/v1/account/sessions", Access::bearer, [this](Request& r) { return revokeOtherSessions(r); });
    router.add("DELETE", "/v1/account/sessions/{}", Access::bearer, [this](Request& r) { return revokeSession(r); });
    addSecurityRoutes(router);
    addGuardingRoutes(router);
    addProfileRoutes(router);
    addEmailRoutes(router);
}

// The pointer leads into accounts_ and is good until an account is added or removed. An id must
// match exactly, while an address is trimmed and compared without regard to case.
const Account* Accounts::find(const QString& idOrEmail) const {
    for (const Account& account : accounts_) {
        if (account.id == idOrEmail || account.email.compare(idOrEmail.trimmed(), Qt::CaseInsensitive) == 0) {
            return &account;
        }
    }
    return nullptr;
}

Reply Accounts::login(const Request& request) {
    const QString email = request.text("email");
    const QString password = request.text("password");
    const Account* account = nullptr;
    // Compares addresses itself instead of calling find, which would also accept an account id as
    // the login name.
    for (const Account& candidate : accounts_) {
        if (candidate.email.compare(email.trimmed(), Qt::CaseInsensitive) == 0) account = &candidate;
    }
    // An unknown address, an account without a password and a wrong password get the same answer,
    // so the reply does not tell which it was.
    if (!account || !account->hasPassword() || account->password != password) {
        throw Refusal{401, QStringLiteral("invalid_credentials"), QStringLiteral("Wrong e-mail address or password.")};
    }
    return enter(*account, request);
}

Reply Accounts::enter(const Account& account, const Request& request) {
    if (account.twoFactorMethods.isEmpty()) return signedIn(account, request);
    const qint64 now = clock_.nowMs();
    // Old challenges are cleared out here, when a new one is made, which keeps the table from
    // growing. Until then an expired one may remain, so challenge() tests the time as well.
    erase_if(challenges_, [now](const auto& entry) { return entry.value().expiresMs <= now; });
    const QString challenge = QStringLiteral("ch_") + randomText(16);
    // Lives five minutes: made at 1,000 ms it expires at 301,000 ms, and at that very millisecond
    // it is already refused.
    challenges_.insert(challenge, Challenge{account.id, now + challengeLifetimeMs});
    return Reply::json({{"requires_2fa", true},
                        {"challenge", challenge},
                        {"methods", QJsonArray::fromStringList(account.twoFactorMethods)}});
}

// Does not look for an account with the same address, so the caller has to do that first. The
// returned reference points into accounts_ and must not be kept across a later change of the list.
const Account& Accounts::create(const QString& email, const QString& name) {
    Account account;
    account.id = QStringLiteral("acc_") + randomText(9);
    account.email = email;
    account.name = name;
    accounts_.append(account);
    return accounts_.last();
}

Reply Accounts::verifyTwoFactor(const Request& request) {
    // Refers to the entry inside challenges_, so it must not be used after the remove below.
    const Challenge& pending = challenge(request);
    const Account* account = find(pending.accountId);
    // A wrong code leaves the challenge in place, and the user can try again until it expires.
    if (!account || request.text("code").trimmed() != account->twoFactorCode) {
        throw Refusal{400, QStringLiteral("invalid_code"), QStringLiteral("That code is not right.")};
    }
    // Removed before the session opens, so one challenge gives one session.
    challenges_.remove(request.text("challenge"));
    return signedIn(*account, request);
}

Reply Accounts::sendTwoFactorCode(const Request& request) {
    // Called for its exception alone: an unknown or expired challenge ends the request here. No
    // mail is recorded.
    challenge(request);
    return Reply::json({{"sent", true}});
}

Reply Accounts::refresh(const Request& request) {
    return Reply::json(tokens_.refresh(request.text("refresh_token")));
}

Reply Accounts::logout(const Request& request) {
    // The route is open, so the token is checked here, and the session it belongs to is the one
    // that ends.
    const auto grant = tokens_.check(request.bearer());
    if (!grant) throw Refusal{401, QStringLiteral("unauthorized"), QStringLiteral("Sign in again.")};
    tokens_.revoke(grant->sessionId);
    return Reply::json({});
}

Reply Accounts::account(const Request& request) const {
    const Account* account = find(request.accountId);
    // An account that is gone answers 401 and not 404, which sends the client back to signing in.
    if (!account) throw Refusal{401, QStringLiteral("unauthorized"), QStringLiteral("Sign in again.")};
    return Reply::json({{"account", toJson(*account)}});
}

Reply Accounts::sessions(const Request& request) const {
    QJsonArray list;
    for (const SignInSession& session : tokens_.sessionsOf(request.accountId)) {
        QJsonObject json{{"id", session.id},
                         {"current", session.id == request.sessionId},
                         {"created_at", StandinClock::iso(session.createdMs)},
                         {"device_label", session.userAgent},
                         {"client", session.client},
                         {"os", session.os},
                         {"ip", session.ip},
                         {"sign_ins", session.signIns}};
        // Zero means the time is not known, as for a seeded session without one, so the field is
        // left out.
        if (session.lastSeenMs > 0) json.insert("last_seen_at", StandinClock::iso(session.lastSeenMs));
        if (!session.device.isEmpty()) json.insert("device", session.device);
        list.append(json);
    }
    return Reply::json({{"sessions", list}});
}

Reply Accounts::revokeOtherSessions(const Request& request) {
    int revoked = 0;
    // Relies on sessionsOf giving a list that revoke does not change under the loop.
    for (const SignInSession& session : tokens_.sessionsOf(request.accountId)) {
        if (session.id == request.sessionId) continue;
        tokens_.revoke(session.id);
        ++revoked;
    }
    return Reply::json({{"revoked", revoked}});
}

Reply Accounts::revokeSession(const Request& request) {
    const QString id = request.ids.value(0);
    // Searching the caller's own sessions makes another account's session id answer 404, just like
    // an unknown one.
    for (const SignInSession& session : tokens_.sessionsOf(request.accountId)) {
        if (session.id != id) continue;
        tokens_.revoke(id);
        return Reply::json({});
    }
    throw notFound();
}

// Makes no check of its own: callers must have proved who the user is, second factor included.
Reply Accounts::signedIn(const Account& account, const Request& request) {
    QJsonObject answer = tokens_.open(account.id, QString::fromUtf8(request.header("user-agent")), request.peer);
    answer.insert("account", toJson(account));
    return Reply::json(answer);
}

// Unknown and expired challenges get the same refusal. The reference is good until challenges_
// changes.
const Accounts::Challenge& Accounts::challenge(const Request& request) const {
    const auto it = challenges_.constFind(request.text("challenge"));
    if (it == challenges_.constEnd() || it->expiresMs <= clock_.nowMs()) {
        throw Refusal{400, QStringLiteral("invalid_challenge"), QStringLiteral("Sign in again to get a new code.")};
    }
    return *it;
}

// Tells whether there is a password but leaves the password and the second-factor code out. A
// missing picture is sent as null, whereas a missing number is omitted. The date of birth stops
// being required once one is stored.
QJsonObject Accounts::toJson(const Account& account) {
    QJsonObject json{{"id", account.id},
                     {"email", account.email},
                     {"name", account.name},
                     {"has_password", account.hasPassword()},
                     {"email_verified", account.emailVerified},
                     {"twofactor_enabled", account.twoFactorMethods.contains(QStringLiteral("totp"))},
                     {"twofactor_email_enabled", account.twoFactorMethods.contains(QStringLiteral("email"))},
                     {"passkey_count", account.passkeys.size()},
                     {"avatar", account.avatar.isEmpty() ? QJsonValue(QJsonValue::Null)
                                                         : QJsonValue(QJsonObject{{"etag", account.avatarEtag},
                                                                                  {"url", "/v1/account/avatar"}})},
                     {"date_of_birth_required", account.dateOfBirthRequired && account.dateOfBirth.isEmpty()}};
    if (account.number) json.insert("number", *account.number);
    return json;
}
