#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

class QWidget;

// Opens a phone from any screen: nothing while it is being set up; the phone window's own
// phone is uncovered; inside the shell's pane the shell decides; elsewhere the phone opens
// over the whole window, which is titled after it until that page closes.
QCoro::Task<> openPhone(QWidget* context, QString deviceId);
