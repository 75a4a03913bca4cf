#pragma once

#include <QtGlobal>

// How long a phone's data is kept after its paid time ends.
class Retention {
public:
    enum Value : quint8 { none, day, week };

    constexpr Retention(Value value = none) : value_(value) {}
    constexpr operator Value() const { return value_; }

    constexpr int days() const { return value_ == week ? 7 : value_ == day ? 1 : 0; }

private:
    Value value_;
};
