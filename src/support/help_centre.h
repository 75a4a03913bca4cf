#pragma once

#include <qcoro/qcorotask.h>

class QWidget;

// Opens the help centre. Does nothing until the help centre is built.
QCoro::Task<> openHelpCentre(QWidget* context);
