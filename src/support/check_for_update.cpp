#include "support/check_for_update.h"

QCoro::Task<> checkForUpdateFrom(QWidget*, AppState&) { co_return; }
