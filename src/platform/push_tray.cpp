#include "platform/push_tray.h"

void PushTray::remove(const QStringList&, bool) {}

void PushTray::clearAll() {}
