#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

class QWidget;
struct OwnershipTransfer;

// Asks "Take <phone>?" for an ownership offer; true when the user confirms. Until the transfer
// sheet is built, a plain confirmation sheet asks.
QCoro::Task<bool> confirmTakingPhone(QWidget* context, OwnershipTransfer offer);
