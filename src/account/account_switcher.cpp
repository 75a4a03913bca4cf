#include "account/account_switcher.h"

QCoro::Task<> showIdentityMenu(QWidget*, QPoint) { co_return; }

QCoro::Task<> showAccountSwitcher(QWidget*) { co_return; }
