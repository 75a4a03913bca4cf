#pragma once

#include <qcoro/qcorotask.h>

class QWidget;

// Opens the notification list beside the sidebar's rail when the shell can show a page there
// (a window at least 900 wide), and completes at once. Until the inbox is built, nothing opens
// in a narrower window.
QCoro::Task<> openNotifications(QWidget* context);
