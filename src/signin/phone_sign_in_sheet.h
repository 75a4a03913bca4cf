#pragma once

#include <qcoro/qcorotask.h>

#include <functional>

class QWidget;

// Sign-in by approval from a phone that is already signed in. `onSignedIn` runs once this
// computer holds the session. For now the sheet names the feature; its flow takes its place.
QCoro::Task<> showPhoneSignInSheet(QWidget* context, std::function<void()> onSignedIn);
