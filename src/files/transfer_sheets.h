#pragma once

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

class QWidget;

// The ownership-transfer offer sheet for one phone; true when an offer was sent. Nothing opens
// until ownership transfer is built, so no offer is sent.
QCoro::Task<bool> showTransferSheet(QWidget* context, QString deviceId);

// The offer sheet for several phones with `note` (the phones left out); true only when every
// offer was sent.
QCoro::Task<bool> showTransferDevicesSheet(QWidget* context, QStringList deviceIds, QString note = {});
