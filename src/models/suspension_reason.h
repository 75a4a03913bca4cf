#pragma once

#include <QString>

#include <optional>

// Why a suspended phone is suspended.
class SuspensionReason {
public:
    enum Value : quint8 {
        dunningExhausted,   // renewal payments failed and the retries are used up
        walletOwing,        // the wallet balance is owed
    };

    constexpr SuspensionReason(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }

    QString wireName() const;
    static std::optional<SuspensionReason> fromApiId(const std::optional<QString>& id);

private:
    Value value_;
};
