#pragma once

#include "models/ownership_transfer.h"
#include "models/share_invitation.h"

#include <QWidget>

// A share invitation waiting for the user's answer, as a banner above the phones. Shows
// nothing until answering invitations is built.
class InvitationBanner : public QWidget {
    Q_OBJECT
public:
    explicit InvitationBanner(ShareInvitation invitation, QWidget* parent = nullptr);
    const ShareInvitation& invitation() const { return invitation_; }

private:
    ShareInvitation invitation_;
};

// An ownership offer waiting for the user's answer, as a banner above the phones. Shows
// nothing until answering offers is built.
class TransferBanner : public QWidget {
    Q_OBJECT
public:
    explicit TransferBanner(OwnershipTransfer offer, QWidget* parent = nullptr);
    const OwnershipTransfer& offer() const { return offer_; }

private:
    OwnershipTransfer offer_;
};
