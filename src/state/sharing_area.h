#pragma once

#include "models/device_share.h"
#include "models/ownership_transfer.h"
#include "models/share_invitation.h"
#include "models/transfer_carry.h"
#include "state/notifications_area.h"
#include "state/state_area.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class AppState;
class ApiShare;
class ApiShareInvite;

// What accepting an ownership offer gives: the phone that came over and the sender's note.
struct OfferTaken {
    std::optional<QString> phoneId;
    QString note;
};

// Both directions of sharing and ownership offers: the invitations and offers other accounts
// address to this one and their answers; for the account's own phones, the shares it gives
// and the ownership offer it makes. The shares of a phone are not kept: loadShares hands them
// to the sharing page and only the phone's share count follows them.
class SharingArea final : public StateArea {
public:
    using NotificationTest = NotificationsArea::NotificationTest;

    explicit SharingArea(AppState& state);

    // ---- Receiving side

    // Every status the service reports, newest first.
    const QList<ShareInvitation>& invitations() const { return invitations_; }
    const QList<OwnershipTransfer>& ownershipOffers() const { return offers_; }
    std::optional<OwnershipTransfer> ownershipOffer(const QString& id) const;
    QList<ShareInvitation> pendingInvitations() const;
    // Pending and not lapsed by the process's clock.
    QList<OwnershipTransfer> pendingOwnershipOffers() const;

    // Reload a list and notify. A missing route switches the feature off for good; other
    // refusals leave the list as it was.
    QCoro::Task<> loadInvitations();
    QCoro::Task<> loadOwnershipOffers();

    // Answer an invitation or an offer, then reload what it changed; refusals are raised and
    // change nothing. Accepting gives the phone that came, when known.
    QCoro::Task<std::optional<QString>> acceptInvitation(QString id);
    QCoro::Task<> declineInvitation(QString id);
    QCoro::Task<OfferTaken> acceptOwnershipOffer(QString id);
    QCoro::Task<QString> acceptOwnership(QString id);   // the offer's note
    QCoro::Task<> declineOwnership(QString id);

    // An invite link: what it offers (asked without signing in), and taking it.
    QCoro::Task<ApiShareInvite> shareInvite(QString token);
    QCoro::Task<> acceptShareInvite(QString token);

    // Whether the service offers sharing and ownership transfer; each turns false for good
    // once its route proves missing.
    bool sharingAvailable() const { return sharingAvailable_; }
    bool transfersAvailable() const { return transfersAvailable_; }

    // Gives up the access another account shared: the share ends on the service and the phone
    // leaves the list. Nothing is sent for a phone that is not listed or is the user's own.
    QCoro::Task<> leaveSharedDevice(QString phoneId);

    // ---- Owner's side

    // The phone's shares in the service's order (every status); none when sharing is not
    // offered. Sets the phone's share count from them.
    QCoro::Task<std::optional<QList<DeviceShare>>> loadShares(QString phoneId);
    // `recipient` as typed: an account number when it parses as one, else the address trimmed
    // and in lower case. The share ends at `end` when given, else after `days` (neither: no end).
    QCoro::Task<DeviceShare> shareDevice(QString phoneId, QString recipient, std::optional<QDateTime> end,
                                         std::optional<int> days);
    QCoro::Task<DeviceShare> updateShare(QString phoneId, QString shareId, std::optional<QDateTime> end,
                                         std::optional<int> days);
    QCoro::Task<> revokeShare(QString phoneId, QString shareId);
    QCoro::Task<> resendShareInvite(QString phoneId, QString shareId);
    QCoro::Task<OwnershipTransfer> offerTransfer(QString phoneId, TransferCarry carry, QString recipient,
                                                 std::optional<QString> message);
    // The ownership offer this client made for one of the account's own phones; none once it
    // lapsed (it stays kept), for a phone not listed, or for one shared with this account.
    std::optional<OwnershipTransfer> outgoingOffer(const QString& deviceId) const;
    // Calls the offer back. When the service no longer has it (404, 403) it is dropped and the
    // phone re-read (as handed over for "not_found") before the refusal is raised.
    QCoro::Task<> cancelOwnershipOffer(QString phoneId);

    // ---- Mapping and matching

    static ShareInvitation mapInvitation(const ApiShare& share);
    static DeviceShare mapShare(const ApiShare& share);
    // The notifications an answered invitation or offer settles, matched by the share or
    // transfer id when the notification carries one, else by the phone; none without either.
    static NotificationTest invitationTest(const std::optional<QString>& phoneId, const std::optional<QString>& shareId);
    static NotificationTest transferOfferTest(const std::optional<QString>& phoneId,
                                              const std::optional<QString>& transferId);

    QCoro::Task<> loadForSession(LoadWave wave) override;
    void resetForSessionEnd() override;

private:
    void resolveInvitation(const std::optional<QString>& phoneId, const std::optional<QString>& shareId);
    void resolveTransferOffer(const std::optional<QString>& phoneId, const std::optional<QString>& transferId);
    void syncShareCount(const QString& phoneId, const QList<DeviceShare>& shares);
    void sharingMissing();

    AppState& state_;
    QList<ShareInvitation> invitations_;
    QList<OwnershipTransfer> offers_;
    bool sharingAvailable_ = true;
    bool transfersAvailable_ = true;
};
