#include "state/subscriptions_area.h"

#include "api/rozorodive_api.h"
#include "models/rozor_odive.h"
#include "records/api_subscription.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "storage/local_store.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

SubscriptionsArea::SubscriptionsArea(AppState& state) : state_(state) {}

void SubscriptionsArea::switchTerm(RozorOdive& phone, BillingTerm term) {
    phone.term = term;
    if (phone.priceCents >= 0) phone.priceCents = std::llround(term.priceIn(phone.plan) * 100);
}

QCoro::Task<> SubscriptionsArea::renew(QString id) {
    PhonesArea& phones = state_.phones();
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
    co_await state_.optimistic(change, send, restore, reread);
    if (session) co_await phones.syncDevice(id);
}

QCoro::Task<> SubscriptionsArea::extendBy(QString id, BillingTerm term) {
    PhonesArea& phones = state_.phones();
    phones.device(id);   // a phone that is not listed fails here, before anything is sent
    const auto change = [&] {
        RozorOdive* phone = phones.findDevice(id);
        if (!phone) return;
        phone->daysLeft += term.days();
        phone->paidUntil = phone->paidUntil.addDays(term.days());
        switchTerm(*phone, term);
    };
    const QString termId = term.apiId().value_or(QStringLiteral("month"));
    const auto send = [&] { return state_.api().extendSubscription(id, termId); };
    const auto keep = [] {};
    const auto reread = [&] { return phones.syncDevice(id); };
    const auto session = state_.sessionGuard();
    co_await state_.optimistic(change, send, keep, reread);
    if (session) co_await phones.syncDevice(id);
}

bool SubscriptionsArea::changingTerm(const QString&) const { return false; }

// ---- Hidden renewal reminders

void SubscriptionsArea::restoreRenewalsHidden(const QString& stored) {
    renewalHidden_.clear();
    const QJsonDocument document = QJsonDocument::fromJson(stored.toUtf8());
    if (!document.isArray()) return;
    // Anything but an array of texts is ignored whole.
    for (const QJsonValue& id : document.array()) {
        if (!id.isString()) {
            renewalHidden_.clear();
            return;
        }
        if (!renewalHidden_.contains(id.toString())) renewalHidden_ << id.toString();
    }
}

QCoro::Task<> SubscriptionsArea::showAllRenewals() {
    if (renewalHidden_.isEmpty()) co_return;
    renewalHidden_.clear();
    state_.notifyListeners();
    co_await saveRenewalsHidden();
}

QCoro::Task<> SubscriptionsArea::saveRenewalsHidden() {
    // Written as the set stands when the write starts; a later change writes again.
    const QStringList ids = renewalHidden_;
    try {
        if (ids.isEmpty()) {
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
