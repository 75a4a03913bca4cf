#pragma once

#include <QString>

#include <array>

// Where a share of a phone stands.
class ShareStatus {
public:
    enum Value : quint8 { pending, active, expired, revoked, declined, left };
    static constexpr std::array<Value, 6> all = {pending, active, expired, revoked, declined, left};

    constexpr ShareStatus(Value value = pending) : value_(value) {}
    constexpr operator Value() const { return value_; }

    QString label() const;   // "Invited", "Has access", …
    // The exact wire texts "active", "expired", "revoked", "declined" and "left"; pending otherwise.
    static ShareStatus parse(QStringView text);

private:
    Value value_;
};
