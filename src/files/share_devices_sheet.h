#pragma once

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

class QWidget;

// The share-invite sheet for several phones, with `note` (the phones left out) under its
// title; completes when it closes. Nothing opens until sharing is built.
QCoro::Task<> showShareDevicesSheet(QWidget* context, QStringList deviceIds, QString note = {});
