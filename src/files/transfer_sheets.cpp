#include "files/transfer_sheets.h"

QCoro::Task<bool> showTransferSheet(QWidget*, QString) { co_return false; }

QCoro::Task<bool> showTransferDevicesSheet(QWidget*, QStringList, QString) { co_return false; }
