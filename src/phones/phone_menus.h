#pragma once

#include "widgets/hover_ring.h"

#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>

class QWidget;

// Opens the phone with this id from a tile, a search hit or a notice: nothing for an unknown
// id or a phone still being set up; otherwise it becomes the most recently used and opens.
void deviceTap(QWidget* context, const QString& phoneId);

// The phone's context menu at the global position `at`. Shows nothing until the phone
// actions are built.
QCoro::Task<> showDeviceMenu(QWidget* context, QString phoneId, QPoint at);

// The menu of several chosen phones at the global `position`; `onClear` empties the caller's
// choice. Shows nothing until the phone actions are built.
QCoro::Task<> showDevicesMenu(QWidget* context, QStringList phoneIds, QPoint position, std::function<void()> onClear);

// The quick actions of a phone tile's hover ring; none for an unknown id, and none until the
// phone actions are built.
QList<RingAction> deviceRingActions(QWidget* context, const QString& phoneId);
