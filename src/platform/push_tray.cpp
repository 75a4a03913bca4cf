#include "platform/push_tray.h"

QCoro::Task<> PushTray::clearAll() { co_return; }

QCoro::Task<> PushTray::remove(QStringList, bool) { co_return; }
