#pragma once

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

// Starts a support conversation about a streaming problem of the phone, with the picture (a
// PNG) attached when there is one; completes when it closes. Until support conversations are
// built it is a sheet that says where this will be.
QCoro::Task<> reportStreamingProblem(QWidget* context, QString deviceId, std::optional<QByteArray> picture);
