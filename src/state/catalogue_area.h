#pragma once

#include "models/billing_term.h"
#include "models/plan.h"
#include "models/region.h"
#include "models/region_latency.h"
#include "state/state_area.h"
#include "util/shared_completion.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class AppState;
class ApiPlan;
class ApiRegion;

// The catalogue and region latency: the plans for sale and the regions, the
// built-in catalogue until the service's arrives, and how long each region takes to answer.
// Neither is cleared at sign-out: both outlive sessions and account switches.
class CatalogueArea final : public StateArea {
public:
    explicit CatalogueArea(AppState& state);
    ~CatalogueArea() override;

    // The built-in catalogue until the service's arrives; in the service's order after that.
    const QList<Plan>& plans() const { return plans_; }
    const QList<Region>& regions() const { return regions_; }
    bool catalogLoaded() const { return catalogAt_.has_value(); }
    // Counts the plan lists handed out: a reload gives equal plans that are still a new order.
    quint64 generation() const { return generation_; }
    // No load has succeeded yet and the latest one failed.
    bool catalogFailed() const { return !catalogAt_ && catalogLastFailed_; }

    // Loads the catalogue unless it is fresh (600 s); callers meanwhile, the session's first
    // load among them, share one load. Never fails.
    QCoro::Task<> ensureCatalogue();
    QCoro::Task<> retryCatalogue();
    // The full load, whatever the freshness: plans and regions together; fails with the
    // service's error.
    QCoro::Task<> loadCatalog();
    // The store's pull-to-refresh: catalogue, regions and wallet together. Service failures
    // are dropped; anything else propagates.
    QCoro::Task<> refreshStore();
    // Reloads the regions alone; a service refusal is dropped, a fault in the answer is raised.
    QCoro::Task<> refreshRegions();

    static Plan planFrom(const ApiPlan& plan);
    static Region mapRegion(const ApiRegion& region);
    // "Android 14" for "14"; a text that already names Android is kept.
    static QString androidLabel(const QString& version);
    // The plan or region with that id, else the first of the catalogue, else a placeholder:
    // where any plan will do (the upgrade sheet).
    Plan planById(const QString& id) const;
    Region regionByCode(const QString& code) const;
    // For a phone's record: the catalogue's entry, else an id-only placeholder marked unknown,
    // so a phone is never shown with another plan's price or root or another region's name.
    Plan phonePlan(const QString& id) const;
    Region phoneRegion(const QString& code) const;
    // The terms offered for purchase, renewal and term changes (every term with a wire id).
    static QList<BillingTerm> supportedTerms();

    const QHash<QString, RegionLatency>& regionLatency() const { return regionLatency_; }
    // Measures the regions unless measured within 300 s; while a phone viewer is open only
    // for a region picker.
    QCoro::Task<> ensureRegionLatency(bool picker = false);
    // Joins the pass in flight, or starts one beside it when forced.
    QCoro::Task<> measureRegionLatency(bool force = false);

    // Wave one: the full load. Wave three: the latency, its failure dropped.
    QCoro::Task<> loadForSession(LoadWave wave) override;

private:
    void seedIceServers();
    bool latencyIsFresh() const;
    QCoro::Task<> latencyPass(std::shared_ptr<SharedCompletion<void>> run);
    QCoro::Task<> measureRegions();
    void markMeasuring(const QList<Region>& targets);
    QCoro::Task<> measureRegion(QString code, QString probeUrl);

    AppState& state_;
    QList<Plan> plans_;
    quint64 generation_ = 0;
    QList<Region> regions_;
    std::optional<QDateTime> catalogAt_;
    SingleFlight<void> catalogLoad_;
    bool catalogLastFailed_ = false;
    QHash<QString, RegionLatency> regionLatency_;
    std::shared_ptr<SharedCompletion<void>> latencyRun_;
    std::optional<QDateTime> latencyAt_;
};
