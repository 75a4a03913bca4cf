// Sharing a phone with other accounts and offering its ownership: the owner's list of shares,
// inviting by address or account number, changing how long a share lasts, revoking it and
// mailing the invite again; the recipient's list, accepting, declining and leaving; the invite
// link, looked up without signing in; ownership offers made, called back, accepted and declined.

#include "accounts.h"
#include "phones.h"
#include "request.h"
#include "router.h"
#include "seed.h"
#include "standin_clock.h"

#include <QDateTime>
#include <QJsonArray>

namespace {

// Moves ShareRecords and ownership offers through their states. A share starts as pending or
// active and ends as declined, revoked, expired or left; the phone mirrors the outcome in
// sharedWith and shareCount, so code that ends or starts a share must update the phone as well. An
// end date takes effect when settleShares runs, not at the moment it passes. An offer has no
// record of its own: it is a set of fields on the phone, open while offeredTo is not empty.
// Refused requests leave by throwing a Refusal, so checks come before writes.
constexpr int shareLimit = 10;
constexpr qint64 resendWaitMs = 60'000;
// Sets the end shown with an offer: one made at time t carries t plus three days.
constexpr qint64 offerOpenMs = 3 * dayMs;
const QString inviteSite = QStringLiteral("https://www.orvane.example/s/");

Refusal notFound(const QString& what) {
    return Refusal{404, QStringLiteral("not_found"), QStringLiteral("There is no such ") + what + u'.'};
}

Refusal badShareControl(const QString& message) { return Refusal{400, QStringLiteral("invalid_request"), message}; }

// The states that count towards shareCount and the share limit; in the others the share is over.
bool open(const ShareRecord& share) { return share.status == u"pending" || share.status == u"active"; }

// The account a request names, by "account_number" or "email"; none for an address without
// an account. Throws for a number no account has, or a body that names neither.
const Account* recipientOf(const Request& request, const Accounts& accounts, QString& email,
                           std::optional<qint64>& number) {
    // A numeric "account_number" takes precedence over "email". `number` is then set and `email`
    // stays empty, and createShare uses that to tell which way the recipient was named. Digits
    // sent as a string are not a number here and fall through to the e-mail.
    const QJsonValue numberValue = request.json.value("account_number");
    if (numberValue.isDouble()) {
        // A fraction becomes -1, which then ends in the 404 unless an account has that number.
        number = numberValue.toInteger(-1);
        for (const Account& account : accounts.all())
            if (account.number && *account.number == *number) return &account;
        throw Refusal{404, QStringLiteral("recipient_not_found"), QStringLiteral("No account has that number.")};
    }
    email = request.json.value("email").toString().trimmed();
    if (email.isEmpty() || !email.contains(u'@'))
        throw Refusal{400, QStringLiteral("invalid_request"), QStringLiteral("Name the recipient by e-mail or account number.")};
    // Null is no error at this point: createShare can invite an address without an account, while
    // offer() refuses it.
    return accounts.find(email);
}

// An end from "expires_at" or "expires_in_days"; none without either.
std::optional<qint64> endOf(const Request& request, qint64 now) {
    // "expires_at" wins when both are sent. If it is not a string, for instance null, the days are
    // looked at instead.
    const QJsonValue at = request.json.value("expires_at");
    if (at.isString()) {
        const QDateTime time = QDateTime::fromString(at.toString(), Qt::ISODateWithMs);
        if (!time.isValid()) throw Refusal{400, QStringLiteral("invalid_request"), QStringLiteral("\"expires_at\" is no time.")};
        // An end equal to now is refused, in line with settleShares, which treats that same moment
        // as expired.
        if (time.toMSecsSinceEpoch() <= now)
            throw Refusal{422, QStringLiteral("invalid_expiry"), QStringLiteral("A share must end in the future.")};
        return time.toMSecsSinceEpoch();
    }
    const QJsonValue days = request.json.value("expires_in_days");
    if (days.isDouble()) {
        // toInt(-1) gives -1 for a fraction, so 1.5 days is refused like 0 or 3651.
        const int count = days.toInt(-1);
        if (count < 1 || count > 3650)
            throw Refusal{422, QStringLiteral("invalid_expiry"), QStringLiteral("A share lasts from 1 to 3650 days.")};
        return now + count * dayMs;
    }
    return std::nullopt;
}

}  // namespace

// The writable lookup. The pointer leads into phones_ and holds as long as that list is not
// reshaped; null means no such phone.
Phone* Phones::findPhone(const QString& id) {
    for (Phone& phone : phones_)
        if (phone.id == id) return &phone;
    return nullptr;
}

// Needs phones_ to be loaded already, and works in two passes: first the shares and offers the
// phones' own fields imply, then the "shares" list, which may add to them or fill them in.
void Phones::loadShares(const Seed& seed) {
    shares_.clear();
    sharesMade_ = 0;
    const qint64 now = clock_.nowMs();
    for (Phone& phone : phones_) {
        if (!phone.sharedWith.isEmpty()) {
            // recordShare also rewrites phone.sharedWith as the account's id, the form
            // settleShares and the revoke route compare with recipientId.
            if (const Account* with = accounts_->find(phone.sharedWith))
                recordShare(phone, *with, QStringLiteral("active"), phone.sharedAfterTransfer);
        }
        // Counts the offer as made at load time, since these two times go into its JSON.
        if (!phone.offeredTo.isEmpty()) {
            phone.offerCreatedMs = now;
            phone.offerExpiresMs = now + offerOpenMs;
        }
    }
    // {"device", "with" (account), "status", "by_number", "expires_in_days", "created_days_ago", "token"}
    for (const QJsonValue& value : seed.array("shares")) {
        const QJsonObject json = value.toObject();
        Phone* phone = findPhone(json.value("device").toString());
        const Account* with = accounts_->find(json.value("with").toString());
        // A broken seed entry stops the load with an exception instead of being skipped.
        if (!phone || !with || with->id == phone->ownerId)
            throw std::runtime_error("a seed share needs a \"device\" and a \"with\" account other than its owner");
        const QString status = json.value("status").toString(QStringLiteral("pending"));
        // An active share the phone's own "shared_with" made already is that share, given details here.
        ShareRecord* made = nullptr;
        // Without this match, an entry that gives details of an existing active share would make a
        // second record and revoke the first.
        for (ShareRecord& existing : shares_)
            if (status == u"active" && existing.phoneId == phone->id && existing.recipientId == with->id && existing.status == u"active")
                made = &existing;
        ShareRecord& share = made ? *made : recordShare(*phone, *with, status, false);
        // Turns the share into one sent by number: an empty e-mail together with an account number
        // is how the rest of the code recognises it.
        if (json.value("by_number").toBool()) {
            share.email.clear();
            share.accountNumber = with->number;
        }
        share.createdMs = now - qint64(json.value("created_days_ago").toDouble(0) * dayMs);
        // A negative number puts the end in the past, and settling the phones below then turns an
        // open share into an expired one.
        if (json.contains("expires_in_days")) share.expiresMs = now + qint64(json.value("expires_in_days").toDouble() * dayMs);
        if (json.value("token").isString()) share.token = json.value("token").toString();
    }
    // Runs last, once statuses and ends are final, and fills in each phone's shareCount.
    for (Phone& phone : phones_) settleShares(phone.id);
}

// Makes a share without the checks of createShare, for the seed, the control route and a share
// back after a transfer. The returned reference points into shares_, so use it before the list
// grows again. Callers settle the phone afterwards, since shareCount is not updated here.
ShareRecord& Phones::recordShare(Phone& phone, const Account& with, const QString& status, bool fromTransfer) {
    ShareRecord share;
    // The first share of a phone keeps the id the phone's record has always given it.
    const QString first = QStringLiteral("sh-") + phone.id;
    // For a phone "p1" the first record becomes "sh-p1"; if that id is in the list, ended or not,
    // the next takes the counter, such as "sh-1".
    const bool taken = std::any_of(shares_.begin(), shares_.end(), [&](const ShareRecord& s) { return s.id == first; });
    share.id = taken ? QStringLiteral("sh-%1").arg(++sharesMade_) : first;
    share.phoneId = phone.id;
    share.recipientId = with.id;
    share.email = with.email;
    share.status = status;
    share.createdMs = clock_.nowMs();
    share.token = QStringLiteral("inv-") + share.id;
    share.fromTransfer = fromTransfer;
    // An active share skips the invite step, so the phone is handed to the account here, as
    // acceptShare does for an accepted one.
    if (status == u"active") {
        phone.sharedWith = with.id;
        phone.sharedAfterTransfer = fromTransfer;
        // One account at a time uses a shared phone here: an earlier active share ends.
        for (ShareRecord& other : shares_)
            if (other.phoneId == phone.id && other.status == u"active") other.status = QStringLiteral("revoked");
    }
    // Appended after the loop that revokes the earlier active shares; done before it, the new
    // share would be revoked too.
    shares_.append(share);
    return shares_.last();
}

// Expires the phone's overdue shares and recounts the open ones. Running it twice in a row changes
// nothing more, so handlers call it freely, both before reading a status and after changing one.
void Phones::settleShares(const QString& phoneId) {
    Phone* phone = findPhone(phoneId);
    if (!phone) return;
    const qint64 now = clock_.nowMs();
    int count = 0;
    for (ShareRecord& share : shares_) {
        if (share.phoneId != phoneId) continue;
        // Open shares alone can expire: a declined or revoked one keeps its status even after its
        // end date.
        if (open(share) && share.expiresMs && *share.expiresMs <= now) {
            // The account loses the phone only if it is still the one using it, so a different
            // current user is left alone.
            if (share.status == u"active" && phone->sharedWith == share.recipientId) phone->sharedWith.clear();
            share.status = QStringLiteral("expired");
        }
        // Evaluated after the change above, so a share that has just expired adds 0.
        count += open(share);
    }
    phone->shareCount = count;
}

// Used for the owner's and the recipient's lists alike. If the phone is gone, the names are empty
// and the share is still listed.
QJsonObject Phones::shareJson(const ShareRecord& share) const {
    const Phone* phone = find(share.phoneId);
    QJsonObject json{{"id", share.id},
                     {"device_id", share.phoneId},
                     {"device_name", phone ? phone->name : QString()},
                     {"owner_email", phone ? phone->ownerEmail : QString()},
                     {"email", share.email},
                     {"status", share.status},
                     {"from_transfer", share.fromTransfer},
                     {"created_at", StandinClock::iso(share.createdMs)},
                     {"expires_at", share.expiresMs ? QJsonValue(StandinClock::iso(*share.expiresMs)) : QJsonValue()}};
    if (share.accountNumber) json.insert("account_number", *share.accountNumber);
    // Given while the invite is unanswered; once accepted or ended, the link drops out of the
    // JSON.
    if (share.status == u"pending") json.insert("invite_url", inviteSite + share.token);
    return json;
}

// Makes sense while an offer is open, as "status" is fixed to "pending" and the addresses are read
// from the phone's present fields. The id comes from the phone's id, so a later offer of the same
// phone has the same one.
QJsonObject Phones::transferJson(const Phone& phone) const {
    QJsonObject json{{"id", "tr-" + phone.id},
                     {"device_id", phone.id},
                     {"device_name", phone.name},
                     {"from_email", phone.ownerEmail},
                     {"to_email", phone.offeredTo},
                     {"status", "pending"},
                     {"plan", phone.plan},
                     {"region", phone.region},
                     {"android_version", phone.androidVersion},
                     {"created_at", StandinClock::iso(phone.offerCreatedMs)},
                     {"expires_at", StandinClock::iso(phone.offerExpiresMs)}};
    if (!phone.offerMessage.isEmpty()) json.insert("message", phone.offerMessage);
    if (!phone.offerCarry.isEmpty()) json.insert("carry", phone.offerCarry);
    if (phone.offeredToNumber) json.insert("to_account_number", *phone.offeredToNumber);
    return json;
}

// Finds a share addressed to the caller, by account id, e-mail or account number. The last two
// matter for an invite not tied to the account yet, such as one mailed before the account existed.
// Someone else's share gives the same 404 as an unknown id.
ShareRecord& Phones::incoming(const QString& id, const Request& request) {
    const Account* me = accounts_->find(request.accountId);
    for (ShareRecord& share : shares_) {
        if (share.id != id || !me) continue;
        // The check for an empty address keeps shares sent by number out of the e-mail comparison.
        const bool mine = share.recipientId == me->id || (!share.email.isEmpty() && share.email.compare(me->email, Qt::CaseInsensitive) == 0) ||
                          (share.accountNumber && me->number && *share.accountNumber == *me->number);
        if (mine) return share;
    }
    throw notFound(QStringLiteral("share"));
}

void Phones::addSharingRoutes(Router& router) {
    using Access = Router::Access;
    // ---- The owner's side
    router.add("GET", "/v1/devices/{}/shares", Access::bearer, [this](Request& r) {
        const Phone& phone = owned(r);
        // Settled before listing, so a share whose end has passed shows as expired.
        settleShares(phone.id);
        QJsonArray list;
        for (const ShareRecord& share : shares_)
            if (share.phoneId == phone.id) list.append(shareJson(share));
        return Reply::json({{"shares", list}});
    });
    router.add("POST", "/v1/devices/{}/shares", Access::bearer, [this](Request& r) { return createShare(r); });
    router.add("PATCH", "/v1/devices/{}/shares/{}", Access::bearer, [this](Request& r) {
        const Phone& phone = owned(r);
        for (ShareRecord& share : shares_) {
            // The ids follow the order of the {} in the path: 0 is the phone, which owned()
            // resolves, and 1 is the share. The phone is compared as well, so a share cannot be
            // reached through another phone.
            if (share.phoneId != phone.id || share.id != r.ids.value(1)) continue;
            if (!open(share)) throw Refusal{409, QStringLiteral("share_not_open"), QStringLiteral("That share has ended.")};
            // A body with neither "expires_at" nor "expires_in_days" clears the end, making the
            // share open-ended. endOf throws before the assignment, so a bad value keeps the old
            // end.
            share.expiresMs = endOf(r, clock_.nowMs());
            return Reply::json({{"share", shareJson(share)}});
        }
        throw notFound(QStringLiteral("share"));
    });
    router.add("DELETE", "/v1/devices/{}/shares/{}", Access::bearer, [this](Request& r) {
        Phone& phone = owned(r);
        for (ShareRecord& share : shares_) {
            if (share.phoneId != phone.id || share.id != r.ids.value(1)) continue;
            // Must come before the status changes, since it depends on the share still being
            // active.
            if (share.status == u"active" && phone.sharedWith == share.recipientId) phone.sharedWith.clear();
            share.status = QStringLiteral("revoked");
            settleShares(phone.id);
            // The id is empty when the invite went to an address without an account; then there is
            // nobody to notify.
            if (!share.recipientId.isEmpty())
                publish_(share.recipientId, {{"type", "notification"},
                                             {"notification_id", QStringLiteral("nt-revoked-") + share.id},
                                             {"kind", "share.revoked"},
                                             {"payload", QJsonObject{{"device_id", phone.id}, {"share_id", share.id}}}});
            return Reply::json(QJsonObject{});
        }
        throw notFound(QStringLiteral("share"));
    });
    router.add("POST", "/v1/devices/{}/shares/{}/resend", Access::bearer, [this](Request& r) {
        const Phone& phone = owned(r);
        for (ShareRecord& share : shares_) {
            if (share.phoneId != phone.id || share.id != r.ids.value(1)) continue;
            if (share.status != u"pending")
                throw Refusal{409, QStringLiteral("share_not_pending"), QStringLiteral("That invite was already answered.")};
            const qint64 now = clock_.nowMs();
            // createShare sets mailedMs too, so the wait starts with the invite itself: a resend
            // 59,999 ms later is refused, one at 60,000 ms goes through.
            if (now - share.mailedMs < resendWaitMs)
                throw Refusal{429, QStringLiteral("code_recently_sent"), QStringLiteral("An invite went out a moment ago.")};
            share.mailedMs = now;
            return Reply::json(QJsonObject{});
        }
        throw notFound(QStringLiteral("share"));
    });

    // ---- The recipient's side
    router.add("GET", "/v1/shares", Access::bearer, [this](Request& r) {
        QJsonArray list;
        // The caller's shares can belong to any phone, so each phone is settled before the list is
        // built.
        for (Phone& phone : phones_) settleShares(phone.id);
        const Account* me = accounts_->find(r.accountId);
        for (const ShareRecord& share : shares_) {
            const bool mine = me && (share.recipientId == me->id || share.email.compare(me->email, Qt::CaseInsensitive) == 0 ||
                                     (share.accountNumber && me->number && *share.accountNumber == *me->number));
            if (mine) list.append(shareJson(share));
        }
        return Reply::json({{"shares", list}});
    });
    // incoming() checks that the invite is the caller's, and acceptShare then checks that it can
    // still be taken.
    router.add("POST", "/v1/shares/{}/accept", Access::bearer,
               [this](Request& r) { return acceptShare(incoming(r.ids.value(0), r), r); });
    router.add("POST", "/v1/shares/{}/decline", Access::bearer, [this](Request& r) {
        ShareRecord& share = incoming(r.ids.value(0), r);
        // An active share cannot be declined; it is given up with "DELETE /v1/shares/{}" instead.
        if (share.status != u"pending")
            throw Refusal{409, QStringLiteral("share_not_pending"), QStringLiteral("That invite was already answered.")};
        share.status = QStringLiteral("declined");
        settleShares(share.phoneId);
        return Reply::json(QJsonObject{});
    });
    // Leaving a phone shared with the caller.
    router.add("DELETE", "/v1/shares/{}", Access::bearer, [this](Request& r) {
        ShareRecord& share = incoming(r.ids.value(0), r);
        // Pending and ended shares count as not found here, since there is no use of the phone to
        // give up.
        if (share.status != u"active") throw notFound(QStringLiteral("share"));
        share.status = QStringLiteral("left");
        if (Phone* phone = findPhone(share.phoneId)) {
            // Clears the phone only if the caller is its current user.
            if (phone->sharedWith == r.accountId) {
                phone->sharedWith.clear();
                phone->sharedAfterTransfer = false;
            }
            settleShares(phone->id);
        }
        return Reply::json(QJsonObject{});
    });
    // The invite link: what it offers, asked without signing in, and taking it.
    router.add("GET", "/v1/shares/invites/{}", Access::open, [this](Request& r) {
        // The token does not tell which phone it belongs to before the search, so every phone is
        // settled first.
        for (Phone& phone : phones_) settleShares(phone.id);
        for (const ShareRecord& share : shares_) {
            if (share.token != r.ids.value(0)) continue;
            // Expiry is the one status answered with an error; for the others the link returns the
            // status as it stands, so the page can show that an invite was already answered.
            if (share.status == u"expired")
                throw Refusal{410, QStringLiteral("invite_expired"), QStringLiteral("This invite has expired.")};
            const Phone* phone = find(share.phoneId);
            return Reply::json({{"status", share.status},
                                {"email", share.email},
                                {"device_name", phone ? phone->name : QString()},
                                {"owner_email", phone ? phone->ownerEmail : QString()},
                                {"expires_at", share.expiresMs ? QJsonValue(StandinClock::iso(*share.expiresMs)) : QJsonValue()}});
        }
        throw Refusal{404, QStringLiteral("not_found"), QStringLiteral("That invite link is not valid.")};
    });
    router.add("POST", "/v1/shares/invites/{}/accept", Access::bearer, [this](Request& r) {
        const Account* me = accounts_->find(r.accountId);
        for (ShareRecord& share : shares_) {
            if (share.token != r.ids.value(0) || !me) continue;
            // Holding the link is not enough: the signed-in account must have the address the
            // invite was sent to, upper and lower case aside.
            if (!share.email.isEmpty() && share.email.compare(me->email, Qt::CaseInsensitive) != 0)
                throw Refusal{403, QStringLiteral("invite_email_mismatch"),
                              QStringLiteral("This invite was sent to ") + share.email + u'.'};
            // Sent by account number: only that account takes it.
            if (share.email.isEmpty() && share.accountNumber && (!me->number || *me->number != *share.accountNumber))
                throw Refusal{403, QStringLiteral("invite_email_mismatch"),
                              QStringLiteral("This invite was sent to another account.")};
            return acceptShare(share, r);
        }
        throw Refusal{404, QStringLiteral("not_found"), QStringLiteral("That invite link is not valid.")};
    });

    // ---- Ownership offers
    router.add("POST", "/v1/devices/{}/transfer", Access::bearer, [this](Request& r) { return offer(r); });
    router.add("DELETE", "/v1/devices/{}/transfer", Access::bearer, [this](Request& r) {
        Phone& phone = owned(r);
        if (phone.offeredTo.isEmpty()) throw notFound(QStringLiteral("offer"));
        // Emptying offeredTo is what withdraws the offer. The message, carry and times stay behind
        // until the next offer overwrites them.
        phone.offeredTo.clear();
        return Reply::json(QJsonObject{});
    });
    router.add("GET", "/v1/transfers", Access::bearer, [this](Request& r) {
        const Account* me = accounts_->find(r.accountId);
        QJsonArray list;
        // Offers are matched by the address stored in offeredTo, including those made by account
        // number, because offer() stores the account's e-mail in both cases.
        for (const Phone& phone : phones_)
            if (me && !phone.offeredTo.isEmpty() && phone.offeredTo.compare(me->email, Qt::CaseInsensitive) == 0)
                list.append(transferJson(phone));
        return Reply::json({{"transfers", list}});
    });
    router.add("POST", "/v1/transfers/{}/accept", Access::bearer, [this](Request& r) { return acceptOffer(r); });
    router.add("POST", "/v1/transfers/{}/decline", Access::bearer, [this](Request& r) {
        const Account* me = accounts_->find(r.accountId);
        for (Phone& phone : phones_) {
            // An empty offeredTo does not match the caller's address, so an offer already
            // withdrawn or answered ends in the 404.
            if ("tr-" + phone.id != r.ids.value(0) || !me || phone.offeredTo.compare(me->email, Qt::CaseInsensitive) != 0)
                continue;
            phone.offeredTo.clear();
            const QJsonObject payload{{"device_id", phone.id}, {"transfer_id", "tr-" + phone.id}};
            publish_(phone.ownerId, {{"type", "notification"},
                                     {"notification_id", QStringLiteral("nt-declined-") + phone.id},
                                     {"kind", "device.transfer.declined"},
                                     {"payload", payload}});
            return Reply::json(QJsonObject{});
        }
        throw notFound(QStringLiteral("offer"));
    });
}

// Checks the caller, the phone, the recipient, the limit and the end, in that order, before a
// record is made; a refusal leaves no new share and uses up no id.
Reply Phones::createShare(const Request& request) {
    Phone& phone = owned(request);
    const Account* me = accounts_->find(request.accountId);
    if (me && !me->emailVerified)
        throw Refusal{403, QStringLiteral("email_not_verified"), QStringLiteral("Confirm your email address first.")};
    if (phone.state == u"expired")
        throw Refusal{409, QStringLiteral("device_expired"), QStringLiteral("Renew this phone before sharing it.")};
    QString email;
    std::optional<qint64> number;
    const Account* with = recipientOf(request, *accounts_, email, number);
    // The second half covers an own address for which the lookup found no account: the e-mail is
    // then compared with the caller's directly.
    if ((with && with->id == phone.ownerId) || (!with && me && email.compare(me->email, Qt::CaseInsensitive) == 0))
        throw Refusal{400, QStringLiteral("cannot_share_with_self"), QStringLiteral("You can't share a phone with yourself.")};
    // Expires overdue shares first, so they neither use up the limit nor block a new invite to the
    // same person.
    settleShares(phone.id);
    int count = 0;
    for (const ShareRecord& share : shares_) {
        if (share.phoneId != phone.id || !open(share)) continue;
        ++count;
        // Compared by account and by address, so an earlier invite is recognised even if it was
        // mailed before that address had an account.
        const bool same = (with && share.recipientId == with->id) ||
                          (!email.isEmpty() && share.email.compare(email, Qt::CaseInsensitive) == 0);
        if (same) throw Refusal{409, QStringLiteral("already_shared"), QStringLiteral("This phone is already shared with them.")};
    }
    // With nine open shares a tenth is made; with ten the request is refused. Ended shares do not
    // count.
    if (count >= shareLimit)
        throw Refusal{409, QStringLiteral("share_limit_reached"), QStringLiteral("This phone is shared with as many people as it can be.")};
    const std::optional<qint64> end = endOf(request, clock_.nowMs());
    ShareRecord share;
    share.id = QStringLiteral("sh-%1").arg(++sharesMade_);
    share.phoneId = phone.id;
    // Left empty for an address without an account; acceptShare fills it in when somebody takes
    // the invite.
    share.recipientId = with ? with->id : QString();
    // When the recipient was named by number, the address is left out, so the owner's share list
    // does not reveal it. The invite link also relies on the empty address to check the number
    // instead.
    share.email = number ? QString() : email.toLower();
    share.accountNumber = number;
    share.status = QStringLiteral("pending");
    share.createdMs = clock_.nowMs();
    share.expiresMs = end;
    share.token = QStringLiteral("inv-") + share.id;
    share.mailedMs = share.createdMs;
    shares_.append(share);
    // Raises the phone's shareCount to include the new invite.
    settleShares(phone.id);
    if (with)
        publish_(with->id, {{"type", "notification"},
                            {"notification_id", QStringLiteral("nt-share-") + share.id},
                            {"kind", "share.received"},
                            {"payload", QJsonObject{{"device_id", phone.id}, {"share_id", share.id}}}});
    return Reply::json({{"share", shareJson(shares_.last())}});
}

// Makes a pending share the phone's active one. Callers must have checked that the invite is for
// the caller, because it is not checked again here. Nothing is appended to shares_ on the way, so
// `share` stays valid throughout.
Reply Phones::acceptShare(ShareRecord& share, const Request& request) {
    Phone* phone = findPhone(share.phoneId);
    // Must run before the status checks: an invite past its end may still say pending until this
    // turns it into expired, and it then gets the 410.
    settleShares(share.phoneId);
    if (share.status == u"expired")
        throw Refusal{410, QStringLiteral("share_expired"), QStringLiteral("This invite has expired.")};
    if (share.status != u"pending" || !phone)
        throw Refusal{409, QStringLiteral("share_not_pending"), QStringLiteral("That invite was already answered.")};
    // One account uses the phone at a time, so accepting ends the share of whoever had it. This
    // share is still pending at this point and is not caught by the loop.
    for (ShareRecord& other : shares_)
        if (other.phoneId == phone->id && other.status == u"active") other.status = QStringLiteral("revoked");
    share.status = QStringLiteral("active");
    // Ties the share to the account that accepted, which matters when the invite was mailed before
    // that account existed.
    share.recipientId = request.accountId;
    phone->sharedWith = request.accountId;
    phone->sharedAfterTransfer = share.fromTransfer;
    settleShares(phone->id);
    return Reply::json({{"share", shareJson(share)}});
}

Reply Phones::offer(const Request& request) {
    Phone& phone = owned(request);
    // One offer per phone at a time; the present one must be withdrawn or answered first.
    if (!phone.offeredTo.isEmpty())
        throw Refusal{409, QStringLiteral("transfer_in_progress"), QStringLiteral("This phone is already on offer.")};
    QString email;
    std::optional<qint64> number;
    const Account* to = recipientOf(request, *accounts_, email, number);
    // Unlike a share, an offer needs an account to take the phone.
    if (!to)
        throw Refusal{404, QStringLiteral("recipient_not_found"),
                      QStringLiteral("No Orvane Cloud account uses that email. You can share the phone with them instead.")};
    if (to->id == phone.ownerId)
        throw Refusal{400, QStringLiteral("cannot_transfer_to_self"), QStringLiteral("The phone is yours already.")};
    // The account's own address is stored even when it was named by number, since accepting and
    // declining compare this field with the caller's e-mail.
    phone.offeredTo = to->email;
    phone.offeredToNumber = number;
    phone.offerMessage = request.json.value("message").toString();
    phone.offerCarry = request.json.value("carry").toObject();
    // Drops a note left by an earlier offer, which acceptOffer would otherwise hand over with this
    // one.
    phone.offerNote.clear();
    phone.offerCreatedMs = clock_.nowMs();
    phone.offerExpiresMs = phone.offerCreatedMs + offerOpenMs;
    return Reply::json({{"transfer", transferJson(phone)}});
}

// Hands the phone over in a fixed order: describe the offer, change the owner, end the old shares,
// share back if asked, then settle and notify. The offer's fields are read before they are
// cleared.
Reply Phones::acceptOffer(const Request& request) {
    const Account* me = accounts_->find(request.accountId);
    Phone* phone = nullptr;
    for (Phone& candidate : phones_)
        if ("tr-" + candidate.id == request.ids.value(0) && me && candidate.offeredTo.compare(me->email, Qt::CaseInsensitive) == 0)
            phone = &candidate;
    if (!phone) throw notFound(QStringLiteral("offer"));
    // Built while the phone still has its old owner and offeredTo; any later, "from_email" would
    // name the new owner and "to_email" would be empty.
    QJsonObject json = transferJson(*phone);
    json.insert("status", "accepted");
    json.insert("note", phone->offerNote);
    // Kept before the owner is replaced; both the share back and the notification need it.
    const QString former = phone->ownerId;
    const bool shareBack = phone->offerCarry.value("share_back").toBool();
    phone->ownerId = me->id;
    phone->ownerEmail = me->email;
    phone->offeredTo.clear();
    phone->sharedWith.clear();
    // The former owner's shares do not pass to the new owner: active ones and unanswered invites
    // both end.
    for (ShareRecord& share : shares_)
        if (share.phoneId == phone->id && open(share)) share.status = QStringLiteral("revoked");
    // Has to follow the loop above, which would otherwise revoke this share as well. It starts as
    // active, so the former owner keeps using the phone without accepting an invite.
    if (shareBack)
        if (const Account* back = accounts_->find(former)) recordShare(*phone, *back, QStringLiteral("active"), true);
    // After the sweep the count is 1 with a share back and 0 without.
    settleShares(phone->id);
    publish_(former, {{"type", "notification"},
                      {"notification_id", QStringLiteral("nt-transfer-%1").arg(phone->id)},
                      {"kind", "device.transfer.accepted"},
                      {"payload", QJsonObject{{"device_id", phone->id}, {"transfer_id", "tr-" + phone->id}}}});
    return Reply::json({{"transfer", json}});
}

// Control routes that put a phone into a given sharing state without signing in. They skip checks
// the normal routes make, such as the share limit and an offer already open, but still require an
// account other than the owner.
void Phones::addSharingControlRoutes(Router& router) {
    // {"id" (phone), "with" (account), "by_number", "status", "expires_in_days", "token"}: a share
    // of the phone to that account, pending unless a status is given.
    router.add("POST", "/__standin/invite", Router::Access::open, [this](Request& r) {
        Phone* phone = findPhone(r.json.value("id").toString());
        if (!phone) throw notFound(QStringLiteral("phone"));
        const Account* with = accounts_->find(r.json.value("with").toString());
        if (!with || with->id == phone->ownerId) throw badShareControl(QStringLiteral("\"with\" must name an account other than the owner."));
        ShareRecord& share = recordShare(*phone, *with, r.json.value("status").toString(QStringLiteral("pending")), false);
        // Clearing the address makes the invite link check the account number, as for a share
        // createShare makes by number.
        if (r.json.value("by_number").toBool()) {
            share.email.clear();
            share.accountNumber = with->number;
        }
        if (r.json.value("expires_in_days").isDouble())
            share.expiresMs = clock_.nowMs() + qint64(r.json.value("expires_in_days").toDouble() * dayMs);
        if (r.json.value("token").isString()) share.token = r.json.value("token").toString();
        const QString id = share.id;
        // Also applies an end of 0 or fewer days at once: a pending share made with
        // "expires_in_days" -1 is already expired when the answer goes out.
        settleShares(phone->id);
        return Reply::json({{"share_id", id}});
    });
    // {"id" (phone), "to" (account), "note", "message", "carry"}: an ownership offer of the phone.
    router.add("POST", "/__standin/offer", Router::Access::open, [this](Request& r) {
        Phone* phone = findPhone(r.json.value("id").toString());
        if (!phone) throw notFound(QStringLiteral("phone"));
        const Account* to = accounts_->find(r.json.value("to").toString());
        if (!to || to->id == phone->ownerId) throw badShareControl(QStringLiteral("\"to\" must name an account other than the owner."));
        // Replaces an offer that is still open, where offer() would refuse with
        // "transfer_in_progress".
        phone->offeredTo = to->email;
        phone->offeredToNumber.reset();
        // The note appears in the answer when the offer is accepted, not in the transfer list.
        phone->offerNote = r.json.value("note").toString();
        phone->offerMessage = r.json.value("message").toString();
        phone->offerCarry = r.json.value("carry").toObject();
        phone->offerCreatedMs = clock_.nowMs();
        phone->offerExpiresMs = phone->offerCreatedMs + offerOpenMs;
        return Reply::json({{"transfer_id", "tr-" + phone->id}});
    });
}
