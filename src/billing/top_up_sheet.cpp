#include "billing/top_up_sheet.h"

bool canAddMoney(const AppState&) { return false; }

QCoro::Task<> showTopUpSheet(QWidget*, qint64) { co_return; }
