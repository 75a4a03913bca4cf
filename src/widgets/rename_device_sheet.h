#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

class QWidget;

// The sheet that renames a phone; completes when it closes. Nothing opens until it is built.
QCoro::Task<> showRenameDeviceSheet(QWidget* context, QString deviceId);
