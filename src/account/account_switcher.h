#pragma once

#include <QPoint>
#include <qcoro/qcorotask.h>

class QWidget;

// The identity menu at `windowPosition`, and the account switcher below `anchor`. They show
// nothing until the account's menus are built.
QCoro::Task<> showIdentityMenu(QWidget* context, QPoint windowPosition);
QCoro::Task<> showAccountSwitcher(QWidget* anchor);
