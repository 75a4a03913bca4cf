/*
 * Sends sharing and ownership requests to the service, turns its records into the app's models and
 * keeps the two incoming lists. An operation that changes kept state takes a session guard before
 * its request and tests it after the wait, so an answer that comes once the session is over leaves
 * that state alone. Accepting or declining then settles the matching notifications and reloads the
 * list concerned. On the owner's side the share count and the outgoing offer live with the phones
 * area, and listeners are told which phone changed.
 */
#include "state/sharing_area.h"

#include "api/api_exception.h"
#include "api/rest_types.h"
#include "api/rozorodive_api.h"
#include "models/app_notification.h"
#include "models/rozor_odive.h"
#include "records/api_share.h"
#include "records/api_share_invite.h"
#include "records/api_transfer.h"
#include "state/app_state.h"
#include "state/notifications_area.h"
#include "state/phones_area.h"
#include "util/account_number.h"
#include "util/clock.h"
#include "util/detach.h"

#include <algorithm>

namespace {

const QString cloudPhone = QStringLiteral("Cloud Phone");

std::optional<QDateTime> localOrNone(const std::optional<QDateTime>& time) {
    return time ? std::optional(time->toLocalTime()) : std::nullopt;
}

// An empty id becomes none, so that a choice such as "answered, else listed" falls through to the
// other source instead of yielding an empty id.
std::optional<QString> nonEmpty(const QString& text) { return text.isEmpty() ? std::nullopt : std::optional(text); }

// Newest first; a record without a creation time counts as made at the start of year 0.
template <typename T>
void newestFirst(QList<T>& list) {
    static const QDateTime yearZero(QDate(0, 1, 1), QTime(0, 0), Qt::UTC);
    // Ties keep the service's order (std::stable_sort's buffer is deprecated under this toolchain).
    QList<std::pair<qsizetype, T>> ranked;
    // Each entry is paired with its original position, because std::sort may reorder entries that
    // compare equal.
    for (qsizetype i = 0; i < list.size(); ++i) ranked.append({i, list.at(i)});
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
        const QDateTime first = a.second.createdAt.value_or(yearZero);
        const QDateTime second = b.second.createdAt.value_or(yearZero);
        // Creation times 10:00, 12:00, 12:00 at positions 0, 1, 2 come out as positions 1, 2, 0:
        // the later time first, then the lower position.
        return first != second ? first > second : a.first < b.first;
    });
    list.clear();
    for (auto& entry : ranked) list.append(std::move(entry.second));
}

Recipient recipientOf(const QString& typed) {
    Recipient recipient;
    if (const auto number = AccountNumber::parse(typed)) recipient.accountNumber = *number;
    else recipient.email = typed.trimmed().toLower();
    return recipient;
}

// Works by exclusion: a kind under the prefix counts unless it is one of the four outcomes named
// here, so a new kind of transfer notification is settled too until it is added to the list. An
// empty kind fails the prefix.
bool settlesOffer(const QString& kind) {
    return kind.startsWith(u"device.transfer.") && kind != u"device.transfer.accepted" &&
           kind != u"device.transfer.declined" && kind != u"device.transfer.expired" &&
           kind != u"device.transfer.cancelled";
}

}  // namespace

SharingArea::SharingArea(AppState& state) : state_(state) {}

// ---- Mapping and matching

ShareInvitation SharingArea::mapInvitation(const ApiShare& share) {
    // Only the expiry is turned to local time. The creation time stays as the service gave it,
    // which does not disturb newestFirst: QDateTime compares instants, whatever their zone.
    const QString name = share.deviceName();
    return ShareInvitation{.id = share.id(),
                           .deviceId = share.deviceId(),
                           .deviceName = name.isEmpty() ? cloudPhone : name,
                           .ownerEmail = share.ownerEmail(),
                           .status = ShareStatus::parse(share.status()),
                           .expiresAt = localOrNone(share.expiresAt()),
                           .createdAt = share.createdAt()};
}

DeviceShare SharingArea::mapShare(const ApiShare& share) {
    return DeviceShare{.id = share.id(),
                       .email = share.email(),
                       .status = ShareStatus::parse(share.status()),
                       .accountNumber = share.accountNumber(),
                       .fromTransfer = share.fromTransfer(),
                       .expiresAt = localOrNone(share.expiresAt()),
                       .createdAt = share.createdAt(),
                       .inviteUrl = share.inviteUrl()};
}

SharingArea::NotificationTest SharingArea::invitationTest(const std::optional<QString>& phoneId,
                                                          const std::optional<QString>& shareId) {
    // The ids are captured by copy, since the returned test can outlive the arguments it was built
    // from.
    return [phoneId, shareId](const AppNotification& n) {
        if (n.serviceKind.value_or(QString()) != u"share.received") return false;
        // When both sides carry a share id, it alone decides: answering share A on a phone does
        // not settle a notification about share B on the same phone. The phone is compared only
        // when one side lacks the id.
        if (shareId && n.shareId) return *n.shareId == *shareId;
        if (phoneId) return n.deviceId == phoneId;
        return false;
    };
}

SharingArea::NotificationTest SharingArea::transferOfferTest(const std::optional<QString>& phoneId,
                                                             const std::optional<QString>& transferId) {
    return [phoneId, transferId](const AppNotification& n) {
        if (!settlesOffer(n.serviceKind.value_or(QString()))) return false;
        // As with invitations, two transfer ids settle the question by themselves, so a
        // notification about another offer for the same phone stays.
        if (transferId && n.transferId) return *n.transferId == *transferId;
        if (phoneId) return n.deviceId == phoneId;
        return false;
    };
}

void SharingArea::resolveInvitation(const std::optional<QString>& phoneId, const std::optional<QString>& shareId) {
    // Without either id the test could match nothing, so the notifications are not searched at
    // all.
    if (phoneId || shareId) state_.notificationsArea().resolveNotifications(invitationTest(phoneId, shareId));
}

void SharingArea::resolveTransferOffer(const std::optional<QString>& phoneId, const std::optional<QString>& transferId) {
    if (phoneId || transferId) state_.notificationsArea().resolveNotifications(transferOfferTest(phoneId, transferId));
}

// ---- Receiving side

std::optional<OwnershipTransfer> SharingArea::ownershipOffer(const QString& id) const {
    // Hands out a copy, so the caller's offer survives a reload that replaces offers_.
    for (const auto& offer : offers_)
        if (offer.id == id) return offer;
    return std::nullopt;
}

QList<ShareInvitation> SharingArea::pendingInvitations() const {
    QList<ShareInvitation> open;
    for (const auto& invitation : invitations_)
        if (invitation.status == ShareStatus::pending) open << invitation;
    return open;
}

QList<OwnershipTransfer> SharingArea::pendingOwnershipOffers() const {
    QList<OwnershipTransfer> open;
    // The list changes only when it is reloaded, so an offer can still read pending after its time
    // ran out; the clock check leaves it out.
    for (const auto& offer : offers_)
        if (offer.status == OwnershipStatus::pending && !offer.isExpired()) open << offer;
    return open;
}

void SharingArea::sharingMissing() {
    // Requests that overlap may each find the route missing; only the first one switches the flag
    // and notifies.
    if (!sharingAvailable_) return;
    sharingAvailable_ = false;
    state_.notifyListeners(StatePart::sharing);
}

QCoro::Task<> SharingArea::loadInvitations() {
    const auto session = state_.sessionGuard();
    // When the state is not active or the route was found missing earlier, no request is sent and
    // nothing is raised.
    if (!state_.active() || !sharingAvailable_) co_return;
    try {
        const QList<ApiShare> shares = co_await state_.api().incomingShares();
        // Storing the list after the session ended would bring back what resetForSessionEnd
        // cleared.
        if (!session) co_return;
        QList<ShareInvitation> loaded;
        for (const auto& share : shares) loaded << mapInvitation(share);
        newestFirst(loaded);
        invitations_ = std::move(loaded);
        state_.notifyListeners(StatePart::sharing);
    } catch (const ApiException& error) {
        // Refusals of the service end here, so whoever awaits the load does not see them. A
        // failure of another type is not caught and goes on to the caller.
        if (error.isRouteMissing() && session) sharingMissing();
    }
}

QCoro::Task<> SharingArea::loadOwnershipOffers() {
    const auto session = state_.sessionGuard();
    if (!state_.active() || !transfersAvailable_) co_return;
    try {
        const QList<ApiTransfer> transfers = co_await state_.api().incomingTransfers();
        if (!session) co_return;
        QList<OwnershipTransfer> loaded;
        for (const auto& transfer : transfers) loaded << PhonesArea::mapTransfer(transfer);
        newestFirst(loaded);
        offers_ = std::move(loaded);
        state_.notifyListeners(StatePart::sharing);
    } catch (const ApiException& error) {
        // The flag is tested again because another load may have cleared it during the wait;
        // listeners are then told once.
        if (error.isRouteMissing() && session && transfersAvailable_) {
            transfersAvailable_ = false;
            state_.notifyListeners(StatePart::sharing);
        }
    }
}

QCoro::Task<std::optional<QString>> SharingArea::acceptInvitation(QString id) {
    const auto session = state_.sessionGuard();
    session.require();
    // The phone is read from the list before the request, because the list may be replaced or
    // cleared during the wait.
    std::optional<QString> listed;
    for (const auto& invitation : invitations_)
        if (invitation.id == id) listed = nonEmpty(invitation.deviceId);
    const ApiShare answer = co_await state_.api().acceptShare(id);
    const std::optional<QString> answered = nonEmpty(answer.deviceId());
    // The service has accepted even though the session is over, so the caller still gets the phone
    // while nothing kept here is touched.
    if (!session) co_return answered ? answered : listed;
    // Notifications are matched by the phone the invitation named, and by the answer's only
    // without one. The returned value prefers the answer: with "p1" listed and "p2" answered, "p1"
    // is matched and "p2" returned.
    resolveInvitation(listed ? listed : answered, id);
    // Both tasks start as they are created, so the two reads overlap; the awaits below only
    // collect them.
    auto phones = state_.phones().loadDevices();
    auto invitations = loadInvitations();
    try {
        co_await std::move(phones);
    } catch (const ApiException&) {
        // Accepted on the service all the same; the list catches up with its next read.
    }
    co_await std::move(invitations);
    co_return answered ? answered : listed;
}

QCoro::Task<> SharingArea::declineInvitation(QString id) {
    const auto session = state_.sessionGuard();
    session.require();
    std::optional<QString> listed;
    for (const auto& invitation : invitations_)
        if (invitation.id == id) listed = nonEmpty(invitation.deviceId);
    co_await state_.api().declineShare(id);
    if (!session) co_return;
    // The answer to a decline is not read, so the phone is known only if the invitation was
    // listed; otherwise the share id alone has to match.
    resolveInvitation(listed, id);
    co_await loadInvitations();
}

QCoro::Task<OfferTaken> SharingArea::acceptOwnershipOffer(QString id) {
    const auto session = state_.sessionGuard();
    session.require();
    std::optional<QString> listed;
    if (const auto offer = ownershipOffer(id)) listed = nonEmpty(offer->deviceId);
    const ApiTransfer answer = co_await state_.api().acceptTransfer(id);
    const std::optional<QString> answered = nonEmpty(answer.deviceId());
    // Put together before the session check, so the note and the phone reach the caller even when
    // the session ended meanwhile.
    OfferTaken taken{answered ? answered : listed, answer.note()};
    if (!session) co_return taken;
    resolveTransferOffer(listed ? listed : answered, id);
    auto phones = state_.phones().loadDevices();
    auto offers = loadOwnershipOffers();
    try {
        co_await std::move(phones);
    } catch (const ApiException&) {
        // Accepted on the service all the same; the list catches up with its next read.
    }
    co_await std::move(offers);
    co_return taken;
}

QCoro::Task<QString> SharingArea::acceptOwnership(QString id) {
    const OfferTaken taken = co_await acceptOwnershipOffer(std::move(id));
    co_return taken.note;
}

QCoro::Task<> SharingArea::declineOwnership(QString id) {
    const auto session = state_.sessionGuard();
    session.require();
    std::optional<QString> listed;
    if (const auto offer = ownershipOffer(id)) listed = nonEmpty(offer->deviceId);
    co_await state_.api().declineTransfer(id);
    if (!session) co_return;
    resolveTransferOffer(listed, id);
    co_await loadOwnershipOffers();
}

QCoro::Task<ApiShareInvite> SharingArea::shareInvite(QString token) {
    // A life guard rather than a session guard: an invite link can be looked at with nobody signed
    // in.
    const auto alive = state_.lifeGuard();
    alive.require();
    co_return co_await state_.api().shareInvite(std::move(token));
}

QCoro::Task<> SharingArea::acceptShareInvite(QString token) {
    const auto session = state_.sessionGuard();
    session.require();
    const ApiShare answer = co_await state_.api().acceptShareInvite(std::move(token));
    if (!session) co_return;
    // The caller holds only a token, so both ids come from the answer. An empty one becomes none,
    // and with neither no notification is settled.
    resolveInvitation(nonEmpty(answer.deviceId()), nonEmpty(answer.json().value(QStringLiteral("id")).toString()));
    auto phones = state_.phones().loadDevices();
    auto invitations = loadInvitations();
    try {
        co_await std::move(phones);
    } catch (const ApiException&) {
        // Accepted on the service all the same; the list catches up with its next read.
    }
    co_await std::move(invitations);
}

QCoro::Task<> SharingArea::leaveSharedDevice(QString phoneId) {
    const RozorOdive* phone = state_.phones().deviceOrNull(phoneId);
    if (!phone || !phone->sharedFrom) co_return;
    // Copied before the wait, because the phone's record may be gone by the time the service
    // answers.
    const QString shareId = phone->sharedFrom->shareId;
    const auto session = state_.sessionGuard();
    session.require();
    co_await state_.api().leaveShare(shareId);
    if (!session) co_return;
    // An invitation and the access it gave carry the same share id, so the entry leaves together
    // with the phone.
    invitations_.removeIf([&](const ShareInvitation& invitation) { return invitation.id == shareId; });
    state_.phones().forget(phoneId);
}

// ---- Owner's side

void SharingArea::syncShareCount(const QString& phoneId, const QList<DeviceShare>& shares) {
    RozorOdive* phone = state_.phones().findDevice(phoneId);
    if (!phone) return;
    // Shares with another status are left out: two active, one pending and one of another status
    // count as 3.
    const auto count = int(std::count_if(shares.begin(), shares.end(), [](const DeviceShare& share) {
        return share.status == ShareStatus::pending || share.status == ShareStatus::active;
    }));
    if (phone->shareCount == count) return;
    phone->shareCount = count;
    state_.notifyListeners(StateChange::phones({phoneId}, StatePart::sharing));
}

QCoro::Task<std::optional<QList<DeviceShare>>> SharingArea::loadShares(QString phoneId) {
    const auto session = state_.sessionGuard();
    session.require();
    // None says that sharing is not offered; a phone without shares gives an empty list instead.
    if (!sharingAvailable_) co_return std::nullopt;
    QList<ApiShare> answer;
    try {
        answer = co_await state_.api().deviceShares(phoneId);
    } catch (const ApiException& error) {
        // Unlike loadInvitations, this raises other refusals, so the caller can tell a failed read
        // from an empty one.
        if (!error.isRouteMissing()) throw;
        if (session) sharingMissing();
        co_return std::nullopt;
    }
    QList<DeviceShare> shares;
    for (const auto& share : answer) shares << mapShare(share);
    // The caller gets the list in either case, but the count is only touched while the session
    // that asked still holds.
    if (session) syncShareCount(phoneId, shares);
    co_return shares;
}

QCoro::Task<DeviceShare> SharingArea::shareDevice(QString phoneId, QString recipient, std::optional<QDateTime> end,
                                                  std::optional<int> days) {
    const auto session = state_.sessionGuard();
    session.require();
    const ApiShare answer = co_await state_.api().createShare(phoneId, recipientOf(recipient), ShareEnd{end, days});
    const DeviceShare share = mapShare(answer);
    if (!session) co_return share;
    // Looked up after the wait, since a pointer taken before it could dangle once the phone list
    // is reloaded. A phone no longer listed is neither counted nor announced.
    if (RozorOdive* phone = state_.phones().findDevice(phoneId)) {
        ++phone->shareCount;
        state_.notifyListeners(StateChange::phones({phoneId}, StatePart::sharing));
    }
    co_return share;
}

QCoro::Task<DeviceShare> SharingArea::updateShare(QString phoneId, QString shareId, std::optional<QDateTime> end,
                                                  std::optional<int> days) {
    const auto session = state_.sessionGuard();
    session.require();
    // Only the end of the share is sent, so the phone's share count stays as it was and no
    // listener is notified.
    co_return mapShare(co_await state_.api().updateShare(phoneId, shareId, ShareEnd{end, days}));
}

QCoro::Task<> SharingArea::revokeShare(QString phoneId, QString shareId) {
    const auto session = state_.sessionGuard();
    session.require();
    co_await state_.api().revokeShare(phoneId, shareId);
    if (!session) co_return;
    // A count of 0 stays 0, so a revoke cannot push it below zero.
    if (RozorOdive* phone = state_.phones().findDevice(phoneId); phone && phone->shareCount > 0) --phone->shareCount;
    // Sent even when the count did not move, because the share itself is gone.
    state_.notifyListeners(StateChange::phones({phoneId}, StatePart::sharing));
}

QCoro::Task<> SharingArea::resendShareInvite(QString phoneId, QString shareId) {
    const auto session = state_.sessionGuard();
    session.require();
    // Nothing kept here depends on the answer, so the session is not tested again after the wait.
    co_await state_.api().resendShareInvite(phoneId, shareId);
}

QCoro::Task<OwnershipTransfer> SharingArea::offerTransfer(QString phoneId, TransferCarry carry, QString recipient,
                                                          std::optional<QString> message) {
    const auto session = state_.sessionGuard();
    session.require();
    const ApiTransfer answer =
        co_await state_.api().offerTransfer(phoneId, recipientOf(recipient), carry.toJson(), message.value_or(QString()));
    const OwnershipTransfer offer = PhonesArea::mapTransfer(answer);
    if (!session) co_return offer;
    // Kept under the phone's id, which is how outgoingOffer finds it later.
    state_.phones().keepOutgoingOffer(phoneId, offer);
    state_.notifyListeners(StateChange::phones({phoneId}, StatePart::sharing));
    co_return offer;
}

std::optional<OwnershipTransfer> SharingArea::outgoingOffer(const QString& deviceId) const {
    const RozorOdive* phone = state_.phones().deviceOrNull(deviceId);
    if (!phone || phone->sharedFrom) return std::nullopt;
    const auto& offers = state_.phones().outgoingOffers();
    const auto offer = offers.constFind(deviceId);
    if (offer == offers.constEnd() || offer->isExpired()) return std::nullopt;
    // Returns a copy, which stays valid when the phones area drops or replaces the offer.
    return *offer;
}

QCoro::Task<> SharingArea::cancelOwnershipOffer(QString phoneId) {
    const auto session = state_.sessionGuard();
    session.require();
    try {
        co_await state_.api().cancelTransfer(phoneId);
    } catch (const ApiException& error) {
        // Other refusals leave the offer in place, since they do not show that the service has
        // lost it.
        if ((error.isMissing() || error.isForbidden()) && session) {
            state_.phones().dropOutgoingOffer(phoneId);
            state_.notifyListeners(StateChange::phones({phoneId}, StatePart::sharing));
            // C++ allows no co_await inside a catch block, so the re-read is detached. The refusal
            // below therefore reaches the caller without waiting for it.
            detach(state_.phones().syncDevice(phoneId, error.isNotFound()),
                   QStringLiteral("sharing"));
        }
        throw;
    }
    if (!session) co_return;
    state_.phones().dropOutgoingOffer(phoneId);
    state_.notifyListeners(StateChange::phones({phoneId}, StatePart::sharing));
}

// ---- The session

QCoro::Task<> SharingArea::loadForSession(LoadWave wave) {
    if (wave != LoadWave::second) co_return;
    // The two loads overlap, and each swallows its own refusals, so a refused read of invitations
    // does not keep the offers from loading.
    auto invitations = loadInvitations();
    auto offers = loadOwnershipOffers();
    co_await std::move(invitations);
    co_await std::move(offers);
}

// Only what belongs to the account is cleared. The two availability flags stay, because a missing
// route says something about the service and not about who is signed in.
void SharingArea::resetForSessionEnd() {
    invitations_.clear();
    offers_.clear();
}
