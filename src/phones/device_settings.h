#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

class QWidget;

// Opens the phone's settings in a side panel; completes when the panel closes.
QCoro::Task<> showDeviceSettings(QWidget* context, QString deviceId);
