/*
 * Loads rented phones from a seed, answers list, detail and power requests about them, and plays
 * out power changes over time. load() fills the phone list that the handlers then search, and each
 * handler first finds its phone through owned() or visible(), which throw a Refusal when the
 * caller has no right to it. A power action moves the phone into a passing state at once, answers
 * with that state, and leaves the next move to the clock. moveTo() makes each such change and
 * publishes it, so a client learns of the later states by event.
 */
#include "phones.h"

#include "accounts.h"
#include "catalogue.h"
#include "request.h"
#include "router.h"
#include "seed.h"
#include "standin_clock.h"
#include "standin_settings.h"

#include <QJsonArray>

#include <algorithm>
#include <stdexcept>

namespace {


// A seed's day count, kept within a century so that it converts safely.
qint64 daysMs(const QJsonObject& json, const char* key, double fallback) {
    // Fractions and negative counts are allowed: 0.5 gives 43,200,000 ms, and a negative count
    // puts the moment on the other side of now.
    return static_cast<qint64>(std::clamp(json.value(QLatin1String(key)).toDouble(fallback), -36500.0, 36500.0) * dayMs);
}

// The power actions refuse a phone in one of these states, so that a second chain of scheduled
// moves does not start on top of a running one.
bool transitional(const QString& state) {
    return state == u"starting" || state == u"stopping" || state == u"provisioning" || state == u"reconnecting";
}

Refusal busy() {
    return Refusal{409, QStringLiteral("device_busy"), QStringLiteral("The phone is busy. Try again in a moment.")};
}

Refusal notRunning() {
    return Refusal{409, QStringLiteral("device_not_running"), QStringLiteral("The phone is not running.")};
}

}  // namespace

// The clock, settings and catalogue are kept by reference and must outlive this object. There are
// no phones, and accounts_ is null, until load() runs.
Phones::Phones(StandinClock& clock, const StandinSettings& settings, const Catalogue& catalogue, Publish publish)
    : clock_(clock), settings_(settings), catalogue_(catalogue), publish_(std::move(publish)) {}

// Moves still scheduled for an erased phone do no harm, because moveTo() looks the phone up by id
// and finds nothing. Phones that others shared with this account stay with their owners and only
// lose the share.
int Phones::dropAccount(const QString& accountId) {
    const int erasing = int(phones_.removeIf([&](const Phone& phone) { return phone.ownerId == accountId; }));
    for (Phone& phone : phones_)
        if (phone.sharedWith == accountId) phone.sharedWith.clear();
    wallets_.remove(accountId);
    return erasing;
}

// Starts from nothing each time, so what an earlier load held is already gone if a bad phone makes
// this throw. The accounts must be loaded first, since owners are looked up in them, and must stay
// alive, since a pointer to them is kept.
void Phones::load(const Seed& seed, const Accounts& accounts) {
    phones_.clear();
    accounts_ = &accounts;
    purchases_.clear();
    keyedAnswers_.clear();
    bought_ = 0;
    generated_ = 0;
    wallets_.clear();
    for (const QJsonValue& value : seed.array("accounts")) {
        const QJsonObject json = value.toObject();
        const Account* account = accounts.find(json.value("id").toString());
        // An account without the key gets no entry here; walletOf() creates one at 0 when it is
        // first asked.
        if (account && json.contains("wallet_cents")) wallets_[account->id] = json.value("wallet_cents").toInteger();
    }
    cardPayments_ = seed.json.value("payment_options").toObject().value("card").toBool();
    loadSavedProxies(seed, accounts);
    // Read once, so that the dates of all the phones are measured from the same moment.
    const qint64 now = clock_.nowMs();
    for (const QJsonValue& value : seed.array("phones")) {
        const QJsonObject json = value.toObject();
        Phone phone;
        phone.id = json.value("id").toString();
        const Account* owner = accounts.find(json.value("owner").toString());
        phone.plan = json.value("plan").toString();
        phone.region = json.value("region").toString();
        phone.term = json.value("term").toString(QStringLiteral("month"));
        const auto days = catalogue_.termDays(phone.term);
        // The term's days are checked here because they are dereferenced further down; an unknown
        // term must not get past this point.
        if (phone.id.isEmpty() || !owner || !catalogue_.hasPlan(phone.plan) || !catalogue_.hasRegion(phone.region) || !days) {
            throw std::runtime_error("seed phone \"" + phone.id.toStdString() +
                                     "\" needs an \"id\", and an \"owner\", \"plan\", \"region\" and \"term\" the seed knows");
        }
        // phones_ holds just the phones read so far, so it is the second of two equal ids that is
        // refused. Lookups by id stop at the first match and would not reach a duplicate.
        if (find(phone.id)) throw std::runtime_error("two seed phones have the id \"" + phone.id.toStdString() + "\"");
        phone.ownerId = owner->id;
        phone.ownerEmail = owner->email;
        phone.name = json.value("name").toString();
        phone.model = json.value("model").toString();
        phone.androidVersion = json.value("android_version").toString();
        phone.deviceCode = json.value("device_code").toString();
        phone.state = json.value("state").toString(QStringLiteral("offline"));
        phone.rootEnabled = json.value("root_enabled").toBool();
        // With "created_days_ago" at 3 the phone was created 259,200,000 ms before now.
        phone.createdMs = now - daysMs(json, "created_days_ago", 0);
        phone.lastUsedMs = phone.createdMs;
        phone.priceCents = catalogue_.termPriceCents(phone.plan, phone.term).value_or(0);
        phone.purchasedDays = *days;
        phone.autoRenew = json.value("auto_renew").toBool(true);
        phone.renewsOnMs = now + daysMs(json, "renews_in_days", 30);
        // The presence of the key decides, not its value: 0 means the data is kept until now,
        // while no key leaves the date unset and the subscription reports null.
        if (json.contains("retained_days")) phone.retainedUntilMs = now + daysMs(json, "retained_days", 0);
        loadPaidAhead(phone, json);
        phone.progress = std::clamp(json.value("progress").toInt(100), 0, 100);
        phone.upgrading = json.value("upgrading").toBool();
        // Anything but a string leaves the reason null, and start() lets a suspended phone without
        // a reason be started.
        if (json.value("suspension_reason").isString()) phone.suspensionReason = json.value("suspension_reason");
        if (json.contains("shared_with")) {
            const Account* with = accounts.find(json.value("shared_with").toString());
            // An account can't be both owner and recipient: toJson() tells the two apart by
            // account id and would hide the owner's own share count and pending offer.
            if (!with || with->id == phone.ownerId)
                throw std::runtime_error("seed phone \"" + phone.id.toStdString() +
                                         "\" is shared with an account the seed does not know, or with its owner");
            phone.sharedWith = with->id;
            phone.sharedAfterTransfer = json.value("shared_after_transfer").toBool();
        }
        phone.shareCount = std::max(0, json.value("share_count").toInt());
        phone.offeredTo = json.value("offered_to").toString();
        phone.offerMessage = json.value("offer_message").toString();
        phone.offerNote = json.value("offer_note").toString();
        phone.offerCarry = json.value("offer_carry").toObject();
        loadSettings(phone, json);
        if (json.value("proxy").isObject()) phone.proxy = json.value("proxy");
        // The phone is built apart and added last, so one that fails a check above does not enter
        // the list half read.
        phones_.append(phone);
    }
    loadShares(seed);
}

void Phones::addRoutes(Router& router) {
    using Access = Router::Access;
    router.add("GET", "/v1/devices", Access::bearer, [this](Request& r) { return list(r); });
    // A recipient of a share may read the details too, and the account id passed on shapes the
    // answer for that viewer. The power routes below go through owned() and refuse a recipient.
    router.add("GET", "/v1/devices/{}", Access::bearer, [this](Request& r) {
        const Phone& phone = visible(r);
        return Reply::json({{"device", toJson(phone, r.accountId)}, {"subscription", subscriptionJson(phone)}});
    });
    router.add("POST", "/v1/devices/{}/start", Access::bearer, [this](Request& r) { return start(r); });
    router.add("POST", "/v1/devices/{}/stop", Access::bearer, [this](Request& r) { return stop(r); });
    router.add("POST", "/v1/devices/{}/restart", Access::bearer, [this](Request& r) { return restart(r); });
    addChangeRoutes(router);
    addSettingsRoutes(router);
    addBillingRoutes(router);
    addUpgradeRoutes(router);
    addProxyRoutes(router);
    addSharingRoutes(router);
}

// The pointer leads into phones_ and holds only until phones are added or removed, so keep the id
// for anything that runs later.
const Phone* Phones::find(const QString& id) const {
    for (const Phone& phone : phones_) {
        if (phone.id == id) return &phone;
    }
    return nullptr;
}

// Someone else's phone gets the same 404 as an unknown id, so the answer does not reveal that it
// exists. The reference holds only until the list of phones changes.
Phone& Phones::owned(const Request& request) {
    const QString id = request.ids.value(0);
    for (Phone& phone : phones_) {
        if (phone.id == id && phone.ownerId == request.accountId) return phone;
    }
    throw Refusal{404, QStringLiteral("not_found"), QStringLiteral("There is no such phone.")};
}

const Phone& Phones::visible(const Request& request) const {
    const QString id = request.ids.value(0);
    for (const Phone& phone : phones_) {
        if (phone.id == id && (phone.ownerId == request.accountId || phone.sharedWith == request.accountId)) return phone;
    }
    throw Refusal{404, QStringLiteral("not_found"), QStringLiteral("There is no such phone.")};
}

// Pages by position among the phones the caller owns or is shared. With 45 phones and a page size
// of 20, the answers carry "c20", then "c40", then no cursor with the last 5.
Reply Phones::list(const Request& request) const {
    int limit = settings_.pageSize;
    if (request.query.hasQueryItem(QStringLiteral("limit"))) {
        bool ok = false;
        const int asked = request.queryValue(QStringLiteral("limit")).toInt(&ok);
        if (!ok || asked < 1) {
            throw Refusal{400, QStringLiteral("invalid_request"), QStringLiteral("\"limit\" must be a positive number."),
                          false, {{"field", "limit"}}};
        }
        // A limit above the page size is lowered without an error: asking for 100 with a page size
        // of 20 gives 20.
        limit = std::min(limit, asked);
    }
    qsizetype offset = 0;
    if (request.query.hasQueryItem(QStringLiteral("cursor"))) {
        const QString cursor = request.queryValue(QStringLiteral("cursor"));
        bool ok = false;
        // Without the leading "c", ok stays false and the cursor is refused, as is a bare "c". An
        // offset past the end is accepted and gives an empty page with no next cursor.
        offset = cursor.startsWith(u'c') ? cursor.mid(1).toLongLong(&ok) : -1;
        if (!ok || offset < 0) {
            throw Refusal{400, QStringLiteral("invalid_cursor"), QStringLiteral("That cursor is not valid.")};
        }
    }

    QList<const Phone*> mine;
    for (const Phone& phone : phones_) {
        if (phone.ownerId == request.accountId || phone.sharedWith == request.accountId) mine.append(&phone);
    }
    QJsonArray page;
    for (qsizetype i = offset; i < mine.size() && page.size() < limit; ++i)
        page.append(toJson(*mine[i], request.accountId));
    QJsonObject answer{{"devices", page}};
    if (offset + page.size() < mine.size()) answer.insert("next_cursor", QStringLiteral("c%1").arg(offset + page.size()));
    return Reply::json(answer);
}

// Starting a phone that is already online succeeds without an event, a scheduled move or a new
// last-used time. A phone suspended with a reason, or in some other state not handled here, gets a
// 409.
Reply Phones::start(const Request& request) {
    Phone& phone = owned(request);
    if (transitional(phone.state)) throw busy();
    // A phone suspended for no stated reason may be started; one suspended for money may not.
    if (phone.state == u"offline" || (phone.state == u"suspended" && phone.suspensionReason.isNull())) {
        phone.lastUsedMs = clock_.nowMs();
        moveTo(phone.id, QStringLiteral("starting"));
        later(phone.id, settings_.startMs, QStringLiteral("online"));
    } else if (phone.state != u"online") {
        throw Refusal{409, QStringLiteral("device_not_ready"), QStringLiteral("This phone can't be started right now.")};
    }
    return Reply::json({{"device", toJson(phone)}});
}

Reply Phones::stop(const Request& request) {
    Phone& phone = owned(request);
    if (transitional(phone.state)) throw busy();
    if (phone.state != u"online") throw notRunning();
    // moveTo() changes the very element that phone refers to, so the answer below already says
    // "stopping".
    moveTo(phone.id, QStringLiteral("stopping"));
    later(phone.id, settings_.stopMs, QStringLiteral("offline"));
    return Reply::json({{"device", toJson(phone)}});
}

// The phone goes from stopping straight to starting and is not announced as offline. With a stop
// time of 2,000 ms and a start time of 3,000 ms it is starting after 2,000 ms and online after
// 5,000 ms.
Reply Phones::restart(const Request& request) {
    Phone& phone = owned(request);
    if (transitional(phone.state)) throw busy();
    if (phone.state != u"online") throw notRunning();
    moveTo(phone.id, QStringLiteral("stopping"));
    // The callback runs long after this request, when the reference to the phone may no longer
    // hold, so it captures a copy of the id.
    const QString id = phone.id;
    later(id, settings_.stopMs, QStringLiteral("starting"),
          [this, id] { later(id, settings_.startMs, QStringLiteral("online")); });
    return Reply::json({{"device", toJson(phone)}});
}

// Sets the state whatever it was before, so checking whether the move is allowed is up to the
// caller. An unknown id changes and publishes nothing. The event goes to the owner's account, not
// to one the phone is shared with.
void Phones::moveTo(const QString& phoneId, const QString& state) {
    for (Phone& phone : phones_) {
        if (phone.id != phoneId) continue;
        phone.state = state;
        // A reason belongs to a suspension only: a phone that leaves it keeps none.
        if (state != u"suspended") phone.suspensionReason = QJsonValue::Null;
        publish_(phone.ownerId, {{"type", "device.state"}, {"device_id", phone.id}, {"state", state}});
    }
}

// Runs the same chain as restart() but checks neither the owner nor the state, which the caller
// must have done.
void Phones::restartPhone(const QString& phoneId) {
    moveTo(phoneId, QStringLiteral("stopping"));
    later(phoneId, settings_.stopMs, QStringLiteral("starting"),
          [this, phoneId] { later(phoneId, settings_.startMs, QStringLiteral("online")); });
}

// Everything is captured by value because the caller is gone when the clock fires. The follow-up
// runs after the move, so a delay it schedules counts from the new state.
void Phones::later(const QString& phoneId, int delayMs, const QString& state, std::function<void()> then) {
    clock_.schedule(delayMs, [this, phoneId, state, then = std::move(then)] {
        moveTo(phoneId, state);
        if (then) then();
    });
}

// A viewer the phone is shared with gets a share count of 0, no pending transfer, and a
// "shared_from" part naming the owner. Progress reads 100 outside provisioning, and the thumbnail
// is null until a first capture.
QJsonObject Phones::toJson(const Phone& phone, const QString& viewer) const {
    QJsonObject json{{"id", phone.id},
            {"name", phone.name},
            {"model", phone.model},
            {"model_profile", phone.modelProfile},
            {"model_on_device", false},
            {"android_version", phone.androidVersion},
            {"device_code", phone.deviceCode},
            {"region", phone.region},
            {"plan", phone.plan},
            {"state", phone.state},
            {"state_progress", phone.state == u"provisioning" ? phone.progress : 100},
            {"suspension_reason", phone.suspensionReason},
            {"root_enabled", phone.rootEnabled},
            {"upgrading", phone.upgrading},
            {"deleting", false},
            {"purchased_days", phone.purchasedDays},
            {"share_count", viewer == phone.sharedWith ? 0 : phone.shareCount},
            {"created_at", StandinClock::iso(phone.createdMs)},
            {"last_used_at", StandinClock::iso(phone.lastUsedMs)},
            {"thumbnail", phone.capture > 0 ? QJsonValue(thumbnailJson(phone)) : QJsonValue(QJsonValue::Null)},
            {"restart_schedule", phone.restartSchedule},
            {"stream", QJsonObject{{"quality", phone.streamQuality}, {"resolution", phone.resolution}}}};
    if (!phone.offeredTo.isEmpty() && viewer != phone.sharedWith)
        json.insert("pending_transfer", transferJson(phone));
    // The empty check matters: without it, a call that names no viewer would match a phone shared
    // with nobody, as both ids are empty.
    if (!viewer.isEmpty() && viewer == phone.sharedWith) {
        // Used when no active share record matches, as a phone can be shared by its own fields
        // alone; phone "p1" then gives "sh-p1".
        QString shareId = "sh-" + phone.id;
        for (const ShareRecord& share : shares_)
            if (share.phoneId == phone.id && share.recipientId == viewer && share.status == u"active") shareId = share.id;
        json.insert("shared_from", QJsonObject{{"share_id", shareId},
                                               {"owner_email", phone.ownerEmail},
                                               {"from_transfer", phone.sharedAfterTransfer}});
    }
    return json;
}

// The price is for the whole term, not per month. "retained_until" is null unless a date is set.
QJsonObject Phones::subscriptionJson(const Phone& phone) const {
    return {{"term", phone.term},
            {"price_cents", phone.priceCents},
            {"auto_renew", phone.autoRenew},
            {"renews_on", StandinClock::iso(phone.renewsOnMs)},
            {"retained_until", phone.retainedUntilMs ? QJsonValue(StandinClock::iso(*phone.retainedUntilMs)) : QJsonValue()},
            {"purchased_days", phone.purchasedDays},
            {"coupon", QJsonValue::Null}};
}
