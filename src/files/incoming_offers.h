#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

class QWidget;
struct OwnershipTransfer;

// Asks "Take <phone>?" for an ownership offer; true when the user confirms. Until the transfer
// sheet is built, a plain confirmation sheet asks.
QCoro::Task<bool> confirmTakingPhone(QWidget* context, OwnershipTransfer offer);

// Looks a share-invitation token up and offers to accept it. Until the invitation sheet is
// built it says the invitation cannot be shown here.
QCoro::Task<> showShareInviteSheet(QWidget* context, QString token);
