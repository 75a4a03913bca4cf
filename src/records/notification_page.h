#pragma once

#include "records/api_notification.h"

#include <QList>

// The answer of the notification listing.
struct NotificationPage {
    QList<ApiNotification> notifications;
    qint64 unreadCount = 0;
    int skipped = 0;   // entries that were no objects, left out so that one loses none of the others

    // "notifications" as records; "unread_count", else the listed items without a readable
    // "read_at". A "next_cursor" of another kind than text is a fault; it is not kept.
    static NotificationPage fromAnswer(const QJsonObject& answer);
};
