#pragma once

#include "platform/push_tray.h"

#include <QSet>
#include <QString>

#include <memory>

class QIcon;
class QSystemTrayIcon;

// The desktop's system tray, where it has one: the entries it holds are kept by notification
// id and the program's icon shows only while it holds any. Without a system tray (offscreen, CI,
// desktops without one) every call completes at once and nothing is logged.
class SystemPushTray final : public PushTray {
public:
    SystemPushTray();
    ~SystemPushTray() override;

    // The main window's tray: none on Windows, whose tray is the state's default that does nothing.
    static std::unique_ptr<PushTray> forHost();

    void remove(const QStringList& notificationIds, bool emptyAll = false) override;
    void clearAll() override;

    // What the tray shows while it holds entries: the program's icon.
    QIcon icon() const;

private:
    void settle();

    std::unique_ptr<QSystemTrayIcon> icon_;
    bool available_ = false;   // the desktop has a system tray
    QSet<QString> held_;
};
