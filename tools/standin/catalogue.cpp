/*
 * Answers what can be bought, where and how it can be paid for, both as public JSON and through
 * lookups for other code. load() fills the arrays from the seed, and the lookups scan them by
 * identifier. Plans are stored in their raw form, with "offers" and "term_ids"; the plans route
 * works out the terms and prices from them on each request. A change made through the control
 * route therefore shows in the next answer and in termPriceCents() alike.
 */
#include "catalogue.h"

#include "request.h"
#include "router.h"
#include "seed.h"

#include <cmath>
#include <stdexcept>

namespace {

// Gives the first match, or an empty object that callers read as "not found". Reading a key from
// that empty object yields the default, which is why rootAvailable() is false for an unknown plan.
QJsonObject byKey(const QJsonArray& list, const char* key, const QString& value) {
    for (const QJsonValue& item : list) {
        if (item.toObject().value(QLatin1String(key)).toString() == value) return item.toObject();
    }
    return {};
}

// A value that is not a string, such as a numeric id, reads as empty and is refused too. An empty
// list passes.
void requireKey(const QJsonArray& list, const char* key, const char* what) {
    for (const QJsonValue& item : list) {
        if (item.toObject().value(QLatin1String(key)).toString().isEmpty()) {
            throw std::runtime_error(std::string("every seed ") + what + " needs a \"" + key + "\"");
        }
    }
}

QString dollars(qint64 cents) {
    // The cents are padded to two digits: 1205 gives 12 and 5, shown as "$12.05".
    return QStringLiteral("$%1.%2").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0'));
}

}  // namespace

void Catalogue::load(const Seed& seed) {
    plans_ = seed.array("plans");
    terms_ = seed.array("terms");
    regions_ = seed.array("regions");
    iceServers_ = seed.array("ice_servers");
    paymentOptions_ = seed.json.value(QLatin1String("payment_options")).toObject();
    // The checks run after the members are assigned, so when one throws, the catalogue already
    // holds the new seed's data.
    requireKey(plans_, "id", "plan");
    requireKey(terms_, "id", "term");
    requireKey(regions_, "code", "region");
}

void Catalogue::addRoutes(Router& router) {
    using Access = Router::Access;
    router.add("GET", "/v1/plans", Access::open, [this](Request&) {
        QJsonArray plans;
        for (const QJsonValue& value : plans_) {
            QJsonObject plan = value.toObject();
            // A plan may offer only some terms ("term_ids"); the others are not for sale on it.
            const QJsonArray offered = plan.take("term_ids").toArray();
            // Offers are internal and leave the copy here; offerOf() below reads them from the
            // untouched value instead.
            plan.remove("offers");
            QJsonArray terms;
            for (const QJsonValue& term : terms_) {
                const QJsonObject t = term.toObject();
                const QString termId = t.value("id").toString();
                // An empty or missing "term_ids" means that the plan is sold for every term.
                if (!offered.isEmpty() && !offered.contains(termId)) continue;
                const qint64 price = termPriceCents(plan.value("id").toString(), termId).value_or(0);
                const double factor = t.value("price_factor").toDouble(1.0);
                const QJsonObject own = offerOf(value.toObject(), termId);
                // The offer's own display text and savings win. Otherwise the savings follow from
                // the term's factor: 0.85 gives 15, while 1.2 would give -20 and is raised to 0.
                QJsonObject offer{
                    {"term", QJsonObject{{"id", termId}, {"name", t.value("name")}, {"days", t.value("days")}}},
                    {"price_cents", price},
                    {"on_sale", own.value("on_sale").toBool()},
                    {"display", own.value("display").toString(dollars(price))},
                    {"savings_pct", own.contains("savings_pct")
                                        ? own.value("savings_pct").toInt()
                                        : std::max(0, static_cast<int>(std::lround((1.0 - factor) * 100)))}};
                // These two keys are left out altogether when the offer lacks them, rather than
                // sent as null.
                if (own.contains("list_price_cents")) offer.insert("list_price_cents", own.value("list_price_cents"));
                if (own.contains("sale_label")) offer.insert("sale_label", own.value("sale_label"));
                terms.append(offer);
            }
            plan.insert("terms", terms);
            plans.append(plan);
        }
        return Reply::json({{"plans", plans}});
    });
    router.add("GET", "/v1/regions", Access::open,
               [this](Request&) { return Reply::json({{"regions", regions_}, {"ice_servers", iceServers_}}); });
    router.add("GET", "/v1/billing/payment-options", Access::open,
               [this](Request&) {
                   QJsonObject options = paymentOptions_;
                   // Calling an unset std::function throws, hence the test. Without the hook, the
                   // seed's own "card" value stands; with it, the copy is overwritten and the
                   // stored options stay as loaded.
                   if (cardPaymentsOn) options.insert("card", cardPaymentsOn());
                   return Reply::json({{"payment_options", options}});
               });
}

void Catalogue::addControlRoutes(Router& router) {
    router.add("POST", "/__standin/catalogue", Router::Access::open, [this](Request& r) { return change(r); });
}

Reply Catalogue::change(const Request& request) {
    // Everything is checked before anything changes, so a refused change leaves the catalogue.
    QJsonArray plans = plans_;
    QJsonArray regions = regions_;
    for (const QJsonValue& item : request.json.value("offers").toArray()) {
        // "plan" is taken out because the offer is stored inside its plan. "term" stays in, as
        // offerOf() searches by it.
        QJsonObject offer = item.toObject();
        const QString planId = offer.take("plan").toString();
        const QString termId = offer.value("term").toString();
        if (byKey(terms_, "id", termId).isEmpty())
            throw Refusal{400, QStringLiteral("invalid_request"), QStringLiteral("There is no such term.")};
        bool found = false;
        for (qsizetype i = 0; i < plans.size(); ++i) {
            QJsonObject plan = plans[i].toObject();
            if (plan.value("id").toString() != planId) continue;
            QJsonArray offers = plan.value("offers").toArray();
            // Runs backwards so that a removal does not shift the entries still to be visited.
            // With the append that follows, the plan has one offer for the term. The old offer is
            // replaced whole: a new one without "price_cents" brings back the pro rata price.
            for (qsizetype j = offers.size() - 1; j >= 0; --j)
                if (offers[j].toObject().value("term").toString() == termId) offers.removeAt(j);
            offers.append(offer);
            plan.insert("offers", offers);
            plans[i] = plan;
            found = true;
        }
        if (!found) throw Refusal{400, QStringLiteral("invalid_request"), QStringLiteral("There is no such plan.")};
    }
    for (const QJsonValue& item : request.json.value("regions").toArray()) {
        const QJsonObject change = item.toObject();
        bool found = false;
        for (qsizetype i = 0; i < regions.size(); ++i) {
            QJsonObject region = regions[i].toObject();
            if (region.value("code").toString() != change.value("code").toString()) continue;
            // Regions are merged, unlike offers: keys in the change overwrite, and the region's
            // other keys stay. {"code": "x", "sold_out": true} touches nothing but the sold-out
            // flag.
            for (auto it = change.begin(); it != change.end(); ++it) region.insert(it.key(), it.value());
            regions[i] = region;
            found = true;
        }
        if (!found) throw Refusal{400, QStringLiteral("invalid_request"), QStringLiteral("There is no such region.")};
    }
    // Reached once each offer and region in the request has found its match, so both lists change
    // together or not at all.
    plans_ = plans;
    regions_ = regions;
    return Reply::json({{"regions", regions_}});
}

bool Catalogue::hasPlan(const QString& id) const { return !byKey(plans_, "id", id).isEmpty(); }

bool Catalogue::hasRegion(const QString& code) const { return !byKey(regions_, "code", code).isEmpty(); }

bool Catalogue::rootAvailable(const QString& planId) const {
    return byKey(plans_, "id", planId).value("root_available").toBool();
}

// An unknown term gives nullopt, while a known term without "days" gives 0.
std::optional<int> Catalogue::termDays(const QString& termId) const {
    const QJsonObject term = byKey(terms_, "id", termId);
    if (term.isEmpty()) return std::nullopt;
    return term.value("days").toInt();
}

bool Catalogue::hasRoom(const QString& regionCode, const QString& planId) const {
    const QJsonObject region = byKey(regions_, "code", regionCode);
    // Missing flags count in the region's favour: "available" defaults to true and "sold_out" to
    // false. An unknown region has no room. The plan id is not checked for existence here;
    // hasPlan() does that.
    if (region.isEmpty() || !region.value("available").toBool(true) || region.value("sold_out").toBool()) return false;
    return !region.value("plans_sold_out").toArray().contains(planId);
}

QJsonObject Catalogue::offerOf(const QJsonObject& plan, const QString& termId) const {
    return byKey(plan.value("offers").toArray(), "term", termId);
}

std::optional<qint64> Catalogue::termPriceCents(const QString& planId, const QString& termId) const {
    const QJsonObject plan = byKey(plans_, "id", planId);
    const QJsonObject term = byKey(terms_, "id", termId);
    if (plan.isEmpty() || term.isEmpty()) return std::nullopt;
    // The presence of the key decides, not its value, so an offer of 0 cents is a real price and
    // not a gap to be filled.
    if (const QJsonObject own = offerOf(plan, termId); own.contains("price_cents"))
        return own.value("price_cents").toInteger();
    // The monthly price pro rata over the term's days, scaled by the term's factor.
    const double monthly = plan.value("price_cents").toDouble();
    // For 1000 cents a month, 90 days and a factor of 0.9 this is 1000 * 90 / 30 * 0.9 = 2700.
    // Rounding happens once, at the end: 999 cents over 7 days is 233.1 and becomes 233.
    const double price = monthly * term.value("days").toDouble() / 30.0 * term.value("price_factor").toDouble(1.0);
    return static_cast<qint64>(std::llround(price));
}
