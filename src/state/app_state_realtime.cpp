// AppState: what the account's realtime events change. The phones' records change in the phone
// area; the reloads of the other lists are asked for through the state's signals.

#include "state/app_state.h"

#include "state/phones_area.h"

#include "api/api_exception.h"
#include "util/detach.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// A reload started by an event never fails the event; it obeys the session epoch itself.
QCoro::Task<> eventReloadRefusalDropped(QCoro::Task<> reload) {
    try {
        co_await std::move(reload);
    } catch (const ApiException&) {
    }
}

bool isRenewalKind(const QString& kind) {
    static const QStringList kinds{u"subscription.renewed"_s, u"subscription.upgraded"_s, u"payment.failed"_s,
                                   u"payment.action_required"_s, u"invoice.paid"_s, u"invoice.refunded"_s};
    return kinds.contains(kind);
}

}  // namespace

void AppState::handleRealtimeEvent(const RealtimeEvent& event) {
    if (!active()) return;
    if (const auto* state = std::get_if<DeviceStateEvent>(&event)) {
        phones_->applyState(*state);
    } else if (const auto* progress = std::get_if<DeviceProgressEvent>(&event)) {
        phones_->applyProgress(*progress);
    } else if (const auto* metrics = std::get_if<DeviceMetricsEvent>(&event)) {
        phones_->applyMetrics(*metrics);
    } else if (const auto* notification = std::get_if<NotificationEvent>(&event)) {
        applyNotification(*notification);
    } else if (const auto* billing = std::get_if<BillingEvent>(&event)) {
        phones_->billingNoticed(*billing);
        emit walletReloadWanted();
        notifyListeners();
    } else if (const auto* unknown = std::get_if<UnknownEvent>(&event)) {
        if (unknown->type == u"notification.read" || unknown->type == u"notifications.read") {
            emit readElsewhereWanted(unknown->raw);
        }
    }
}

// The steps run in this order; only the offer step notifies, the reloads notify as they finish.
void AppState::applyNotification(const NotificationEvent& event) {
    const QString& kind = event.kind;
    const auto reloadPhones = [this] { detach(eventReloadRefusalDropped(phones_->loadDevices()), u"realtime"_s); };
    phones_->settledBy(kind, event.payload);
    if (kind.startsWith(u"share.")) {
        reloadPhones();
        emit invitationsReloadWanted();
        emit ownershipOffersReloadWanted();
    }
    if (kind.startsWith(u"ticket.")) emit supportTicketsReloadWanted();
    if (kind.startsWith(u"device.transfer.")) phones_->offerNoticed(kind, event.payload);
    if (isRenewalKind(kind) || kind == u"device.workflow_failed") reloadPhones();
    if (isRenewalKind(kind) || kind == u"wallet.topped_up" || kind == u"wallet.refunded") emit walletReloadWanted();
    const bool failedSetUp = kind == u"device.provision_failed" && phones_->provisionFailed(event.payload);
    emit notificationsReloadWanted();
    // A failed set-up must reach the phone's set-up page even when the notifications reload,
    // which notifies otherwise, fails or is not offered.
    if (failedSetUp) notifyListeners();
}
