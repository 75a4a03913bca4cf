#include "widgets/rename_device_sheet.h"

QCoro::Task<> showRenameDeviceSheet(QWidget*, QString) { co_return; }
