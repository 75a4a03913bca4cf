#include "phones/phone_menus.h"

QCoro::Task<> showDeviceMenu(QWidget*, QString, QPoint) { co_return; }
