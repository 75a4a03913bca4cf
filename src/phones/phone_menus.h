#pragma once

#include <QPoint>
#include <QString>
#include <qcoro/qcorotask.h>

class QWidget;

// The phone's context menu at the window position `at`. Shows nothing until the phone
// actions are built.
QCoro::Task<> showDeviceMenu(QWidget* context, QString phoneId, QPoint at);
