/*
 * Maps an inbox entry's kind to a palette colour; the palette is fetched on each call, so no
 * colour is stored with the entry.
 */
#include "models/app_notification.h"

#include "models/model_palette.h"

quint32 AppNotification::accentColor() const {
    const ModelPalette p = modelPalette();
    switch (kind) {
    case NotificationKind::deviceReady: return p.online;
    case NotificationKind::appEvent: return p.accent;
    case NotificationKind::caution: return p.warning;
    case NotificationKind::critical: return p.error;
    case NotificationKind::info: return p.textSecondary;
    }
    return p.textSecondary;
}
