#pragma once

#include "models/device_status.h"

#include <QString>

#include <array>

// The status filter of the phone list. Every status belongs to exactly one filter.
class DeviceFilter {
public:
    enum Value : quint8 { running, starting, stopped, expired, maintenance };
    static constexpr std::array<Value, 5> all = {running, starting, stopped, expired, maintenance};

    constexpr DeviceFilter(Value value = stopped) : value_(value) {}
    constexpr operator Value() const { return value_; }

    QString label() const;
    bool matches(DeviceStatus status) const;
    static DeviceFilter of(DeviceStatus status);   // the first that matches; stopped when none

private:
    Value value_;
};
