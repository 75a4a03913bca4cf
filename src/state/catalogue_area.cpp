/*
 * Keeps the plans and regions on sale, starting from a built-in set so there is something to show
 * before the service answers. loadCatalog asks for plans and regions side by side and swaps both
 * in, or neither. loadForSession and ensureCatalogue reach it through catalogLoad_, so overlapping
 * callers share one load, while refreshStore runs it directly. The loads may resume after the
 * state is gone, so they take a life guard before awaiting and check it before touching members.
 * Changes are announced as StatePart::catalogue.
 */
#include "state/catalogue_area.h"

#include "state/app_state.h"
#include "state/wallet_area.h"

#include "api/rozorodive_api.h"
#include "records/api_plan.h"
#include "records/api_region.h"
#include "stream/webrtc_environment.h"
#include "util/clock.h"
#include "util/detach.h"
#include "util/first_failure.h"

#include <QDebug>

#include <algorithm>
#include <chrono>
#include <utility>

using namespace std::chrono_literals;

namespace {

// Counted from catalogAt_, which only a successful load sets, so a failed load never counts as
// fresh.
constexpr auto catalogueFreshFor = 600s;

// Prices are in cents: 599 is 5.99. Showing these plans leaves catalogAt_ empty, so
// catalogLoaded() stays false until the service has answered.
QList<Plan> builtInPlans() {
    const QStringList current{QStringLiteral("Android 15"), QStringLiteral("Android 14")};
    return {
        Plan{.id = QStringLiteral("lite"), .name = QStringLiteral("Lite"), .vcpu = 2, .ramGb = 2, .storageGb = 16,
             .monthlyCents = 599, .popular = false, .androidVersions = {QStringLiteral("Android 14")},
             .rootAvailable = false, .streamFps = 30},
        Plan{.id = QStringLiteral("cloud"), .name = QStringLiteral("Cloud"), .vcpu = 3, .ramGb = 4, .storageGb = 32,
             .monthlyCents = 999, .popular = true, .androidVersions = current, .rootAvailable = true, .streamFps = 30},
        Plan{.id = QStringLiteral("pro"), .name = QStringLiteral("Pro"), .vcpu = 6, .ramGb = 8, .storageGb = 64,
             .monthlyCents = 1799, .popular = false, .androidVersions = current, .rootAvailable = true, .streamFps = 30},
        Plan{.id = QStringLiteral("gaming"), .name = QStringLiteral("Gaming"), .vcpu = 8, .ramGb = 12,
             .storageGb = 128, .monthlyCents = 3199, .popular = false, .androidVersions = current,
             .rootAvailable = true, .streamFps = 60},
    };
}

// Only the US entry is both available and has a probe address, so a latency pass before the first
// load has that one region as its target.
QList<Region> builtInRegions() {
    const QString closed = QStringLiteral("Servers aren't available in this region right now.");
    return {
        Region{.code = QStringLiteral("US"), .name = QStringLiteral("USA"), .zone = QStringLiteral("US-EAST"),
               .available = true, .probeUrl = QStringLiteral("demo")},
        Region{.code = QStringLiteral("EU"), .name = QStringLiteral("Europe"), .zone = QStringLiteral("EU-CENTRAL"),
               .available = false, .unavailableMessage = closed},
        Region{.code = QStringLiteral("SG"), .name = QStringLiteral("Singapore"),
               .zone = QStringLiteral("AP-SOUTHEAST"), .available = false, .unavailableMessage = closed},
    };
}

// Swallows service errors only; any other exception passes through to whoever awaits the task.
QCoro::Task<> serviceFailureDropped(QCoro::Task<> work) {
    try {
        co_await std::move(work);
    } catch (const ApiException&) {
    }
}

}  // namespace

CatalogueArea::CatalogueArea(AppState& state)
    : state_(state),
      plans_(builtInPlans()),
      regions_(builtInRegions()) {}

CatalogueArea::~CatalogueArea() = default;

// Goes to catalogLoad_ rather than ensureCatalogue, so a fresh catalogue does not skip the load
// and its failure reaches the session.
QCoro::Task<> CatalogueArea::loadForSession(LoadWave wave) {
    // Shared like any other caller's, so a resume or a store opened meanwhile asks no second time.
    if (wave == LoadWave::first) co_await catalogLoad_.run([this] { return loadCatalog(); });
    // Measuring never fails; a pass of its own is dropped with the state.
    if (wave == LoadWave::third) co_await ensureRegionLatency();
}

QCoro::Task<> CatalogueArea::ensureCatalogue() {
    if (AppState::lessThanAgo(catalogAt_, catalogueFreshFor)) co_return;
    const auto alive = state_.lifeGuard();
    // Must be read before run(), which would make the load count as running even for the call that
    // started it.
    const bool starting = !catalogLoad_.running();
    try {
        co_await catalogLoad_.run([this] { return loadCatalog(); });
    } catch (...) {
        // A load joined is its starter's to report (the session's first load reports its own).
        if (starting) {
            qInfo().noquote() << QStringLiteral("catalogue: not loaded (%1)").arg(describeException(std::current_exception()));
        }
    }
    // The starter tells listeners once the load is cleared, so one that asks again starts anew.
    if (starting && alive) state_.notifyListeners(StatePart::catalogue);
}

QCoro::Task<> CatalogueArea::retryCatalogue() {
    // Cleared and announced first, so the old failure disappears at once, even if ensureCatalogue
    // then only joins a load already under way.
    catalogLastFailed_ = false;
    state_.notifyListeners(StatePart::catalogue);
    co_await ensureCatalogue();
}

QCoro::Task<> CatalogueArea::loadCatalog() {
    if (state_.disposed()) co_return;
    const auto alive = state_.lifeGuard();
    // A new attempt after a failure shows as loading, not as the old failure.
    if (std::exchange(catalogLastFailed_, false)) state_.notifyListeners(StatePart::catalogue);
    std::exception_ptr failure;
    bool gone = false;
    try {
        // Both calls start before either is awaited, so they overlap. A failure is raised by
        // rethrow() after both have ended, and the answers are read only past that point.
        FirstFailure together;
        auto plansCall = together.watch(state_.api().plans());
        auto regionsCall = together.watch(state_.api().regions());
        auto plans = co_await std::move(plansCall);
        auto regions = co_await std::move(regionsCall);
        // Noted before rethrow(), because the code after the catch needs to know whether the
        // members may still be touched.
        gone = !alive;
        together.rethrow();
        if (gone) co_return;
        seedIceServers();
        // Both lists are built in full before either member changes, so an exception while mapping
        // leaves the old plans and regions in place.
        QList<Plan> newPlans;
        for (const ApiPlan& plan : *plans) newPlans.append(planFrom(plan));
        QList<Region> newRegions;
        for (const ApiRegion& region : *regions) newRegions.append(mapRegion(region));
        plans_ = std::move(newPlans);
        ++generation_;
        regions_ = std::move(newRegions);
        catalogAt_ = Clock::current().now();
    } catch (...) {
        failure = std::current_exception();
    }
    // A state disposed meanwhile is left alone, but its caller still learns of the failure.
    if (gone) std::rethrow_exception(failure);
    // The old catalogue stays after a failure. Listeners are told before the exception goes on, so
    // they see the flag already set.
    if (failure) catalogLastFailed_ = true;
    state_.notifyListeners(StatePart::catalogue);
    if (failure) std::rethrow_exception(failure);
}

// Leaves catalogAt_ and generation_ alone: renewing the regions neither makes the plans fresh nor
// counts as a new plan list.
QCoro::Task<> CatalogueArea::refreshRegions() {
    if (state_.disposed()) co_return;
    const auto alive = state_.lifeGuard();
    QList<Region> fresh;
    try {
        const QList<ApiRegion> answer = co_await state_.api().regions();
        if (!alive) co_return;
        seedIceServers();
        for (const ApiRegion& region : answer) fresh.append(mapRegion(region));
    } catch (const ApiException&) {
        // A refusal keeps the regions shown; a fault in the answer or the code goes on to
        // the caller (detach logs it).
        co_return;
    }
    regions_ = std::move(fresh);
    // Forgets the latency of regions that closed or vanished. With entries for US and EU and an
    // answer that has EU closed, only US keeps its figure.
    for (auto it = regionLatency_.begin(); it != regionLatency_.end();) {
        const bool kept = std::any_of(regions_.cbegin(), regions_.cend(), [&](const Region& region) {
            return region.available && region.code == it.key();
        });
        // erase() returns the next valid iterator; advancing the erased one would be undefined.
        it = kept ? std::next(it) : regionLatency_.erase(it);
    }
    state_.notifyListeners(StatePart::catalogue);
}

// Each job is wrapped on its own, so a refused wallet does not stop the others, and all three are
// awaited before a failure is raised. The regions are renewed even when the plans call fails,
// since loadCatalog alone would then keep the old ones.
QCoro::Task<> CatalogueArea::refreshStore() {
    FirstFailure together;
    auto catalogue = together.watch(serviceFailureDropped(loadCatalog()));
    auto regions = together.watch(serviceFailureDropped(refreshRegions()));
    auto wallet = together.watch(serviceFailureDropped(state_.wallet().loadWallet()));
    co_await std::move(catalogue);
    co_await std::move(regions);
    co_await std::move(wallet);
    together.rethrow();
}

// Passes on whatever ICE servers the API object holds at that moment, or an empty list if it holds
// none.
void CatalogueArea::seedIceServers() { state_.webRtc().seedIceServers(state_.api().iceServers().value_or(QList<QJsonObject>{})); }
