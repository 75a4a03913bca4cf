#pragma once

#include <qcoro/qcorotask.h>

#include <memory>

class AppState;

// The main window's service client, made before anything reaches the service: the process's
// client over the user's stored session (sealed in the app-data files, guarded across
// processes) in place of the in-memory one it starts with, the shared vault of parked
// accounts, and the identity the client sends. Phone windows never call it: they borrow their
// main window's session and touch nothing stored.
QCoro::Task<> useMainWindowClient();

// The main window's one state, over the process's client and with the shared vault; the
// client must outlive it.
std::unique_ptr<AppState> makeMainWindowState();

// The main window is on its way out: every request in flight ends (failing as closed) and no
// more are sent, so nothing it started is left waiting past the exit.
void endMainWindowRequests();
