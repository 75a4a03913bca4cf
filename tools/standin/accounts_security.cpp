// Password-reset links, e-mail confirmation and turning the authenticator on. Every code the
// stand-in mails is the fixed "123456"; an authenticator's is the account's seed code, or that
// same fixed one for an account without one. The mails themselves are only written down, for
// the control route to list.

#include "accounts.h"

#include "random_text.h"
#include "request.h"
#include "router.h"
#include "standin_clock.h"

#include <QJsonArray>
#include <QUrl>

namespace {

const QString fixedCode = QStringLiteral("123456");
// Both the reset and the confirmation routes use this wait, but each keeps its own record of last
// times, so one does not hold up the other.
constexpr qint64 resendWaitMs = 60 * 1000;
// A base32 letter carries 5 bits, so the two lengths stand for 80 and 130 bits. Neither is a
// multiple of 8 letters, so a reader of these keys has to cope without padding.
constexpr int shortKey = 16;
constexpr int longKey = 26;

// A fresh authenticator key: base32 letters, as authenticator apps read them.
QString newKey() {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    // One byte more than the longest key: byte 0 picks the length, odd for 26 letters and even for
    // 16, and the letters are taken from byte 1 onwards.
    const QByteArray bytes = randomBytes(longKey + 1);
    const int length = (quint8(bytes.at(0)) & 1) ? longKey : shortKey;
    QString key;
    // The cast to quint8 matters where char is signed, as a byte above 127 would otherwise give a
    // negative index. 256 is a multiple of 32, so the remainder favours no letter; byte 255 gives
    // index 31, the "7".
    for (int i = 1; i <= length; ++i) key += QLatin1Char(alphabet[quint8(bytes.at(i)) % 32]);
    return key;
}

// Shared so that verifyEmail() answers an unknown address exactly as it answers a wrong code.
Refusal invalidCode() { return Refusal{400, QStringLiteral("invalid_code"), QStringLiteral("That code is not right.")}; }

}  // namespace

void Accounts::addSecurityRoutes(Router& router) {
    using Access = Router::Access;
    router.add("POST", "/v1/auth/password-reset", Access::open, [this](Request& r) { return requestPasswordReset(r); });
    router.add("POST", "/v1/auth/verify-email", Access::open, [this](Request& r) { return verifyEmail(r); });
    router.add("POST", "/v1/account/verify-email/resend", Access::bearer,
               [this](Request& r) { return resendEmailVerification(r); });
    router.add("POST", "/v1/account/2fa/setup", Access::bearer, [this](Request& r) { return setupTwoFactor(r); });
    router.add("POST", "/v1/account/2fa/enable", Access::bearer, [this](Request& r) { return enableTwoFactor(r); });
}

void Accounts::addControlRoutes(Router& router) {
    router.add("GET", "/__standin/mails", Router::Access::open, [this](Request& r) { return mails(r); });
}

// Returns a reference into accounts_, which must not be kept across an append. The 401 covers a
// request whose account id is no longer in the list.
Account& Accounts::signedInAccount(const Request& request) {
    for (Account& account : accounts_)
        if (account.id == request.accountId) return account;
    throw Refusal{401, QStringLiteral("unauthorized"), QStringLiteral("Sign in again.")};
}

void Accounts::send(const QString& to, const QString& kind) { mails_.append(SentMail{to, kind, clock_.nowMs()}); }

// Any address gets the same answer, so the route tells nobody which addresses have accounts;
// only an account's address gets a mail. One address may ask once a minute.
Reply Accounts::requestPasswordReset(const Request& request) {
    const QString email = request.text("email").trimmed();
    if (!email.contains(u'@')) {
        throw Refusal{400, QStringLiteral("invalid_email"), QStringLiteral("Enter a valid email address.")};
    }
    const QString key = email.toLower();
    const qint64 now = clock_.nowMs();
    // At 59,999 ms after the last request this still refuses; at 60,000 ms it lets the next one
    // through. A refused request does not reach the insert below, so asking too early does not
    // lengthen the wait.
    if (const auto last = lastResetMs_.constFind(key); last != lastResetMs_.constEnd() && now - *last < resendWaitMs) {
        throw Refusal{429, QStringLiteral("rate_limited"), QStringLiteral("A link went out a moment ago. Wait a minute before asking again."),
                      true};
    }
    // Recorded before the account is looked up, and for unknown addresses as well; otherwise the
    // 429 would appear for existing accounts alone and give them away.
    lastResetMs_.insert(key, now);
    if (const Account* account = find(email)) send(account->email, QStringLiteral("password_reset"));
    return Reply::json({{"sent", true}});
}

Reply Accounts::resendEmailVerification(const Request& request) {
    Account& account = signedInAccount(request);
    if (account.emailVerified) {
        throw Refusal{409, QStringLiteral("already_verified"), QStringLiteral("Your email is already confirmed.")};
    }
    const qint64 now = clock_.nowMs();
    // Keyed by account id, where the reset wait is keyed by address.
    if (const auto last = lastConfirmationMs_.constFind(account.id);
        last != lastConfirmationMs_.constEnd() && now - *last < resendWaitMs) {
        throw Refusal{429, QStringLiteral("code_recently_sent"), QStringLiteral("A code went out a moment ago.")};
    }
    lastConfirmationMs_.insert(account.id, now);
    send(account.email, QStringLiteral("verify_email"));
    return Reply::json({{"sent", true}});
}

Reply Accounts::verifyEmail(const Request& request) {
    const QString email = request.text("email");
    const QString code = request.text("code").trimmed();
    Account* account = nullptr;
    for (Account& candidate : accounts_)
        if (candidate.email.compare(email.trimmed(), Qt::CaseInsensitive) == 0) account = &candidate;
    if (!account) throw invalidCode();
    // Tested before the code, so repeating a successful confirmation gives 409 whatever code comes
    // with it.
    if (account->emailVerified) {
        throw Refusal{409, QStringLiteral("already_verified"), QStringLiteral("Your email is already confirmed.")};
    }
    if (code != fixedCode) throw invalidCode();
    account->emailVerified = true;
    return Reply::json({{"verified", true}});
}

Reply Accounts::setupTwoFactor(const Request& request) {
    const Account& account = signedInAccount(request);
    const QString key = newKey();
    // Replaces a key left from an earlier set-up. The account itself stays as it was until
    // enableTwoFactor() succeeds, which needs this entry to exist.
    pendingKeys_.insert(account.id, key);
    const QString issuer = QStringLiteral("Orvane Cloud");
    // Encodes the separators too: a space becomes %20, the colon %3A and the @ sign %40.
    const QString label = QString::fromLatin1(QUrl::toPercentEncoding(issuer + u':' + account.email));
    // The three values go into a single arg() call on purpose: it fills the places in one pass.
    // Chained calls would search the encoded label again and could take its "%20" for a place
    // marker.
    const QString url = QStringLiteral("otpauth://totp/%1?secret=%2&issuer=%3")
                            .arg(label, key, QString::fromLatin1(QUrl::toPercentEncoding(issuer)));
    return Reply::json({{"secret", key}, {"otpauth_url", url}});
}

Reply Accounts::enableTwoFactor(const Request& request) {
    Account& account = signedInAccount(request);
    if (!pendingKeys_.contains(account.id)) {
        throw Refusal{400, QStringLiteral("setup_required"), QStringLiteral("Start the set-up again to get a new key.")};
    }
    // Sign-in afterwards asks for the very code that turned the authenticator on.
    const QString expected = account.twoFactorCode.isEmpty() ? fixedCode : account.twoFactorCode;
    // A wrong code leaves the pending key where it is, so the user can try again without a new
    // set-up. Success removes it, and enabling once more then needs a fresh one.
    if (request.text("code").trimmed() != expected) throw invalidCode();
    pendingKeys_.remove(account.id);
    // The check keeps the method from being listed twice; prepending puts it ahead of the methods
    // already there.
    if (!account.twoFactorMethods.contains(QStringLiteral("totp"))) account.twoFactorMethods.prepend(QStringLiteral("totp"));
    account.twoFactorCode = expected;
    return Reply::json({{"enabled", true}});
}

// Lists the mails in the order they were sent, as send() appends them.
Reply Accounts::mails(const Request&) const {
    QJsonArray list;
    for (const SentMail& mail : mails_) {
        list.append(QJsonObject{{"to", mail.to}, {"kind", mail.kind}, {"at", StandinClock::iso(mail.atMs)}});
    }
    return Reply::json({{"mails", list}});
}
