#pragma once

#include <QString>

#include <array>
#include <optional>

// A kind of notification that can be switched on or off per channel; its JSON key is its name.
class NotificationCategory {
public:
    enum Value : quint8 { device, billing, storage, sharing, security, support };
    static constexpr std::array<Value, 6> all = {device, billing, storage, sharing, security, support};

    constexpr NotificationCategory(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }

    QString name() const;    // "device" … "support"
    QString label() const;   // "Device status" …
    static std::optional<NotificationCategory> parse(QStringView text);

private:
    Value value_;
};
