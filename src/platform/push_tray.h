#pragma once

#include <QStringList>
#include <qcoro/qcorotask.h>

// The operating system's notification tray of this process. This desktop client shows no
// tray entries, so every operation completes at once.
class PushTray {
public:
    QCoro::Task<> clearAll();
    // Removes the entries of these notifications; `emptyAll` asks for the whole tray.
    QCoro::Task<> remove(QStringList notificationIds, bool emptyAll = false);
};
