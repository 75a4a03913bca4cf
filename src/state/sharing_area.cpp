#include "state/sharing_area.h"

#include "api/rozorodive_api.h"
#include "records/api_share.h"
#include "records/api_transfer.h"
#include "models/rozor_odive.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "util/clock.h"

namespace {

ShareInvitation invitationOf(const ApiShare& share) {
    ShareInvitation invitation;
    invitation.id = share.id();
    invitation.deviceId = share.deviceId();
    invitation.deviceName = share.deviceName().isEmpty() ? QStringLiteral("Cloud Phone") : share.deviceName();
    invitation.ownerEmail = share.ownerEmail();
    return invitation;
}

OwnershipTransfer offerOf(const ApiTransfer& transfer) {
    OwnershipTransfer offer;
    offer.id = transfer.id();
    offer.deviceId = transfer.deviceId();
    offer.deviceName = transfer.deviceName().isEmpty() ? QStringLiteral("Cloud Phone") : transfer.deviceName();
    offer.fromEmail = transfer.fromEmail();
    offer.toEmail = transfer.toEmail();
    offer.message = transfer.message();
    return offer;
}

}  // namespace

SharingArea::SharingArea(AppState& state) : state_(state) {}

std::optional<OwnershipTransfer> SharingArea::ownershipOffer(const QString& id) const {
    for (const auto& offer : offers_)
        if (offer.id == id) return offer;
    return std::nullopt;
}

QList<ShareInvitation> SharingArea::pendingInvitations() const {
    const QDateTime now = Clock::current().now();
    QList<ShareInvitation> open;
    for (const auto& invitation : invitations_)
        if (invitation.status == ShareStatus::pending && !(invitation.expiresAt && *invitation.expiresAt <= now))
            open << invitation;
    return open;
}

QList<OwnershipTransfer> SharingArea::pendingOwnershipOffers() const {
    QList<OwnershipTransfer> open;
    for (const auto& offer : offers_)
        if (offer.status == OwnershipStatus::pending && !offer.isExpired()) open << offer;
    return open;
}

QCoro::Task<> SharingArea::loadInvitations() {
    const auto session = state_.sessionGuard();
    if (!state_.active() || !sharingAvailable_) co_return;
    try {
        const QList<ApiShare> shares = co_await state_.api().incomingShares();
        if (!session) co_return;
        invitations_.clear();
        for (const auto& share : shares)
            if (share.status() == QLatin1String("pending")) invitations_ << invitationOf(share);
        state_.notifyListeners();
    } catch (const ApiException& error) {
        if (error.isRouteMissing() && session) {
            sharingAvailable_ = false;
            state_.notifyListeners();
        }
    }
}

QCoro::Task<> SharingArea::loadOwnershipOffers() {
    const auto session = state_.sessionGuard();
    if (!state_.active()) co_return;
    try {
        const QList<ApiTransfer> transfers = co_await state_.api().incomingTransfers();
        if (!session) co_return;
        offers_.clear();
        for (const auto& transfer : transfers)
            if (transfer.status() == QLatin1String("pending")) offers_ << offerOf(transfer);
        state_.notifyListeners();
    } catch (const ApiException&) {
    }
}

QCoro::Task<> SharingArea::acceptInvitation(QString id) {
    const auto session = state_.sessionGuard();
    session.require();
    co_await state_.api().acceptShare(id);
    if (session) co_await loadInvitations();
}

QCoro::Task<> SharingArea::declineInvitation(QString id) {
    const auto session = state_.sessionGuard();
    session.require();
    co_await state_.api().declineShare(id);
    if (session) co_await loadInvitations();
}

QCoro::Task<OfferTaken> SharingArea::acceptOwnershipOffer(QString id) {
    const auto session = state_.sessionGuard();
    session.require();
    const ApiTransfer taken = co_await state_.api().acceptTransfer(id);
    OfferTaken result;
    if (!taken.deviceId().isEmpty()) result.phoneId = taken.deviceId();
    result.note = taken.note();
    if (session) co_await loadOwnershipOffers();
    co_return result;
}

QCoro::Task<> SharingArea::declineOwnership(QString id) {
    const auto session = state_.sessionGuard();
    session.require();
    co_await state_.api().declineTransfer(id);
    if (session) co_await loadOwnershipOffers();
}

QCoro::Task<> SharingArea::leaveSharedDevice(QString phoneId) {
    const RozorOdive* phone = state_.phones().deviceOrNull(phoneId);
    if (!phone || !phone->sharedFrom) co_return;
    const QString shareId = phone->sharedFrom->shareId;
    const auto session = state_.sessionGuard();
    session.require();
    co_await state_.api().leaveShare(shareId);
    if (!session) co_return;
    invitations_.removeIf([&](const ShareInvitation& invitation) { return invitation.id == shareId; });
    state_.phones().forget(phoneId);
}

void SharingArea::resetForSessionEnd() {
    invitations_.clear();
    offers_.clear();
}
