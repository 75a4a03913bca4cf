#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

class QWidget;

// Opens the phone's reset-and-delete page in a side panel; completes when the panel closes.
QCoro::Task<> showDangerZone(QWidget* context, QString deviceId);
