#pragma once

#include <qcoro/qcorotask.h>

class QWidget;

// Puts the notification list on screen: in the slot beside the sidebar when the shell can show
// a page there (asking again closes it), completing at once; otherwise in a side panel from
// the window's left edge, completing when the panel closes. Escape closes either.
QCoro::Task<> openNotifications(QWidget* context);
