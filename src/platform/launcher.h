#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <string>

class QUrl;

// Opens web addresses and e-mail links with the operating system's handler. Only http, https
// and mailto are accepted: any other scheme or a path would run a local program through the
// shell's file handler, and addresses come from the service.
namespace Launcher {

// Starts the handler for a checked, fully encoded address; on failure fills `error`.
using Opener = std::function<bool(const std::string& encodedUrl, std::string& error)>;

// False for a blank, malformed or refused address, or when the handler could not be started
// (logged as "launcher: …" with the scheme and host only: addresses can carry sign-in state).
QCoro::Task<bool> open(QString address);
// There is no in-app browser on the desktop: the same as open().
QCoro::Task<bool> openInApp(QString address);

// Replaces the platform's opener; an empty one restores it.
void setOpener(Opener opener);

}  // namespace Launcher
