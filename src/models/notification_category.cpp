/*
 * Gives each category its JSON key and label from tables indexed by the enum value, and parses a
 * key by searching the same table.
 */
#include "models/notification_category.h"

namespace {

// Both tables must keep the order of the Value enum, since value_ is the index.
constexpr const char* names[] = {"device", "billing", "storage", "sharing", "security", "support"};
constexpr const char* categoryLabels[] = {"Device status", "Billing", "Storage", "Sharing", "Security", "Support"};

}  // namespace

QString NotificationCategory::name() const { return QLatin1String(names[value_]); }
QString NotificationCategory::label() const { return QLatin1String(categoryLabels[value_]); }

std::optional<NotificationCategory> NotificationCategory::parse(QStringView text) {
    for (const Value value : all)
        if (text == QLatin1String(names[value])) return NotificationCategory(value);
    return std::nullopt;
}
