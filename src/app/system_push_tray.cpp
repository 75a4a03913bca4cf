#include "app/system_push_tray.h"

#include <QApplication>
#include <QSysInfo>
#include <QSystemTrayIcon>

SystemPushTray::SystemPushTray() {
    if (QSystemTrayIcon::isSystemTrayAvailable()) icon_ = std::make_unique<QSystemTrayIcon>(QApplication::windowIcon());
}

SystemPushTray::~SystemPushTray() = default;

std::unique_ptr<PushTray> SystemPushTray::forHost() {
    if (QSysInfo::kernelType() == QLatin1String("winnt")) return nullptr;
    return std::make_unique<SystemPushTray>();
}

void SystemPushTray::remove(const QStringList& notificationIds, bool emptyAll) {
    if (!icon_) return;
    if (emptyAll) {
        held_.clear();
    } else {
        for (const QString& id : notificationIds) held_.remove(id);
    }
    settle();
}

void SystemPushTray::clearAll() {
    if (!icon_) return;
    held_.clear();
    settle();
}

void SystemPushTray::settle() { icon_->setVisible(!held_.isEmpty()); }
