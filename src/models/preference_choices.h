#pragma once

#include <QString>

#include <array>
#include <optional>

// The choices of the preferences document. Each value has its wire name (the text in JSON
// documents and local storage), a label and, for some, a hint line. Parsers compare wire
// names exactly and fall back to a fixed default, except where noted.

class StreamQualityChoice {
public:
    // `automatic` is the value whose wire name is "auto".
    enum Value : quint8 { automatic, high, balanced, dataSaver };
    static constexpr std::array<Value, 4> all = {automatic, high, balanced, dataSaver};

    constexpr StreamQualityChoice(Value value = automatic) : value_(value) {}
    constexpr operator Value() const { return value_; }

    QString wireName() const;
    QString label() const;

    // Lenient: lower-cased, blanks as "_" ("Data Saver" → dataSaver); none for empty or unknown.
    static std::optional<StreamQualityChoice> parse(const std::optional<QString>& text);

private:
    Value value_;
};

class ThemeChoice {
public:
    enum Value : quint8 { system, light, dark };
    static constexpr std::array<Value, 3> all = {system, light, dark};

    constexpr ThemeChoice(Value value = dark) : value_(value) {}
    constexpr operator Value() const { return value_; }

    QString wireName() const;
    QString label() const;
    static ThemeChoice parse(QStringView text);   // dark otherwise

private:
    Value value_;
};

class StreamFit {
public:
    enum Value : quint8 { contain, cover };
    static constexpr std::array<Value, 2> all = {contain, cover};

    constexpr StreamFit(Value value = contain) : value_(value) {}
    constexpr operator Value() const { return value_; }

    QString wireName() const;
    QString label() const;
    QString hint() const;
    static StreamFit parse(QStringView text);   // contain otherwise

private:
    Value value_;
};

class BackAction {
public:
    enum Value : quint8 { controlsThenExit, exit };
    static constexpr std::array<Value, 2> all = {controlsThenExit, exit};

    constexpr BackAction(Value value = controlsThenExit) : value_(value) {}
    constexpr operator Value() const { return value_; }

    QString wireName() const;
    QString label() const;
    QString hint() const;
    static BackAction parse(QStringView text);   // controlsThenExit otherwise

private:
    Value value_;
};

class ControlSide {
public:
    enum Value : quint8 { left, right };
    static constexpr std::array<Value, 2> all = {left, right};

    constexpr ControlSide(Value value = right) : value_(value) {}
    constexpr operator Value() const { return value_; }

    QString wireName() const;
    QString label() const;
    static ControlSide parse(QStringView text);   // right otherwise

private:
    Value value_;
};

class ControlStyle {
public:
    enum Value : quint8 { floating, edgeTab, hidden };
    static constexpr std::array<Value, 3> all = {floating, edgeTab, hidden};

    constexpr ControlStyle(Value value = floating) : value_(value) {}
    constexpr operator Value() const { return value_; }

    QString wireName() const;
    QString label() const;
    QString hint() const;
    static ControlStyle parse(QStringView text);   // floating otherwise

private:
    Value value_;
};
