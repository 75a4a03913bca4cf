#pragma once

#include "models/ownership_transfer.h"
#include "models/share_invitation.h"
#include "state/state_area.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class AppState;

// What accepting an ownership offer gives: the phone that came over and the sender's note.
struct OfferTaken {
    std::optional<QString> phoneId;
    QString note;
};

// The share invitations and ownership offers that other accounts address to this one, and
// their answers. For now it holds the lists as last loaded and answers through the service;
// loading them with the session, realtime reloads and the outgoing side come with sharing.
class SharingArea final : public StateArea {
public:
    explicit SharingArea(AppState& state);

    const QList<ShareInvitation>& invitations() const { return invitations_; }
    const QList<OwnershipTransfer>& ownershipOffers() const { return offers_; }
    std::optional<OwnershipTransfer> ownershipOffer(const QString& id) const;
    // The ones still open: pending and not lapsed by the process's clock.
    QList<ShareInvitation> pendingInvitations() const;
    QList<OwnershipTransfer> pendingOwnershipOffers() const;

    // Reload a list and notify; a refusal other than a missing route is swallowed.
    QCoro::Task<> loadInvitations();
    QCoro::Task<> loadOwnershipOffers();

    // Answer an invitation or an offer, then reload its list; refusals are raised.
    QCoro::Task<> acceptInvitation(QString id);
    QCoro::Task<> declineInvitation(QString id);
    QCoro::Task<OfferTaken> acceptOwnershipOffer(QString id);
    QCoro::Task<> declineOwnership(QString id);

    // Whether the service offers sharing; false for good once a sharing route proves missing.
    bool sharingAvailable() const { return sharingAvailable_; }

    // Gives up the access another account shared: the share ends on the service and the phone
    // leaves the list. Nothing is sent for a phone that is not listed or is the user's own.
    QCoro::Task<> leaveSharedDevice(QString phoneId);

    void resetForSessionEnd() override;

private:
    AppState& state_;
    QList<ShareInvitation> invitations_;
    QList<OwnershipTransfer> offers_;
    bool sharingAvailable_ = true;
};
