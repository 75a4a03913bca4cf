#include "files/share_devices_sheet.h"

QCoro::Task<> showShareDevicesSheet(QWidget*, QStringList, QString) { co_return; }
