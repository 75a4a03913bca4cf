#pragma once

#include <qcoro/qcorotask.h>

class AppState;
class QWidget;

// The release check with its toasts and the update offer. Does nothing until the settings
// pages are built.
QCoro::Task<> checkForUpdateFrom(QWidget* context, AppState& state);
