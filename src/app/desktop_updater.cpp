#include "app/desktop_updater.h"

QCoro::Task<bool> DesktopUpdater::installPending() { co_return false; }

std::optional<QString> DesktopUpdater::pendingVersion() { return std::nullopt; }

bool DesktopUpdater::canInstall(const QString&) { return false; }
