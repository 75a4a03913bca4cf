#pragma once

#include "phones/devices_pane_parts.h"
#include "widgets/hover_ring.h"

#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

// Opens the phone with this id from a tile, a search hit or a notice: nothing for an unknown
// id or a phone still being set up; an expired phone of the user's own opens its subscription
// page, an expired shared one or one in maintenance its detail page; any other becomes the
// most recently used and opens.
void deviceTap(QWidget* context, const QString& phoneId);
// The same, where a phone is opened from a notification or a support ticket.
void showPhonePage(QWidget* context, const QString& phoneId);

// The phone's context menu at the global position `at`; without it at the asking view's
// top-left (the screen's origin for a view never shown). What the menu offers is read once,
// as it opens. Completes when it closed and the chosen entry's action has started.
QCoro::Task<> showDeviceMenu(QWidget* context, QString phoneId, std::optional<QPoint> at = std::nullopt);

// The menu of several chosen phones at the global `position`; `onClear` empties the caller's
// choice. Completes when the chosen batch action has finished.
QCoro::Task<> showDevicesMenu(QWidget* context, QStringList phoneIds, QPoint position, std::function<void()> onClear);

// Runs one batch action over the ids; `onDone` runs only after a transfer whose every offer
// was sent.
QCoro::Task<> runBatchAction(QWidget* context, BatchAction action, QStringList phoneIds, std::function<void()> onDone);

// The quick actions of a phone tile's hover ring; none for an unknown id.
QList<RingAction> deviceRingActions(QWidget* context, const QString& phoneId);
