// Buying a phone and watching it until it is ready.

#include "state/phones_area.h"

#include "state/app_state.h"
#include "state/catalogue_area.h"
#include "state/log_failure.h"
#include "state/wallet_area.h"

#include "api/rest_types.h"
#include "api/rozorodive_api.h"
#include "records/api_device.h"
#include "records/api_subscription.h"
#include "util/clock.h"
#include "util/detach.h"

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr auto provisionTick = 400ms;
// A load or re-read may miss a phone this new for a moment; it counts as gone only after
// this many ticks in a row without it.
constexpr int provisionAbsenceTicks = 5;

}  // namespace

QCoro::Task<RozorOdive> PhonesArea::createDevice(QString androidVersion, QString coupon, QString idempotencyKey,
                                               QString name, Plan plan, Region region, BillingTerm term) {
    QString digits;
    for (const QChar c : std::as_const(androidVersion))
        if (c >= u'0' && c <= u'9') digits.append(c);
    const QString trimmed = name.trimmed();
    NewDevice order{.plan = plan.id,
                    .region = region.code,
                    .androidVersion = digits,
                    .term = term.apiId().value_or(*BillingTerm(BillingTerm::month).apiId()),
                    .name = trimmed.isEmpty() ? u"My Cloud Phone"_s : trimmed,
                    .coupon = coupon};
    const auto alive = state_.lifeGuard();
    alive.require();
    const auto session = state_.sessionGuard();
    const ApiDevice device = co_await state_.api().createDevice(std::move(order), idempotencyKey);
    // Building a record reads the catalogue, which went with a deleted state.
    alive.require();
    // Bought, but for a session that has ended: the record is the caller's alone.
    if (!session) co_return buildRecord(device, std::nullopt, nullptr);
    RozorOdive bought = upsert(device, std::nullopt);
    // The service has charged the wallet: the balance shown follows without holding up the
    // buyer, who is on the way to the new phone.
    if (state_.wallet().walletAvailable())
        detach(logFailure(state_.wallet().loadWallet(), u"wallet: not reloaded after a purchase"_s), u"phones[buy]"_s);
    state_.notifyListeners(StatePart::phones);
    co_return bought;
}

QPointer<ClockTimer> PhonesArea::provision(const QString& id, std::function<void()> onReady) {
    cancelProvision(id);
    ClockTimer* timer = Clock::current().createTimer(this);
    provisionTimers_.insert(id, timer);
    auto misses = std::make_shared<int>(0);
    connect(timer, &ClockTimer::timeout, this, [this, id, timer, misses, onReady = std::move(onReady)] {
        if (provisionTimers_.value(id) != timer) return;
        RozorOdive* phone = findDevice(id);
        if (!phone) {
            if (++*misses >= provisionAbsenceTicks) cancelProvision(id);
            return;
        }
        *misses = 0;
        if (phone->status != DeviceStatus::online) return;
        phone->setUpProgress = 1.0;
        cancelProvision(id);
        state_.notifyListeners(StateChange::phones({id}));
        if (onReady) onReady();
    });
    timer->start(provisionTick);
    return timer;
}

void PhonesArea::cancelProvision(const QString& id) {
    ClockTimer* timer = provisionTimers_.take(id);
    if (!timer) return;
    timer->stop();
    // It may be the one ticking right now.
    timer->deleteLater();
}

void PhonesArea::cancelProvisionWatches() {
    for (const QString& id : provisionTimers_.keys()) cancelProvision(id);
}
