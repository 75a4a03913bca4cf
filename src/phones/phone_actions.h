#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

class AppState;
class QWidget;
class RestartSchedule;
struct RozorOdive;

// The actions on one phone that its menu, its tile's ring, its detail page and its settings
// share. Each takes the view that asked first; every step after a wait checks that it is
// still there.

// Starts the phone, or says why it cannot start: a phone stopped because the wallet owes
// money explains that; one whose renewal payments ran out opens its subscription page.
// Returns at once; a refused start only re-reads the phone.
void startPhone(QWidget* context, AppState& state, const RozorOdive& phone);

// Why a phone stopped for non-payment is stopped, with the way to add money (or, for a phone
// another account shares, whose balance it is).
QCoro::Task<> explainNotPaid(QWidget* context, AppState& state, RozorOdive phone);

// Asks, then restarts; a refusal is shown in a toast.
QCoro::Task<> confirmRestart(QWidget* context, AppState& state, RozorOdive phone);

// Asks, then starts the power-off; completes once answered.
QCoro::Task<> confirmPowerOff(QWidget* context, AppState& state, RozorOdive phone);

// Asks, then gives up a phone another account shares. The phone window showing it closes;
// anywhere else the view's navigator goes back to its first page.
QCoro::Task<> leaveSharedDevice(QWidget* context, QString phoneId);

// "Every day at 3:30 AM", the time in the platform's 12- or 24-hour form.
QString restartScheduleSummary(const RestartSchedule& schedule);
