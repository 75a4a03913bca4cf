/*
 * Changes a phone's subscription (renewal, extension, term, automatic renewal) and keeps the list
 * of hidden renewal reminders. Each subscription change hands AppState::optimistic() a local
 * change, a request, an undo and a re-read, with the phone looked up by id inside each step. A
 * session guard taken beforehand decides whether the result may still be applied. Term changes are
 * also counted per phone in termChanges_, and each count must be settled exactly once, either by
 * setTerm() or by the detached re-read.
 */
#include "state/subscriptions_area.h"

#include "api/rozorodive_api.h"
#include "models/rozor_odive.h"
#include "records/api_subscription.h"
#include "state/app_state.h"
#include "state/notifications_area.h"
#include "state/phones_area.h"
#include "storage/local_store.h"
#include "util/detach.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <stdexcept>

using namespace Qt::StringLiterals;

SubscriptionsArea::SubscriptionsArea(AppState& state) : state_(state) {}

void SubscriptionsArea::switchTerm(RozorOdive& phone, BillingTerm term) {
    phone.term = term;
    // A negative price is left as it is. Rounding matters because 19.99 * 100 falls just below
    // 1999 in binary floating point: llround gives 1999 where truncation would give 1998.
    if (phone.priceCents >= 0) phone.priceCents = std::llround(term.priceIn(phone.plan) * 100);
}

namespace {

// The wire id of a term handed in; one without is a caller's fault, refused before anything
// changes.
QString wireTermId(BillingTerm term) {
    const std::optional<QString> id = term.apiId();
    if (!id) throw std::invalid_argument("a billing term without a wire id");
    return *id;
}

}  // namespace

QCoro::Task<> SubscriptionsArea::renew(QString id) {
    PhonesArea& phones = state_.phones();
    // Copied before the change, so the undo has the status the phone had when the call began.
    const DeviceStatus before = phones.device(id).status;
    const auto change = [&] {
        if (RozorOdive* phone = phones.findDevice(id)) {
            phone->status = DeviceStatus::provisioning;
            phone->setUpProgress = 0;
            phone->retainedUntil.reset();
        }
    };
    const auto send = [&] { return state_.api().renewSubscription(id); };
    // On the record as it is now: another update may have replaced it meanwhile.
    const auto restore = [&] {
        if (RozorOdive* phone = phones.findDevice(id)) phone->status = before;
    };
    const auto reread = [&] { return phones.syncDevice(id); };
    const auto session = state_.sessionGuard();
    const StateChange what = StateChange::phones({id}, StatePart::subscriptions);
    co_await state_.optimistic(what, change, send, restore, reread);
    // If the session has ended meanwhile, the renewal went through, but the notifications and
    // phones may belong to another account and are left alone.
    if (!session) co_return;
    state_.notificationsArea().resolveRenewal(id);
    // The provisioning status above was only assumed, so the record is read from the service once
    // the renewal is accepted.
    co_await phones.syncDevice(id);
}

QCoro::Task<> SubscriptionsArea::extendBy(QString id, BillingTerm term) {
    PhonesArea& phones = state_.phones();
    phones.device(id);   // a phone that is not listed fails here, before anything is sent
    // Converted before the change is built, so a term without a wire id throws while the record is
    // still untouched.
    const QString termId = wireTermId(term);
    const auto change = [&] {
        RozorOdive* phone = phones.findDevice(id);
        if (!phone) return;
        // With 10 days left and a term of 30 days this shows 40, and the paid date moves by the
        // same 30 days.
        phone->daysLeft += term.days();
        phone->paidUntil = phone->paidUntil.addDays(term.days());
        switchTerm(*phone, term);
    };
    const auto send = [&] { return state_.api().extendSubscription(id, termId); };
    // Nothing is undone locally; correcting the added days and date is left to the re-read.
    const auto keep = [] {};
    const auto reread = [&] { return phones.syncDevice(id); };
    const auto session = state_.sessionGuard();
    const StateChange what = StateChange::phones({id}, StatePart::subscriptions);
    co_await state_.optimistic(what, change, send, keep, reread);
    if (!session) co_return;
    state_.notificationsArea().resolveRenewal(id);
    co_await phones.syncDevice(id);
}

QCoro::Task<> SubscriptionsArea::setTerm(QString id, BillingTerm term) {
    PhonesArea& phones = state_.phones();
    const RozorOdive& current = phones.device(id);
    const QString termId = wireTermId(term);
    // Term and price are copied out of the record, because `current` must not be relied on after a
    // wait.
    const BillingTerm termBefore = current.term;
    const qint64 priceBefore = current.priceCents;
    const auto alive = state_.lifeGuard();
    // Raised here, before the count below rises, so that no failure settles a change never made.
    alive.require();
    const auto session = state_.sessionGuard();
    const auto change = [&] {
        if (RozorOdive* phone = phones.findDevice(id)) switchTerm(*phone, term);
        // Counted even if the phone has just left the list, so the later settling has a count to
        // match.
        ++termChanges_[id];
    };
    const auto send = [&] { return state_.api().updateSubscription(id, std::nullopt, termId); };
    const auto restore = [&] {
        if (RozorOdive* phone = phones.findDevice(id)) {
            phone->term = termBefore;
            phone->priceCents = priceBefore;
        }
    };
    // The refusal is raised at once; the change stays counted until the re-read has ended.
    const auto reread = [&] { return startReread(id, true); };
    try {
        const StateChange what = StateChange::phones({id}, StatePart::subscriptions);
        const ApiSubscription answer = co_await state_.optimistic(what, change, send, restore, reread);
        // Tests exists() and not the full guard: a disposed state still needs its count settled,
        // while a deleted one has no area left to touch.
        if (!alive.exists()) co_return;
        if (session) applySubscription(id, answer);
        settleTermChange(id);
    } catch (const ApiException&) {
        // A disposed state starts no re-read, so nothing else would settle the change.
        if (alive.exists() && !alive) settleTermChange(id);
        throw;
    } catch (...) {
        // Other failures are settled on the spot, without relying on a re-read.
        if (alive.exists()) settleTermChange(id);
        throw;
    }
}

QCoro::Task<> SubscriptionsArea::setAutoRenew(QString id, bool on) {
    PhonesArea& phones = state_.phones();
    const bool before = phones.device(id).autoRenew;
    const auto session = state_.sessionGuard();
    const auto change = [&] {
        if (RozorOdive* phone = phones.findDevice(id)) phone->autoRenew = on;
    };
    const auto send = [&] { return state_.api().updateSubscription(id, on); };
    const auto restore = [&] {
        if (RozorOdive* phone = phones.findDevice(id)) phone->autoRenew = before;
    };
    // Passing false keeps this re-read away from the term count, which this change never raised.
    const auto reread = [&] { return startReread(id, false); };
    const StateChange what = StateChange::phones({id}, StatePart::subscriptions);
    const ApiSubscription answer = co_await state_.optimistic(what, change, send, restore, reread);
    if (session) applySubscription(id, answer);
}

void SubscriptionsArea::applySubscription(const QString& id, const ApiSubscription& subscription) {
    // An answer that arrives when the state is no longer active is dropped.
    if (!state_.active()) return;
    RozorOdive* phone = state_.phones().findDevice(id);
    if (!phone) return;
    if (!subscription.term().isEmpty()) phone->term = BillingTerm::fromApiId(subscription.term());
    // Price and renewal are taken only when their keys are present, so a partial answer does not
    // overwrite known values with defaults.
    if (subscription.json().contains("price_cents"_L1)) phone->priceCents = subscription.priceCents();
    if (subscription.json().contains("auto_renew"_L1)) phone->autoRenew = subscription.autoRenew();
    state_.notifyListeners(StateChange::phones({id}, StatePart::subscriptions));
}

void SubscriptionsArea::settleTermChange(const QString& id) {
    const auto it = termChanges_.find(id);
    // A count of 2 becomes 1, and a count of 1 removes the entry, so an entry exists only while a
    // term change is unsettled. An id without an entry is harmless.
    if (it != termChanges_.end() && *it > 1) {
        --*it;
    } else {
        termChanges_.remove(id);
    }
    state_.notifyListeners(StatePart::subscriptions);
}

QCoro::Task<> SubscriptionsArea::startReread(QString id, bool termChange) {
    // Starts the re-read on its own and returns at once, so whoever awaits this does not wait for
    // the network. The id is moved into the new coroutine, which outlives this one.
    detach(rereadThenSettle(std::move(id), termChange), QStringLiteral("subscriptions"));
    co_return;
}

QCoro::Task<> SubscriptionsArea::rereadThenSettle(QString id, bool termChange) {
    const auto alive = state_.lifeGuard();
    try {
        co_await state_.phones().syncDevice(id);
    } catch (...) {
        // A failed re-read settles the count too, or the change would look unfinished for good;
        // the error then goes on to the detached runner.
        if (termChange && alive.exists()) settleTermChange(id);
        throw;
    }
    if (termChange && alive.exists()) settleTermChange(id);
}

// ---- Hidden renewal reminders

bool SubscriptionsArea::restoreRenewalsHidden(const QJsonArray& stored) {
    renewalHidden_.clear();
    // Anything but a list of texts is ignored whole.
    for (const QJsonValue& id : stored) {
        if (!id.isString()) {
            renewalHidden_.clear();
            return false;
        }
        if (!renewalHidden_.contains(id.toString())) renewalHidden_ << id.toString();
    }
    return true;
}

QCoro::Task<> SubscriptionsArea::setRenewalHidden(QString id, bool hidden) {
    // Asking for what is already so neither notifies nor writes; it also keeps an id from being
    // listed twice.
    if (hidden == renewalHidden_.contains(id)) co_return;
    if (hidden) {
        renewalHidden_.append(id);
    } else {
        renewalHidden_.removeAll(id);
    }
    // Listeners are told before the save, so the screen does not wait for storage.
    state_.notifyListeners(StatePart::subscriptions);
    co_await saveRenewalsHidden();
}

QCoro::Task<> SubscriptionsArea::showAllRenewals() {
    if (renewalHidden_.isEmpty()) co_return;
    renewalHidden_.clear();
    state_.notifyListeners(StatePart::subscriptions);
    co_await saveRenewalsHidden();
}

QCoro::Task<> SubscriptionsArea::saveRenewalsHidden() {
    // Written as the set stands when the write starts; a later change writes again.
    const QStringList ids = renewalHidden_;
    try {
        if (ids.isEmpty()) {
            // An empty list removes the stored entry instead of writing an empty array.
            co_await LocalStore::remove(LocalStore::renewalHidden);
        } else {
            co_await LocalStore::write(LocalStore::renewalHidden,
                                       QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(ids)).toJson(QJsonDocument::Compact)));
        }
    } catch (const std::exception& fault) {
        // The set in memory is what counts for this run; the next start reads the older list.
        qWarning().noquote() << QStringLiteral("renewal reminders: saving failed (%1)").arg(QString::fromUtf8(fault.what()));
    }
}
