#pragma once

#include <QStringList>

// The operating system's notification tray of this process. Nobody waits on it and it never
// fails: this default shows no entries (the desktop client has no push token), so every call
// completes at once; start-up may hand the state the system's tray instead.
class PushTray {
public:
    virtual ~PushTray() = default;

    // Removes the entries of these notifications; `emptyAll` asks for the whole tray to go.
    virtual void remove(const QStringList& notificationIds, bool emptyAll = false);
    virtual void clearAll();
};
