#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

class QWidget;
struct OwnershipTransfer;

// Asks "Take <phone>?" before an ownership offer is accepted: the phone comes for good with its
// data, who keeps access, what comes along. True only when the user takes it.
QCoro::Task<bool> confirmTakingPhone(QWidget* context, OwnershipTransfer offer);
