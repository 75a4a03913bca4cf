#include "catalogue.h"

#include "request.h"
#include "router.h"
#include "seed.h"

#include <cmath>
#include <stdexcept>

namespace {

QJsonObject byKey(const QJsonArray& list, const char* key, const QString& value) {
    for (const QJsonValue& item : list) {
        if (item.toObject().value(QLatin1String(key)).toString() == value) return item.toObject();
    }
    return {};
}

void requireKey(const QJsonArray& list, const char* key, const char* what) {
    for (const QJsonValue& item : list) {
        if (item.toObject().value(QLatin1String(key)).toString().isEmpty()) {
            throw std::runtime_error(std::string("every seed ") + what + " needs a \"" + key + "\"");
        }
    }
}

QString dollars(qint64 cents) {
    return QStringLiteral("$%1.%2").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0'));
}

}  // namespace

void Catalogue::load(const Seed& seed) {
    plans_ = seed.array("plans");
    terms_ = seed.array("terms");
    regions_ = seed.array("regions");
    iceServers_ = seed.array("ice_servers");
    paymentOptions_ = seed.json.value(QLatin1String("payment_options")).toObject();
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
            QJsonArray terms;
            for (const QJsonValue& term : terms_) {
                const QJsonObject t = term.toObject();
                const QString termId = t.value("id").toString();
                if (!offered.isEmpty() && !offered.contains(termId)) continue;
                const qint64 price = termPriceCents(plan.value("id").toString(), termId).value_or(0);
                const double factor = t.value("price_factor").toDouble(1.0);
                terms.append(QJsonObject{
                    {"term", QJsonObject{{"id", termId}, {"name", t.value("name")}, {"days", t.value("days")}}},
                    {"price_cents", price},
                    {"on_sale", false},
                    {"display", dollars(price)},
                    {"savings_pct", std::max(0, static_cast<int>(std::lround((1.0 - factor) * 100)))}});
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
                   if (cardPaymentsOn) options.insert("card", cardPaymentsOn());
                   return Reply::json({{"payment_options", options}});
               });
}

bool Catalogue::hasPlan(const QString& id) const { return !byKey(plans_, "id", id).isEmpty(); }

bool Catalogue::hasRegion(const QString& code) const { return !byKey(regions_, "code", code).isEmpty(); }

bool Catalogue::rootAvailable(const QString& planId) const {
    return byKey(plans_, "id", planId).value("root_available").toBool();
}

std::optional<int> Catalogue::termDays(const QString& termId) const {
    const QJsonObject term = byKey(terms_, "id", termId);
    if (term.isEmpty()) return std::nullopt;
    return term.value("days").toInt();
}

std::optional<qint64> Catalogue::termPriceCents(const QString& planId, const QString& termId) const {
    const QJsonObject plan = byKey(plans_, "id", planId);
    const QJsonObject term = byKey(terms_, "id", termId);
    if (plan.isEmpty() || term.isEmpty()) return std::nullopt;
    // The monthly price pro rata over the term's days, scaled by the term's factor.
    const double monthly = plan.value("price_cents").toDouble();
    const double price = monthly * term.value("days").toDouble() / 30.0 * term.value("price_factor").toDouble(1.0);
    return static_cast<qint64>(std::llround(price));
}
