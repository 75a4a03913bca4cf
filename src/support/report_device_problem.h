#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

class QWidget;

// Starts a support request about the phone; completes when its page or sheet closes. Nothing
// opens until support requests are built.
QCoro::Task<> reportDeviceProblem(QWidget* context, QString deviceId);
