// The account's phones: what the realtime channel's phone events change in the records.

#include "state/phones_area.h"

#include "state/app_state.h"

#include "api/api_exception.h"
#include "records/wire_rules.h"
#include "util/detach.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// A re-read started by an event never fails the event; it obeys the session epoch itself.
QCoro::Task<> rereadRefusalDropped(QCoro::Task<> reread) {
    // Only API refusals are dropped here. Anything else the re-read throws passes on to detach
    // under the "realtime" label.
    try {
        co_await std::move(reread);
    } catch (const ApiException&) {
    }
}

// A missing key and a value of another JSON type both give nullopt, so a numeric id counts as no
// id. An empty string is still returned as a value.
std::optional<QString> payloadText(const QJsonObject& payload, QLatin1StringView key) {
    const QJsonValue value = payload.value(key);
    return value.isString() ? std::optional(value.toString()) : std::nullopt;
}

}  // namespace

void PhonesArea::rereadInBackground(const QString& id, bool handedOver) {
    detach(rereadRefusalDropped(syncDevice(id, handedOver)), u"realtime"_s);
}

void PhonesArea::applyState(const DeviceStateEvent& event) {
    const QString& id = event.deviceId;
    const DeviceStatus next = statusOf(event.state);
    RozorOdive* phone = findDevice(id);
    if (phone && event.cause == u"scheduled_restart" && next == DeviceStatus::online) {
        rereadInBackground(id);
        // The re-read starts running inside the call above and may already have changed the
        // records, so the pointer is looked up again instead of reused.
        phone = findDevice(id);
    }
    // A phone being set up reads as offline for a moment; the re-read tells.
    if (!phone || (phone->status == DeviceStatus::provisioning && next == DeviceStatus::offline)) {
        rereadInBackground(id);
        return;
    }
    // Both old values are taken before settleUpgrade, which works on the record itself; the
    // re-read decision below compares them with the result.
    const DeviceStatus before = phone->status;
    const bool wasUpgrading = phone->upgrading;
    phone->status = settleUpgrade(*phone, next);
    if (phone->status != DeviceStatus::provisioning) phone->settingUp = false;
    if (phone->status == DeviceStatus::online) phone->setUpProgress = 1.0;
    // The event carries only a state, so changes that touch more of the record ask for a full
    // re-read: an event for a phone that was provisioning or expired, one that expires now, or the
    // end of an upgrade. A plain maintenance to online change with no upgrade running only
    // notifies.
    const bool reread = before == DeviceStatus::provisioning || before == DeviceStatus::expired ||
                        phone->status == DeviceStatus::expired || (wasUpgrading && !phone->upgrading);
    if (reread) rereadInBackground(id);
    state_.notifyListeners(StateChange::phones({id}));
}

void PhonesArea::applyProgress(const DeviceProgressEvent& event) {
    RozorOdive* phone = findDevice(event.deviceId);
    if (!phone) return;
    phone->settingUp = event.step == u"setting_up";
    // Percent becomes a fraction, so 45 is stored as 0.45, on the same scale as the 1.0 that
    // applyState sets for an online phone.
    phone->setUpProgress = event.pct / 100.0;
    state_.notifyListeners(StateChange::phones({event.deviceId}));
}

void PhonesArea::applyMetrics(const DeviceMetricsEvent& event) {
    RozorOdive* phone = findDevice(event.deviceId);
    if (!phone) return;
    // Every online phone reports every few seconds, mostly the same figures: only a change is news.
    bool changed = false;
    if (event.fpsProduced) {
        const FrameDiagnosis diagnosis(*event.fpsProduced, event.fpsTarget);
        const auto at = frameDiagnoses_.constFind(event.deviceId);
        // The diagnoses are compared, not the raw frame rates: two different rates that give equal
        // diagnoses notify nobody.
        if (at == frameDiagnoses_.cend() || !(*at == diagnosis)) {
            frameDiagnoses_.insert(event.deviceId, diagnosis);
            changed = true;
        }
    } else {
        // Without a frame rate the old diagnosis no longer holds. Dropping it is news only if
        // there was one.
        changed = frameDiagnoses_.remove(event.deviceId) > 0;
    }
    // The first figure counts even when it equals the stored number, because storageKnown still
    // has to turn true.
    if (event.storageGb && (!phone->storageKnown || phone->storageUsedGb != *event.storageGb)) {
        phone->storageUsedGb = *event.storageGb;
        phone->storageKnown = true;
        changed = true;
    }
    if (changed) state_.notifyListeners(StateChange::phones({event.deviceId}));
}

void PhonesArea::addStorageUsed(const QString& id, double gb) {
    RozorOdive* phone = findDevice(id);
    if (!phone) return;
    // With a 64 GB plan and 63.5 GB used, adding 2 gives 64, and removing 100 gives 0. The inner
    // max keeps the upper bound from falling below the lower one, which std::clamp requires.
    phone->storageUsedGb = std::clamp(phone->storageUsedGb + gb, 0.0, double(std::max(0, phone->plan.storageGb)));
    state_.notifyListeners(StateChange::phones({id}));
}

void PhonesArea::offerNoticed(const QString& kind, const QJsonObject& payload) {
    const auto id = payloadText(payload, "device_id"_L1);
    if (!id) return;
    outgoingOffers_.remove(*id);
    state_.notifyListeners(StateChange::phones({*id}, StatePart::sharing));
    rereadInBackground(*id, kind == u"device.transfer.accepted");
}

bool PhonesArea::provisionFailed(const QJsonObject& payload) {
    const auto id = payloadText(payload, "device_id"_L1);
    if (!id) return false;
    const bool removed = wire::isTrue(payload.value("removed"_L1));
    // The name is settled before the phone may be dropped below, since afterwards there is no
    // record left to take it from.
    std::optional<QString> name = payloadText(payload, "device_name"_L1);
    if (!name) {
        if (const RozorOdive* phone = findDevice(*id)) name = phone->name;
    }
    provisionFailures_.insert(*id, ProvisionFailure{name.value_or(u"your cloud phone"_s), removed});
    // A removed phone has its provisioning watch stopped before its record goes; one that stays is
    // read again for its real state.
    if (removed) {
        cancelProvision(*id);
        dropDevice(*id);
    } else {
        rereadInBackground(*id);
    }
    return true;
}

void PhonesArea::billingNoticed(const BillingEvent& event) {
    if (event.kind == u"subscription.upgraded") {
        if (RozorOdive* phone = findDevice(event.deviceId)) {
            phone->upgrading = true;
            // Only a phone in maintenance is shown as upgrading at once. One that is online keeps
            // its status and just carries the flag, which applyState later settles.
            if (phone->status == DeviceStatus::maintenance) phone->status = DeviceStatus::upgrading;
        }
    }
    if ((event.kind == u"subscription.renewed" || event.kind == u"subscription.extended") && !event.deviceId.isEmpty()) {
        emit renewalSettled(event.deviceId);
    }
    if (!event.deviceId.isEmpty()) rereadInBackground(event.deviceId);
}
