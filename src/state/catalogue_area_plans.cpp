/*
 * Turns the service's plan and region records into the app's models and looks them up by id or
 * code. loadCatalog and refreshRegions map through planFrom and mapRegion. The lookups read plans_
 * and regions_ and return copies, so a result stays valid after a reload. They differ on a miss:
 * planById and regionByCode fall back to the first entry, phonePlan and phoneRegion do not.
 */
#include "state/catalogue_area.h"

#include "records/api_plan.h"
#include "records/api_region.h"

namespace {

// Makes a display name from an id: "cloud" gives "Cloud", an empty id gives "Plan".
QString titled(const QString& text) {
    if (text.isEmpty()) return QStringLiteral("Plan");
    return text.front().toUpper() + text.mid(1);
}

}  // namespace

Plan CatalogueArea::planFrom(const ApiPlan& wire) {
    Plan plan{.id = wire.id(),
              .name = wire.name(),
              .vcpu = wire.vcpu(),
              .ramGb = wire.ramGb(),
              .storageGb = wire.storageGb(),
              .monthlyCents = wire.priceCents(),
              .popular = wire.popular(),
              .rootAvailable = wire.rootAvailable(),
              .streamFps = wire.streamFps()};
    const QStringList versions = wire.androidVersions();
    // Walks the list backwards, so the service's order is reversed: "13", "14", "15" becomes
    // "Android 15", "Android 14", "Android 13".
    for (auto it = versions.crbegin(); it != versions.crend(); ++it) plan.androidVersions.append(androidLabel(*it));
    for (const ApiTermPrice& term : wire.terms()) {
        // A term without an id or with less than one day is left out; the plan itself stays.
        if (term.termId().isEmpty() || term.days() < 1) continue;
        plan.terms.append(TermOffer{.termId = term.termId(),
                                    .days = term.days(),
                                    .priceCents = term.priceCents(),
                                    .display = term.display(),
                                    .savingsPct = term.savingsPct(),
                                    .listPriceCents = term.listPriceCents(),
                                    .onSale = term.onSale(),
                                    .saleLabel = term.saleLabel()});
    }
    return plan;
}

Region CatalogueArea::mapRegion(const ApiRegion& wire) {
    return Region{.soldOutMessage = wire.soldOutMessage(),
                  .code = wire.code(),
                  .name = wire.name(),
                  .zone = wire.zone(),
                  .available = wire.available(),
                  .soldOut = wire.soldOut(),
                  .plansSoldOut = wire.plansSoldOut(),
                  .probeUrl = wire.probeUrl(),
                  .unavailableMessage = wire.unavailableMessage()};
}

QString CatalogueArea::androidLabel(const QString& version) {
    // The test ignores case but the text is returned untouched, so "android 13" keeps its small
    // letter.
    if (version.toLower().startsWith(QLatin1String("android"))) return version;
    return QStringLiteral("Android ") + version;
}

Plan CatalogueArea::planById(const QString& id) const {
    for (const Plan& plan : plans_)
        if (plan.id == id) return plan;
    if (!plans_.isEmpty()) return plans_.first();
    // Reached only when the service answered with no plans at all, since plans_ starts out with
    // the built-in ones.
    return Plan{.id = id,
                .name = titled(id),
                .androidVersions = {QStringLiteral("Android 15"), QStringLiteral("Android 14")},
                .rootAvailable = true};
}

Region CatalogueArea::regionByCode(const QString& code) const {
    for (const Region& region : regions_)
        if (region.code == code) return region;
    if (!regions_.isEmpty()) return regions_.first();
    // The placeholder is closed, so it is not offered as available; "de" is shown as "DE".
    return Region{.code = code, .name = code.toUpper(), .available = false};
}

Plan CatalogueArea::phonePlan(const QString& id) const {
    for (const Plan& plan : plans_)
        if (plan.id == id) return plan;
    // Does not borrow the first plan as planById does; the unknown mark tells screens that the
    // other fields say nothing about the phone.
    return Plan{.id = id, .name = titled(id), .unknown = true};
}

Region CatalogueArea::phoneRegion(const QString& code) const {
    for (const Region& region : regions_)
        if (region.code == code) return region;
    return Region{.code = code, .name = code.toUpper(), .available = false, .unknown = true};
}

QList<BillingTerm> CatalogueArea::supportedTerms() {
    QList<BillingTerm> terms;
    // Keeps the order of BillingTerm::all and leaves out terms that have no id to send.
    for (const BillingTerm term : BillingTerm::all)
        if (term.apiId()) terms.append(term);
    return terms;
}
