/*
 * Measures how long each open region takes to answer and keeps the results by region code.
 * ensureRegionLatency decides whether a pass is due, measureRegionLatency joins or starts one, and
 * latencyPass runs it and wakes the waiters. Within a pass the regions are measured side by side,
 * and listeners hear of each result as it arrives.
 */
#include "state/catalogue_area.h"

#include "state/app_state.h"

#include "stream/latency_probe.h"
#include "util/clock.h"
#include "util/detach.h"

#include <QUrl>

#include <chrono>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr auto latencyFreshFor = 300s;

}  // namespace

bool CatalogueArea::latencyIsFresh() const { return AppState::lessThanAgo(latencyAt_, latencyFreshFor); }

QCoro::Task<> CatalogueArea::ensureRegionLatency(bool picker) {
    if (latencyIsFresh()) co_return;
    if (picker || state_.openViewers() < 1) co_await measureRegionLatency();
}

QCoro::Task<> CatalogueArea::measureRegionLatency(bool force) {
    // Waiters hold the future itself: the pass drops latencyRun_ as it ends, possibly
    // before it ever suspends.
    QFuture<void> done;
    if (latencyRun_ && !force) {
        done = latencyRun_->future();
    } else {
        auto run = std::make_shared<SharedCompletion<void>>();
        // Stored before the pass starts, so a pass that ends at once can clear it again. A forced
        // pass takes the place of the older one, and later callers join the newer.
        latencyRun_ = run;
        done = run->future();
        detach(latencyPass(std::move(run)), QStringLiteral("latency"));
    }
    co_await done;
}

QCoro::Task<> CatalogueArea::latencyPass(std::shared_ptr<SharedCompletion<void>> run) {
    const auto alive = state_.lifeGuard();
    co_await measureRegions();
    if (alive) {
        // Clears only its own entry: a forced pass may have replaced it meanwhile.
        if (latencyRun_ == run) latencyRun_.reset();
        latencyAt_ = Clock::current().now();
    }
    // Done even when the state is gone, or the waiters would hang.
    run->complete();
}

QCoro::Task<> CatalogueArea::measureRegions() {
    if (state_.disposed()) co_return;
    // Copies, because regions_ may be replaced while the measurements are awaited.
    QList<Region> targets;
    for (const Region& region : regions_)
        if (region.available && region.probeUrl) targets.append(region);
    if (targets.isEmpty()) co_return;
    markMeasuring(targets);
    std::vector<QCoro::Task<>> runs;
    // Every measurement is started before the first is awaited, so the pass takes about as long as
    // its slowest region.
    for (const Region& region : targets) runs.push_back(measureRegion(region.code, *region.probeUrl));
    for (auto& run : runs) co_await std::move(run);
}

void CatalogueArea::markMeasuring(const QList<Region>& targets) {
    bool changed = false;
    for (const Region& region : targets) {
        const auto it = regionLatency_.constFind(region.code);
        // A region with an earlier figure keeps showing it while measured again; one whose last
        // try gave none goes back to measuring.
        if (it != regionLatency_.cend() && (it->roundTripMs || it->measuring)) continue;
        regionLatency_.insert(region.code, RegionLatency::measuringNow);
        changed = true;
    }
    if (changed) state_.notifyListeners(StatePart::catalogue);
}

QCoro::Task<> CatalogueArea::measureRegion(QString code, QString probeUrl) {
    const QUrl url(probeUrl);
    std::optional<int> roundTrip;
    // An address that cannot be measured still gets an entry below, without a round trip, so it
    // stops showing as measuring.
    if (LatencyProbe::canMeasure(url)) {
        const auto alive = state_.lifeGuard();
        // Five samples, at most 2 s each; a probe of its own per region.
        auto probe = std::make_unique<LatencyProbe>(LatencyProbe::Options{.samples = 5, .timeout = std::chrono::seconds(2)});
        roundTrip = co_await probe->measure(url);
        probe->close();
        if (!alive) co_return;
    }
    if (state_.disposed()) co_return;
    regionLatency_.insert(code, RegionLatency{.measuring = false, .roundTripMs = roundTrip});
    state_.notifyListeners(StatePart::catalogue);
}
