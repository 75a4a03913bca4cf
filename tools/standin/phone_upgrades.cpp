// Moving a phone to a bigger plan and refunding paid time that has not started, both paid
// through the owner's wallet, with the quotes shown before either.

#include "phones.h"

#include "catalogue.h"
#include "request.h"
#include "router.h"
#include "standin_clock.h"
#include "standin_settings.h"

#include <QJsonArray>

#include <stdexcept>

#include <algorithm>
#include <cmath>

namespace {

// The paid time of a phone as periods of its own term: the one running now and the whole ones
// after it, which have not started yet.
struct UpgradePaidTime {
    qint64 periodMs = dayMs;
    qint64 leftMs = 0;            // until the paid time ends
    int notStarted = 0;           // whole periods after the running one
    qint64 runningEndsMs = 0;

    double leftDays() const { return double(leftMs) / dayMs; }
    double runningLeftDays() const { return double(leftMs - notStarted * periodMs) / dayMs; }
};

// The term running now as it was paid: the phone's own until a change made that the renewals'.
PaidAheadLeg runningLegOf(const Phone& phone) {
    return phone.runningLeg.value_or(PaidAheadLeg{phone.term, phone.priceCents, phone.purchasedDays});
}

UpgradePaidTime upgradePaidTimeOf(const Phone& phone, qint64 nowMs) {
    UpgradePaidTime paid;
    paid.periodMs = std::max(1, runningLegOf(phone).purchasedDays) * dayMs;
    paid.leftMs = std::max<qint64>(0, phone.renewsOnMs - nowMs);
    if (paid.leftMs > 0) paid.notStarted = int((paid.leftMs - 1) / paid.periodMs);
    paid.runningEndsMs = phone.renewsOnMs - paid.notStarted * paid.periodMs;
    return paid;
}

// Cents for `days` of a period of `periodDays` that costs `priceCents`.
qint64 upgradeProRata(qint64 priceCents, double days, int periodDays) {
    return std::llround(double(priceCents) * days / std::max(1, periodDays));
}

// Where the running term of a phone with its terms ahead laid out ends: the first of them starts.
qint64 laidOutRunningEnds(const Phone& phone) {
    qint64 aheadMs = 0;
    for (const PaidAheadLeg& leg : phone.paidAhead) aheadMs += leg.purchasedDays * dayMs;
    return phone.renewsOnMs - aheadMs;
}

bool upgradeAllowedIn(const Phone& phone) {
    return !phone.upgrading && (phone.state == u"online" || phone.state == u"offline");
}

Refusal upgradeRouteRefusal(int status, const char* code, const char* message) {
    return Refusal{status, QString::fromLatin1(code), QString::fromLatin1(message)};
}

}  // namespace

void Phones::addUpgradeRoutes(Router& router) {
    using Access = Router::Access;
    router.add("GET", "/v1/devices/{}/subscription/upgrade", Access::bearer,
               [this](Request& r) { return Reply::json(upgradeQuoteOf(owned(r), r.accountId)); });
    router.add("POST", "/v1/devices/{}/subscription/upgrade", Access::bearer,
               [this](Request& r) { return onceByKey(r, [this, &r] { return upgrade(r); }); });
    router.add("GET", "/v1/devices/{}/subscription/refund", Access::bearer,
               [this](Request& r) { return Reply::json(refundQuoteOf(owned(r), r.accountId)); });
    router.add("POST", "/v1/devices/{}/subscription/refund", Access::bearer,
               [this](Request& r) { return onceByKey(r, [this, &r] { return refund(r); }); });
}

// The plans whose monthly price is above the phone's, in the catalogue's order, each with what
// moving to it costs for the paid time left: the new plan's price for those days, less what
// the days are worth on the old one.
QJsonObject Phones::upgradeQuoteOf(const Phone& phone, const QString& accountId) const {
    const UpgradePaidTime paid = upgradePaidTimeOf(phone, clock_.nowMs());
    const PaidAheadLeg running = runningLegOf(phone);
    const double days = paid.leftDays();
    const qint64 credit = upgradeProRata(running.paidCents, days, running.purchasedDays);
    QJsonArray options;
    for (const QJsonObject& plan : biggerPlans(phone)) {
        const QString planId = plan.value("id").toString();
        const qint64 next = catalogue_.termPriceCents(planId, phone.term).value_or(0);
        const qint64 remaining = upgradeProRata(catalogue_.termPriceCents(planId, running.term).value_or(0), days,
                                                running.purchasedDays);
        options.append(QJsonObject{{"plan", plan},
                                   {"credit_cents", credit},
                                   {"remaining_price_cents", remaining},
                                   {"due_cents", std::max<qint64>(0, remaining - credit)},
                                   {"leftover_cents", std::max<qint64>(0, credit - remaining)},
                                   {"next_period_price_cents", next}});
    }
    return {{"term", running.term},
            {"renews_on", StandinClock::iso(phone.renewsOnMs)},
            {"purchased_days", running.purchasedDays},
            {"remaining_days", days},
            {"spent_cents", running.paidCents},
            {"credit_cents", credit},
            {"wallet_balance_cents", wallets_.value(accountId)},
            {"upgradable", upgradeAllowedIn(phone)},
            {"options", options}};
}

QList<QJsonObject> Phones::biggerPlans(const Phone& phone) const {
    qint64 own = 0;
    for (const QJsonValue& value : catalogue_.plans())
        if (value.toObject().value("id").toString() == phone.plan) own = value.toObject().value("price_cents").toInteger();
    QList<QJsonObject> bigger;
    for (const QJsonValue& value : catalogue_.plans()) {
        QJsonObject plan = value.toObject();
        if (plan.value("price_cents").toInteger() <= own) continue;
        plan.remove("offers");
        plan.remove("term_ids");
        bigger << plan;
    }
    return bigger;
}

// Switches the plan at once and rebuilds the phone: in maintenance, flagged as upgrading, then
// back online, or off when it was off, once the start time has passed. Periods paid ahead are
// priced on the old plan, so they are to be refunded first.
Reply Phones::upgrade(const Request& request) {
    Phone& phone = owned(request);
    const QString planId = request.text("plan_id");
    if (!upgradeAllowedIn(phone))
        throw upgradeRouteRefusal(409, "device_busy", "The phone can be upgraded only while it is online or off.");
    const QJsonObject quote = upgradeQuoteOf(phone, request.accountId);
    QJsonObject option;
    for (const QJsonValue& value : quote.value("options").toArray())
        if (value.toObject().value("plan").toObject().value("id").toString() == planId) option = value.toObject();
    if (option.isEmpty()) throw upgradeRouteRefusal(409, "not_an_upgrade", "That plan is not an upgrade for this phone.");
    if (!phone.paidAhead.isEmpty() || upgradePaidTimeOf(phone, clock_.nowMs()).notStarted > 0)
        throw upgradeRouteRefusal(409, "unused_time_first", "Refund the time paid ahead before upgrading.");
    if (!catalogue_.hasRoom(phone.region, planId))
        throw upgradeRouteRefusal(409, "capacity_unavailable", "No capacity for that plan in this region right now.");
    const qint64 due = option.value("due_cents").toInteger();
    qint64& balance = wallets_[request.accountId];
    if (balance < due) {
        throw Refusal{402, QStringLiteral("insufficient_balance"),
                      QStringLiteral("Your balance is too low for this. Add money and try again."), false,
                      {{"short_cents", due - balance}}};
    }
    balance += option.value("leftover_cents").toInteger() - due;
    phone.plan = planId;
    phone.priceCents = option.value("next_period_price_cents").toInteger();
    if (phone.runningLeg) phone.runningLeg->paidCents = catalogue_.termPriceCents(planId, phone.runningLeg->term).value_or(0);
    phone.upgrading = true;
    const QString before = phone.state;
    moveTo(phone.id, QStringLiteral("maintenance"));
    const QString id = phone.id;
    clock_.schedule(settings_.startMs, [this, id, before] {
        Phone* rebuilt = findPhone(id);
        if (!rebuilt || !rebuilt->upgrading) return;
        // Cleared first: a client that re-reads on the state change sees it settled.
        rebuilt->upgrading = false;
        moveTo(id, before);
    });
    return Reply::json({{"device", toJson(phone)}, {"subscription", subscriptionJson(phone)}});
}

void Phones::loadPaidAhead(Phone& phone, const QJsonObject& seed) const {
    phone.daysNotRefundable = std::max(0, seed.value("days_not_refundable").toInt());
    for (const QJsonValue& value : seed.value("paid_ahead").toArray()) {
        const QJsonObject leg = value.toObject();
        if (leg.contains("upgrade_share_cents")) {
            phone.paidAhead.append({phone.term, leg.value("upgrade_share_cents").toInteger(), 0});
            continue;
        }
        const QString term = leg.value("term").toString();
        const std::optional<int> days = catalogue_.termDays(term);
        if (!days) throw std::runtime_error("seed phone \"" + phone.id.toStdString() + "\" pays ahead for an unknown term");
        phone.paidAhead.append({term, catalogue_.termPriceCents(phone.plan, term).value_or(0), *days});
    }
}

// The terms paid ahead as they stand, after refunds and extensions: the seed's are where the
// phone started, not where it is.
QJsonArray Phones::savedPaidAhead(const Phone& phone) {
    QJsonArray legs;
    for (const PaidAheadLeg& leg : phone.paidAhead)
        legs.append(QJsonObject{{"term", leg.term}, {"paid_cents", leg.paidCents}, {"purchased_days", leg.purchasedDays}});
    return legs;
}

// A file from before they were kept has none, and the phone keeps the seed's.
QList<PaidAheadLeg> Phones::restoredPaidAhead(const QJsonArray& saved) const {
    QList<PaidAheadLeg> legs;
    for (const QJsonValue& value : saved) {
        const QJsonObject leg = value.toObject();
        const QString term = leg.value("term").toString();
        if (!catalogue_.termDays(term)) continue;
        legs.append({term, std::max<qint64>(0, leg.value("paid_cents").toInteger()),
                     std::max(0, leg.value("purchased_days").toInt())});
    }
    return legs;
}

QJsonValue Phones::savedRunningTerm(const Phone& phone) {
    if (!phone.runningLeg) return QJsonValue::Null;
    const PaidAheadLeg& leg = *phone.runningLeg;
    return QJsonObject{{"term", leg.term}, {"paid_cents", leg.paidCents}, {"purchased_days", leg.purchasedDays}};
}

std::optional<PaidAheadLeg> Phones::restoredRunningTerm(const QJsonValue& saved) const {
    const QJsonObject leg = saved.toObject();
    const QString term = leg.value("term").toString();
    if (!catalogue_.termDays(term)) return std::nullopt;
    return PaidAheadLeg{term, std::max<qint64>(0, leg.value("paid_cents").toInteger()),
                        std::max(1, leg.value("purchased_days").toInt())};
}

QJsonObject Phones::refundQuoteOf(const Phone& phone, const QString& accountId) const {
    const qint64 now = clock_.nowMs();
    const QJsonValue balance = wallets_.value(accountId);
    if (phone.state == u"expired" || phone.renewsOnMs <= now) {
        return {{"refundable", false},
                {"reason", "Nothing paid is left on this phone."},
                {"unused", QJsonArray()},
                {"wallet_balance_cents", balance}};
    }
    if (!phone.paidAhead.isEmpty()) return laidOutRefundQuote(phone, now, balance);
    const UpgradePaidTime paid = upgradePaidTimeOf(phone, now);
    const PaidAheadLeg leg = runningLegOf(phone);
    const double running = paid.runningLeftDays();
    QJsonArray unused;
    for (int i = 0; i < paid.notStarted; ++i) {
        unused.append(QJsonObject{{"term", leg.term},
                                  {"starts_on", StandinClock::iso(paid.runningEndsMs + i * paid.periodMs)},
                                  {"paid_cents", leg.paidCents},
                                  {"purchased_days", leg.purchasedDays},
                                  {"remaining_days", leg.purchasedDays},
                                  {"refund_cents", leg.paidCents}});
    }
    const QJsonObject current{{"term", leg.term},
                              {"starts_on", StandinClock::iso(paid.runningEndsMs - paid.periodMs)},
                              {"paid_cents", leg.paidCents},
                              {"purchased_days", leg.purchasedDays},
                              {"remaining_days", running},
                              {"refund_cents", upgradeProRata(leg.paidCents, running, leg.purchasedDays)}};
    // Giving back the periods bought ahead also stops the next renewal.
    return {{"refundable", true},
            {"current", current},
            {"unused", unused},
            {"unused_days_not_refundable", 0},
            {"ends_on_if_unused_refunded", StandinClock::iso(paid.runningEndsMs)},
            {"retained_until_if_ended", StandinClock::iso(now + 7 * dayMs)},
            {"auto_renew_after_refund", paid.notStarted > 0 ? false : phone.autoRenew},
            {"wallet_balance_cents", balance}};
}

// The quote of a phone whose terms ahead are laid out: each as it was paid, then the running
// term, which ends where the first of them would start.
QJsonObject Phones::laidOutRefundQuote(const Phone& phone, qint64 now, const QJsonValue& balance) const {
    const qint64 runningEnds = laidOutRunningEnds(phone);
    const double running = std::max(0.0, double(runningEnds - now) / dayMs);
    QJsonArray unused;
    qint64 starts = runningEnds;
    for (const PaidAheadLeg& leg : phone.paidAhead) {
        QJsonObject item{{"term", leg.term},
                         {"paid_cents", leg.paidCents},
                         {"purchased_days", leg.purchasedDays},
                         {"remaining_days", leg.purchasedDays},
                         {"refund_cents", leg.paidCents}};
        if (leg.purchasedDays > 0) item.insert("starts_on", StandinClock::iso(starts));
        starts += leg.purchasedDays * dayMs;
        unused.append(item);
    }
    const PaidAheadLeg leg = runningLegOf(phone);
    const QJsonObject current{{"term", leg.term},
                              {"starts_on", StandinClock::iso(runningEnds - leg.purchasedDays * dayMs)},
                              {"paid_cents", leg.paidCents},
                              {"purchased_days", leg.purchasedDays},
                              {"remaining_days", running},
                              {"refund_cents", upgradeProRata(leg.paidCents, running, leg.purchasedDays)}};
    return {{"refundable", true},
            {"current", current},
            {"unused", unused},
            {"unused_days_not_refundable", phone.daysNotRefundable},
            {"ends_on_if_unused_refunded", StandinClock::iso(runningEnds)},
            {"retained_until_if_ended", StandinClock::iso(now + 7 * dayMs)},
            {"auto_renew_after_refund", false},
            {"wallet_balance_cents", balance}};
}

// Gives the periods that have not started back to the wallet; the running one ends the paid time.
Reply Phones::refund(const Request& request) {
    Phone& phone = owned(request);
    if (request.text("scope") != u"unused")
        throw upgradeRouteRefusal(400, "invalid_request", "Only time that has not started can be refunded here.");
    const qint64 now = clock_.nowMs();
    if (!phone.paidAhead.isEmpty() && phone.state != u"expired" && phone.renewsOnMs > now) {
        qint64 refunded = 0;
        for (const PaidAheadLeg& leg : phone.paidAhead) refunded += leg.paidCents;
        wallets_[request.accountId] += refunded;
        phone.renewsOnMs = laidOutRunningEnds(phone);
        phone.paidAhead.clear();
        phone.autoRenew = false;
        return Reply::json({{"refunded_cents", refunded}, {"subscription", subscriptionJson(phone)}});
    }
    const UpgradePaidTime paid = upgradePaidTimeOf(phone, now);
    if (phone.state == u"expired" || paid.notStarted == 0)
        throw upgradeRouteRefusal(409, "nothing_to_refund", "No paid time is waiting to start on this phone.");
    const qint64 refunded = qint64(paid.notStarted) * runningLegOf(phone).paidCents;
    wallets_[request.accountId] += refunded;
    phone.renewsOnMs = paid.runningEndsMs;
    phone.autoRenew = false;
    return Reply::json({{"refunded_cents", refunded}, {"subscription", subscriptionJson(phone)}});
}

void Phones::keepRunningTerm(Phone& phone, qint64 nowMs, bool layOut) {
    if (phone.state == u"expired" || phone.renewsOnMs <= nowMs) {
        // Nothing runs: what is paid next starts afresh.
        phone.runningLeg.reset();
        phone.paidAhead.clear();
        return;
    }
    if (!phone.runningLeg) phone.runningLeg = runningLegOf(phone);
    if (!layOut || !phone.paidAhead.isEmpty()) return;
    const int notStarted = upgradePaidTimeOf(phone, nowMs).notStarted;
    for (int i = 0; i < notStarted; ++i) phone.paidAhead.append(*phone.runningLeg);
}
