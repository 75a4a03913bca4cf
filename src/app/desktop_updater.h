#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

// Downloads, checks and runs the installer of a newer release. For now it installs nothing:
// nothing is kept for the next launch and no address counts as an installer.
class DesktopUpdater {
public:
    DesktopUpdater() = delete;

    // Starts the installer kept for this launch when it is newer and passes its checks, and
    // then ends the process: true when it did (nothing else may run then).
    static QCoro::Task<bool> installPending();
    // The version of the installer kept for the next launch.
    static std::optional<QString> pendingVersion();
    // Whether this installation may run an installer from `url`.
    static bool canInstall(const QString& url);
};
