#pragma once

#include <qcoro/qcorotask.h>

class QWidget;

// Opens the help centre, the web site's "/kb" page. When no browser takes it and `context` is
// still there, a toast gives the address so that the user can open it by hand.
QCoro::Task<> openHelpCentre(QWidget* context);
