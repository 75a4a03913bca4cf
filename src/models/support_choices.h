#pragma once

#include <QString>

#include <array>

// The vocabulary of support conversations. Severity and category names are their wire texts.

class SupportSeverity {
public:
    enum Value : quint8 { low, normal, urgent };
    static constexpr std::array<Value, 3> all = {low, normal, urgent};

    constexpr SupportSeverity(Value value = normal) : value_(value) {}
    constexpr operator Value() const { return value_; }

    QString wireName() const;
    QString label() const;
    QString hint() const;
    static SupportSeverity parse(QStringView text);   // normal otherwise

private:
    Value value_;
};

class SupportCategory {
public:
    enum Value : quint8 { billing, refund, device, streaming, account, abuse, other };
    static constexpr std::array<Value, 7> all = {billing, refund, device, streaming, account, abuse, other};

    constexpr SupportCategory(Value value = other) : value_(value) {}
    constexpr operator Value() const { return value_; }

    QString wireName() const;
    QString label() const;
    static SupportCategory parse(QStringView text);   // other otherwise

private:
    Value value_;
};

class SupportStatus {
public:
    enum Value : quint8 { open, waitingUser, waitingAdmin, solved, closed };
    static constexpr std::array<Value, 5> all = {open, waitingUser, waitingAdmin, solved, closed};

    constexpr SupportStatus(Value value = open) : value_(value) {}
    constexpr operator Value() const { return value_; }

    QString label() const;
    // Several wire texts name each state; any text not among them is open.
    static SupportStatus parse(QStringView text);

private:
    Value value_;
};

class SupportAuthor {
public:
    enum Value : quint8 { user, admin, system };

    constexpr SupportAuthor(Value value = user) : value_(value) {}
    constexpr operator Value() const { return value_; }

    // "admin", "agent" and "staff" are the support team, "system" the service; else the user.
    static SupportAuthor parse(QStringView text);

private:
    Value value_;
};
