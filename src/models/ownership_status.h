#pragma once

#include <QString>

#include <array>

// Where an offer of a phone's ownership stands.
class OwnershipStatus {
public:
    enum Value : quint8 { pending, accepted, declined, expired, cancelled };
    static constexpr std::array<Value, 5> all = {pending, accepted, declined, expired, cancelled};

    constexpr OwnershipStatus(Value value = pending) : value_(value) {}
    constexpr operator Value() const { return value_; }

    QString label() const;   // "Waiting", "Handed over", …
    // The exact wire texts "accepted", "declined", "expired", and "cancelled" or "canceled";
    // pending otherwise.
    static OwnershipStatus parse(QStringView text);

private:
    Value value_;
};
