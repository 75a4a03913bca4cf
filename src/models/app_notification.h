#pragma once

#include <QString>

#include <optional>

// The weight of an inbox entry, which sets its colour.
enum class NotificationKind : quint8 { deviceReady, appEvent, caution, critical, info };

// What a click on an inbox entry opens.
enum class NotificationTarget : quint8 { device, billing, store, devices, sharing, support, root };

// One entry of the notification inbox as shown. Entries the client makes itself have no id
// and no service kind.
struct AppNotification {
    NotificationTarget target = NotificationTarget::devices;
    std::optional<QString> serviceKind{};   // "device.ready", …
    std::optional<QString> transferId{};
    std::optional<QString> shareId{};
    QString title{};
    QString timeLabel{};   // "just now", …
    NotificationKind kind = NotificationKind::info;
    std::optional<QString> id{};
    QString groupLabel{};   // "TODAY", "THIS WEEK" or "EARLIER"
    bool unread = false;
    std::optional<QString> deviceId{};
    std::optional<QString> ticketId{};
    // Notices made here have no id; this tells two alike ones apart (0 for the service's).
    quint64 localSerial = 0;

    quint32 accentColor() const;   // ARGB from the current palette

    friend bool operator==(const AppNotification&, const AppNotification&) = default;
};
