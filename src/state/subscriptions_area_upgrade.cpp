// Moving a phone to a bigger plan and giving back unused paid time, with the quotes shown
// before either.

#include "state/subscriptions_area.h"

#include "api/rozorodive_api.h"
#include "models/refund_quote.h"
#include "models/rozor_odive.h"
#include "models/upgrade_quote.h"
#include "records/api_refund_quote.h"
#include "records/api_refund_result.h"
#include "records/api_upgrade_quote.h"
#include "records/api_upgrade_result.h"
#include "state/app_state.h"
#include "state/catalogue_area.h"
#include "state/log_failure.h"
#include "state/phones_area.h"
#include "state/wallet_area.h"

#include <algorithm>

namespace {

// The item's own term wins; `phoneTerm` stands in only when the item names none. The start is
// turned into local time, and without one `startsOn` is left as RefundItem sets it.
RefundItem refundItemFrom(const ApiRefundItem& item, BillingTerm phoneTerm) {
    RefundItem out;
    const QString term = item.term();
    out.term = term.isEmpty() ? phoneTerm : BillingTerm::fromApiId(term);
    out.paidCents = item.paidCents();
    out.purchasedDays = item.purchasedDays();
    out.remainingDays = item.remainingDays();
    out.refundCents = item.refundCents();
    if (const std::optional<QDateTime> starts = item.startsOn()) out.startsOn = starts->toLocalTime();
    return out;
}

}  // namespace

QCoro::Task<UpgradeQuote> SubscriptionsArea::upgradeQuote(QString id) {
    // A copy, not a reference: the phone's record may change or go while the answer is awaited,
    // and its term and paid-until date fill in for what the answer leaves out.
    const RozorOdive before = state_.phones().device(id);
    const auto alive = state_.lifeGuard();
    const ApiUpgradeQuote answer = co_await state_.api().upgradeQuote(id);
    alive.require();   // the plans are read from the state below
    UpgradeQuote quote;
    const QString term = answer.term();
    quote.term = term.isEmpty() ? before.term : BillingTerm::fromApiId(term);
    const std::optional<QDateTime> renews = answer.renewsOn();
    quote.renewsOn = renews ? renews->toLocalTime() : before.paidUntil;
    quote.remainingDays = answer.remainingDays();
    quote.creditCents = answer.creditCents();
    quote.upgradable = answer.upgradable();
    // The reference is taken after the wait and the loop never suspends, so no other coroutine of
    // this thread can change the list while `listed` points into it.
    const QList<Plan>& catalogue = state_.catalogue().plans();
    for (const ApiUpgradeOption& wire : answer.options()) {
        UpgradeOption option;
        const ApiPlan plan = wire.plan();
        const QString planId = plan.id();
        const auto listed = std::find_if(catalogue.cbegin(), catalogue.cend(), [&](const Plan& p) { return p.id == planId; });
        option.plan = listed != catalogue.cend() ? *listed : CatalogueArea::planFrom(plan);
        option.creditCents = wire.creditCents();
        option.remainingPriceCents = wire.remainingPriceCents();
        option.dueCents = wire.dueCents();
        option.leftoverCents = wire.leftoverCents();
        option.nextPeriodPriceCents = wire.nextPeriodPriceCents();
        quote.options << option;
    }
    co_return quote;
}

QCoro::Task<> SubscriptionsArea::upgrade(QString id, UpgradeOption option) {
    PhonesArea& phones = state_.phones();
    const RozorOdive& listed = phones.device(id);   // a phone that is not listed fails here
    // Copies for restore(): `listed` refers into the phone list, so it is read only here, before
    // anything is awaited.
    const Plan planBefore = listed.plan;
    const DeviceStatus statusBefore = listed.status;
    // Looks the phone up by id when it runs, since it may have left the list; then nothing
    // changes. These lambdas hold references to `id`, `option` and the copies above, which live in
    // this coroutine's frame until the awaited call below is over.
    const auto change = [&] {
        if (RozorOdive* phone = phones.findDevice(id)) {
            phone->plan = option.plan;
            phone->upgrading = true;
            phone->status = DeviceStatus::upgrading;
        }
    };
    const auto send = [&] { return state_.api().upgradeSubscription(id, option.plan.id); };
    const auto restore = [&] {
        if (RozorOdive* phone = phones.findDevice(id)) {
            phone->plan = planBefore;
            phone->status = statusBefore;
            phone->upgrading = false;
        }
    };
    const auto reread = [&] { return phones.syncDevice(id); };
    const auto session = state_.sessionGuard();
    const StateChange what = StateChange::phones({id}, StatePart::subscriptions);
    // A refusal is raised out of this line, so the lines below run only for an upgrade the service
    // accepted.
    co_await state_.optimistic(what, change, send, restore, reread);
    if (!session) co_return;
    // change() left the phone marked as upgrading and nothing here takes that back; the service's
    // own state is asked for instead.
    co_await phones.syncDevice(id);
    // The session is tested again because it may have ended during the sync. The wallet read is
    // not awaited, so its failure cannot make a finished upgrade look refused.
    if (session) detach(logFailure(state_.wallet().loadWallet(), QStringLiteral("wallet: not reloaded after an upgrade")),
                        QStringLiteral("wallet"));
}

QCoro::Task<RefundQuote> SubscriptionsArea::refundQuote(QString id) {
    // This copy is all that is needed after the wait: no state is read then, so the method takes
    // no guard.
    const RozorOdive before = state_.phones().device(id);
    const ApiRefundQuote answer = co_await state_.api().refundQuote(id);
    RefundQuote quote;
    if (const std::optional<ApiRefundItem> current = answer.current()) quote.current = refundItemFrom(*current, before.term);
    for (const ApiRefundItem& item : answer.unused()) quote.unused << refundItemFrom(item, before.term);
    quote.refundable = answer.refundable();
    quote.reason = answer.reason();
    quote.unusedDaysNotRefundable = answer.unusedDaysNotRefundable();
    const std::optional<QDateTime> ends = answer.endsOnIfUnusedRefunded();
    quote.endsOn = ends ? ends->toLocalTime() : before.paidUntil;
    if (const std::optional<QDateTime> retained = answer.retainedUntilIfEnded()) quote.retainedUntilIfEnded = retained->toLocalTime();
    // Only a plain "no" from the service turns it off; saying nothing keeps the phone's switch.
    quote.turnsOffAutoRenew = answer.autoRenewAfterRefund() == std::optional<bool>(false) && before.autoRenew;
    co_return quote;
}

QCoro::Task<qint64> SubscriptionsArea::refund(QString id, QString scope) {
    PhonesArea& phones = state_.phones();
    phones.device(id);   // a phone that is not listed fails here, before anything is sent
    const auto session = state_.sessionGuard();
    const ApiRefundResult answer = co_await state_.api().refundSubscription(id, scope);
    // Tested before each step, because the session may also end while the phone is being read.
    if (session) co_await phones.syncDevice(id);
    if (session) detach(logFailure(state_.wallet().loadWallet(), QStringLiteral("wallet: not reloaded after a refund")),
                        QStringLiteral("wallet"));
    // The amount is returned even when the session ended meanwhile, because the refund has been
    // made by then.
    co_return answer.refundedCents();
}
