#pragma once

#include <qcoro/qcorotask.h>

class AppState;
class QWidget;

// The manual release check, run from the app menu and the settings dialog: a toast for each
// outcome, and for a newer version the offer to get it. Stops without a word once `context` is
// gone or when the release refuses this version (the update gate takes over then).
QCoro::Task<> checkForUpdateFrom(QWidget* context, AppState& state);
