#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>
#include <variant>

// The events the account's realtime channel delivers, in order of arrival. `seq` is 0 when
// the message carried none.

struct DeviceStateEvent {
    qint64 seq = 0;
    QString deviceId{};
    QString state{};
    std::optional<QString> cause{};
};

struct DeviceProgressEvent {
    qint64 seq = 0;
    QString deviceId{};
    QString step{};
    int pct = 0;
};

struct DeviceMetricsEvent {
    qint64 seq = 0;
    QString deviceId{};
    double cpu = 0;   // 0..1
    double memGb = 0;
    double netMbps = 0;
    std::optional<double> storageGb{};
    std::optional<double> fpsProduced{};
    std::optional<double> fpsTarget{};
};

struct NotificationEvent {
    qint64 seq = 0;
    QString notificationId{};
    QString kind{};
    QJsonObject payload{};
};

struct BillingEvent {
    qint64 seq = 0;
    QString kind{};
    QString deviceId{};
};

// Any other "type"; `raw` is the whole message.
struct UnknownEvent {
    qint64 seq = 0;
    QString type{};
    QJsonObject raw{};
};

using RealtimeEvent = std::variant<DeviceStateEvent, DeviceProgressEvent, DeviceMetricsEvent, NotificationEvent,
                                   BillingEvent, UnknownEvent>;

// The event a message of the service carries, by its "type". Throws DecodingFault when a
// required field is missing or a field has the wrong kind.
RealtimeEvent parseRealtimeEvent(const QJsonObject& message);
