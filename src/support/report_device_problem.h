#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

class QWidget;

// Starts a support request about the phone; completes when the sheet, and the conversation it
// opened, are done.
QCoro::Task<> reportDeviceProblem(QWidget* context, QString deviceId);
