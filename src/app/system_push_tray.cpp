#include "app/system_push_tray.h"

#include "app/program_icon.h"

#include <QIcon>
#include <QSysInfo>
#include <QSystemTrayIcon>

SystemPushTray::SystemPushTray()
    : icon_(std::make_unique<QSystemTrayIcon>(programIcon())), available_(QSystemTrayIcon::isSystemTrayAvailable()) {}

SystemPushTray::~SystemPushTray() = default;

std::unique_ptr<PushTray> SystemPushTray::forHost() {
    if (QSysInfo::kernelType() == QLatin1String("winnt")) return nullptr;
    return std::make_unique<SystemPushTray>();
}

QIcon SystemPushTray::icon() const { return icon_->icon(); }

void SystemPushTray::remove(const QStringList& notificationIds, bool emptyAll) {
    if (!available_) return;
    if (emptyAll) {
        held_.clear();
    } else {
        for (const QString& id : notificationIds) held_.remove(id);
    }
    settle();
}

void SystemPushTray::clearAll() {
    if (!available_) return;
    held_.clear();
    settle();
}

void SystemPushTray::settle() { icon_->setVisible(!held_.isEmpty()); }
