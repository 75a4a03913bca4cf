/*
 * Fetches plans and regions and keeps them for the store screens. ensureCatalogue reuses a load
 * for ten minutes and lets callers share one in progress; its round logs failures and leaves
 * catalogLastFailed_ to report them. loadCatalog does the fetching and throws, which refreshStore
 * relies on when it loads everything regardless of age. Results are built in locals and assigned
 * at the end, so a failure keeps the earlier lists.
 */
#include "state/app_state.h"

#include "api/rozorodive_api.h"
#include "records/api_plan.h"
#include "records/api_region.h"
#include "stream/webrtc_session.h"
#include "util/clock.h"
#include "util/detach.h"
#include "util/first_failure.h"

#include <QDebug>

#include <algorithm>
#include <chrono>

using namespace std::chrono_literals;

namespace {

constexpr auto freshFor = 600s;

// Drops service refusals only; other exceptions pass through to the FirstFailure in refreshStore.
QCoro::Task<> serviceFailureDropped(QCoro::Task<> work) {
    try {
        co_await std::move(work);
    } catch (const ApiException&) {
    }
}

}  // namespace

QCoro::Task<> AppState::ensureCatalogue() {
    if (lessThanAgo(catalogAt_, freshFor)) co_return;
    const auto alive = lifeGuard();
    // Asked before run(), which would itself make the load count as running.
    const bool starting = !catalogLoad_.running();
    co_await catalogLoad_.run([this] { return catalogueRound(); });
    // The starter tells listeners once the load is cleared, so one that asks again starts anew.
    if (starting && alive) alive->notifyListeners();
}

QCoro::Task<> AppState::catalogueRound() {
    try {
        co_await loadCatalog();
    } catch (...) {
        qInfo().noquote() << QStringLiteral("catalogue: not loaded (%1)").arg(describeException(std::current_exception()));
    }
}

QCoro::Task<> AppState::retryCatalogue() {
    // Cleared and announced before loading, so listeners drop the failure at once rather than when
    // the answer arrives.
    catalogLastFailed_ = false;
    notifyListeners();
    co_await ensureCatalogue();
}

QCoro::Task<> AppState::loadCatalog() {
    if (disposed_) co_return;
    const auto alive = lifeGuard();
    catalogLastFailed_ = false;
    std::exception_ptr failure;
    bool gone = false;
    try {
        FirstFailure together;
        // Both calls are started before either is awaited, so the requests overlap.
        auto plansCall = together.watch(api_.plans());
        auto regionsCall = together.watch(api_.regions());
        auto plans = co_await std::move(plansCall);
        auto regions = co_await std::move(regionsCall);
        // Noted before rethrow(), since a failure jumps to the handler and the code after it must
        // still know whether members may be touched.
        gone = !alive;
        together.rethrow();
        if (gone) co_return;
        seedIceServers();
        QList<Plan> newPlans;
        for (const ApiPlan& plan : *plans) newPlans.append(planFrom(plan));
        QList<Region> newRegions;
        for (const ApiRegion& region : *regions) newRegions.append(mapRegion(region));
        plans_ = std::move(newPlans);
        regions_ = std::move(newRegions);
        // Set only on success: after a failed load the old time stands, and ensureCatalogue is not
        // held back by it.
        catalogAt_ = Clock::current().now();
    } catch (...) {
        failure = std::current_exception();
    }
    // A state disposed meanwhile is left alone, but its caller still learns of the failure.
    if (gone) std::rethrow_exception(failure);
    if (failure) catalogLastFailed_ = true;
    notifyListeners();
    if (failure) std::rethrow_exception(failure);
}

// Any failure leaves the regions and their latencies as they were. catalogAt_ is not moved, as the
// plans are no fresher for this.
QCoro::Task<> AppState::refreshRegions() {
    if (disposed_) co_return;
    const auto alive = lifeGuard();
    QList<Region> fresh;
    try {
        const QList<ApiRegion> answer = co_await api_.regions();
        if (!alive) co_return;
        seedIceServers();
        for (const ApiRegion& region : answer) fresh.append(mapRegion(region));
    } catch (...) {
        co_return;
    }
    regions_ = std::move(fresh);
    // Drops measurements of regions no longer offered: with latencies for A, B and C, and an
    // answer listing A as available and B as not, only A's stays.
    for (auto it = regionLatency_.begin(); it != regionLatency_.end();) {
        const bool kept = std::any_of(regions_.cbegin(), regions_.cend(), [&](const Region& region) {
            return region.available && region.code == it.key();
        });
        // erase() returns the following entry; advancing the erased iterator would be invalid.
        it = kept ? std::next(it) : regionLatency_.erase(it);
    }
    notifyListeners();
}

QCoro::Task<> AppState::refreshStore() {
    FirstFailure together;
    auto catalogue = together.watch(serviceFailureDropped(loadCatalog()));
    auto regions = together.watch(serviceFailureDropped(refreshRegions()));
    auto wallet = together.watch(serviceFailureDropped(loadWallet()));
    // Each is awaited before rethrow(), so one failure does not cut the others short.
    co_await std::move(catalogue);
    co_await std::move(regions);
    co_await std::move(wallet);
    together.rethrow();
}

void AppState::seedIceServers() { WebRtcSession::seedIceServers(api_.iceServers().value_or(QList<QJsonObject>{})); }
