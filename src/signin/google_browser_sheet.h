#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

// Google sign-in in the default browser, with a sheet over the window of `context` while the
// browser is in front: the ID token, or none when the user stopped it (in the app or at
// Google). A failure arrives as GoogleAuthFailure.
QCoro::Task<std::optional<QString>> googleIdToken(QWidget* context);
