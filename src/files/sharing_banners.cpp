#include "files/sharing_banners.h"

InvitationBanner::InvitationBanner(ShareInvitation invitation, QWidget* parent)
    : QWidget(parent), invitation_(std::move(invitation)) {
    setObjectName(QStringLiteral("invite-") + invitation_.id);
    setFixedHeight(0);
}

TransferBanner::TransferBanner(OwnershipTransfer offer, QWidget* parent) : QWidget(parent), offer_(std::move(offer)) {
    setObjectName(QStringLiteral("transfer-") + offer_.id);
    setFixedHeight(0);
}
