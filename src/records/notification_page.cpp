/*
 * Turns a notification listing into records and settles the unread count, tolerating single bad
 * entries but not a list of the wrong kind.
 */
#include "records/notification_page.h"

using namespace Qt::Literals::StringLiterals;

NotificationPage NotificationPage::fromAnswer(const QJsonObject& answer) {
    NotificationPage page;
    for (const QJsonValue& entry : wire::strictArray(answer, "notifications"_L1)) {
        if (entry.isObject()) {
            page.notifications.append(ApiNotification(entry.toObject()));
        } else {
            ++page.skipped;
        }
    }
    // Read only so that a wrong kind throws.
    wire::optionalText(answer, "next_cursor"_L1);
    // A count that was sent wins, even 0. Otherwise the kept records are counted, without the
    // skipped entries.
    if (const auto count = wire::optionalInteger(answer, "unread_count"_L1)) {
        page.unreadCount = *count;
    } else {
        for (const auto& notification : page.notifications) page.unreadCount += notification.unread() ? 1 : 0;
    }
    return page;
}
