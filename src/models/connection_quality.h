#pragma once

#include <QString>

#include <array>

// A class of round-trip time or link health, with its label, signal bars and colours (ARGB).
class ConnectionQuality {
public:
    enum Value : quint8 { excellent, good, fair, poor, bad, reconnecting };
    static constexpr std::array<Value, 6> all = {excellent, good, fair, poor, bad, reconnecting};

    constexpr ConnectionQuality(Value value = excellent) : value_(value) {}
    constexpr operator Value() const { return value_; }

    // The class of a latency in whole milliseconds: up to 60 excellent, 180 good, 320 fair,
    // 500 poor, beyond that bad.
    static constexpr ConnectionQuality ofLatency(qint64 ms) {
        if (ms <= 60) return excellent;
        if (ms <= 180) return good;
        if (ms <= 320) return fair;
        if (ms <= 500) return poor;
        return bad;
    }

    QString label() const;
    int bars() const;
    quint32 color() const;           // from the current palette
    quint32 onDeviceColor() const;   // fixed, for drawing over a phone picture

private:
    Value value_;
};

// Half-way from one ARGB colour to another, channel by channel.
quint32 midColor(quint32 a, quint32 b);
