#pragma once

#include <QtGlobal>
#include <qcoro/qcorotask.h>

class AppState;
class QWidget;

// Whether the wallet can take money now. The wallet's payment options are not loaded yet, so
// it cannot.
bool canAddMoney(const AppState& state);

// Opens the wallet's top-up sheet suggesting `shortfallCents`; completes when it closes.
// Nothing opens until the wallet is built.
QCoro::Task<> showTopUpSheet(QWidget* context, qint64 shortfallCents = 0);
