// Moving an account to another e-mail address: the request checks the password (and the
// authenticator's code, or a code mailed to the old address, where the account needs one) and
// mails a code to the new address; confirming that code moves the account. Every mailed code
// is the fixed "123456".

#include "accounts.h"

#include "request.h"
#include "router.h"
#include "standin_clock.h"

#include <QRegularExpression>

namespace {

const QString mailedCode = QStringLiteral("123456");
// Applies separately to the code for the old address and the one for the new address, each counted
// per account.
constexpr qint64 mailWaitMs = 60 * 1000;
// Counted from the moment the code was mailed. Confirming exactly 1,800,000 ms later still works;
// one millisecond more is too late.
constexpr qint64 changeLifetimeMs = 30 * 60 * 1000;

Refusal wrongCode() { return Refusal{400, QStringLiteral("invalid_code"), QStringLiteral("That code is not right.")}; }

Refusal recentlySent() {
    return Refusal{429, QStringLiteral("code_recently_sent"), QStringLiteral("A code went out a moment ago. Wait a minute."), true};
}

}  // namespace

void Accounts::addEmailRoutes(Router& router) {
    using Access = Router::Access;
    router.add("POST", "/v1/account/email/change", Access::bearer, [this](Request& r) { return requestEmailChange(r); });
    router.add("POST", "/v1/account/email/change/confirm", Access::bearer, [this](Request& r) { return confirmEmailChange(r); });
}

// The pending change is stored after all the checks pass, so a refused request leaves an earlier
// pending change as it was.
Reply Accounts::requestEmailChange(const Request& request) {
    Account& account = signedInAccount(request);
    const QString email = request.text("new_email").trimmed();
    static const QRegularExpression address(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    if (!address.match(email).hasMatch()) {
        throw Refusal{400, QStringLiteral("invalid_email"), QStringLiteral("That address doesn't look real.")};
    }
    // A change of letter case alone also counts as the same address.
    if (email.compare(account.email, Qt::CaseInsensitive) == 0) {
        throw Refusal{409, QStringLiteral("same_email"), QStringLiteral("That is already the account's address.")};
    }
    if (const Account* other = find(email); other && other->id != account.id) {
        throw Refusal{409, QStringLiteral("email_taken"), QStringLiteral("That email already has an account.")};
    }
    // A missing password is read as empty, which cannot equal the stored one because hasPassword
    // means it is not empty.
    if (account.hasPassword() && request.optionalText("password").value_or(QString()) != account.password) {
        throw Refusal{401, QStringLiteral("invalid_credentials"), QStringLiteral("That password is not right.")};
    }
    if (account.twoFactorMethods.contains(QStringLiteral("totp"))) {
        const std::optional<QString> code = request.optionalText("code");
        // A missing code answers 403 so that the client can ask for it; a wrong one answers 400.
        if (!code) throw Refusal{403, QStringLiteral("twofactor_required"), QStringLiteral("Enter the code from your authenticator app.")};
        if (code->trimmed() != account.twoFactorCode) throw wrongCode();
    }
    const qint64 now = clock_.nowMs();
    if (account.currentEmailCodeRequired) {
        const std::optional<QString> code = request.optionalText("current_email_code");
        // Leaving the code out is what gets it mailed. The 403 below follows a successful send,
        // and the client repeats the whole request with the code added.
        if (!code) {
            const auto last = lastCurrentCodeMs_.constFind(account.id);
            if (last != lastCurrentCodeMs_.constEnd() && now - *last < mailWaitMs) throw recentlySent();
            lastCurrentCodeMs_.insert(account.id, now);
            send(account.email, QStringLiteral("email_change_current"));
            throw Refusal{403, QStringLiteral("current_email_code_required"),
                          QStringLiteral("Enter the code we sent to your current address.")};
        }
        if (code->trimmed() != mailedCode) throw wrongCode();
    }
    const auto last = lastChangeMailMs_.constFind(account.id);
    // A mail sent at 0 ms blocks the next until 60,000 ms: at 59,999 the request is refused, at
    // 60,000 it goes through.
    if (last != lastChangeMailMs_.constEnd() && now - *last < mailWaitMs) throw recentlySent();
    lastChangeMailMs_.insert(account.id, now);
    // Replaces any earlier pending change, so the latest address is the one that gets confirmed.
    emailChanges_.insert(account.id, EmailChange{email, now});
    send(email, QStringLiteral("email_change"));
    return Reply::json({{"sent", true}});
}

Reply Accounts::confirmEmailChange(const Request& request) {
    Account& account = signedInAccount(request);
    const auto pending = emailChanges_.constFind(account.id);
    if (pending == emailChanges_.constEnd() || clock_.nowMs() - pending->atMs > changeLifetimeMs) {
        throw Refusal{400, QStringLiteral("no_pending_change"), QStringLiteral("There is no address change to confirm.")};
    }
    // A wrong code keeps the pending change, so it can be entered again.
    if (request.text("code").trimmed() != mailedCode) throw wrongCode();
    // Copied because pending points into emailChanges_, and the removals below end that entry.
    const QString email = pending->newEmail;
    // Checked again, since another account may have taken the address after the request. The
    // change is then dropped, and the user has to start over.
    if (const Account* other = find(email); other && other->id != account.id) {
        emailChanges_.remove(account.id);
        throw Refusal{409, QStringLiteral("email_taken"), QStringLiteral("That email already has an account.")};
    }
    emailChanges_.remove(account.id);
    account.email = email;
    account.emailVerified = true;
    return Reply::json({{"account", toJson(account)}});
}
