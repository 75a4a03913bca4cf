#pragma once

#include <QString>

// How a phone is reset; the value's name is its wire text.
class ResetMode {
public:
    enum Value : quint8 { soft, factory };

    constexpr ResetMode(Value value = soft) : value_(value) {}
    constexpr operator Value() const { return value_; }

    QString wireName() const { return value_ == soft ? QStringLiteral("soft") : QStringLiteral("factory"); }
    // An answer's "mode": soft only when it is exactly "soft".
    static ResetMode fromWire(QStringView text) { return text == QLatin1String("soft") ? soft : factory; }

private:
    Value value_;
};
