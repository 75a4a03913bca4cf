#pragma once

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

// Starts a support conversation about a streaming problem of the phone, with the picture of its
// screen attached as "What I'm seeing" when there is one; completes once the sheet, and the
// conversation it may have started, are done.
QCoro::Task<> reportStreamingProblem(QWidget* context, QString deviceId, std::optional<QByteArray> picture);
