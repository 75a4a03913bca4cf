#pragma once

#include <QString>

#include <array>

// The state of a phone as the app shows it.
class DeviceStatus {
public:
    enum Value : quint8 {
        provisioning, starting, online, reconnecting, suspended, stopping, offline, expired, maintenance, upgrading
    };
    static constexpr std::array<Value, 10> all = {provisioning, starting, online,  reconnecting, suspended,
                                                  stopping,     offline,  expired, maintenance,  upgrading};

    constexpr DeviceStatus(Value value = offline) : value_(value) {}
    constexpr operator Value() const { return value_; }

    QString label() const;
    bool isTransitional() const;   // on the way somewhere: the phones pane polls faster
    quint32 color() const;         // ARGB from the current palette
    quint32 labelColor() const;    // the secondary text colour for offline, else color()

private:
    Value value_;
};
