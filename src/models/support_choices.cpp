/*
 * Maps the small enums of support conversations to the texts users read and, for severity and
 * category, to and from the service's words. Labels and names come from tables indexed by the enum
 * value, while parsing compares exact, case-sensitive texts and falls back to a default, so an
 * unknown word yields a value and not an error.
 */
#include "models/support_choices.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// The three severity tables must keep the order of the enum, and a new severity needs an entry in
// each, or its lookup reads past the end.
constexpr const char* severityNames[] = {"low", "normal", "urgent"};
constexpr const char* severityLabels[] = {"Low", "Normal", "Urgent"};
constexpr const char* severityHints[] = {"Whenever you get to it", "The usual queue", "I can't use my phone at all"};

constexpr const char* categoryNames[] = {"billing", "refund", "device", "streaming", "account", "abuse", "other"};
constexpr const char* categoryLabels[] = {"Billing", "Refund", "Device", "Streaming", "Account", "Abuse", "Something else"};

// There is no name table beside this one, since several wire texts can stand for one state; parse
// spells them out.
constexpr const char* statusLabels[] = {"Open", "Waiting on you", "Waiting on us", "Solved", "Closed"};

}  // namespace

QString SupportSeverity::wireName() const { return QLatin1String(severityNames[value_]); }
QString SupportSeverity::label() const { return QLatin1String(severityLabels[value_]); }
QString SupportSeverity::hint() const { return QLatin1String(severityHints[value_]); }

SupportSeverity SupportSeverity::parse(QStringView text) {
    for (const Value value : all)
        if (text == QLatin1String(severityNames[value])) return value;
    return normal;
}

QString SupportCategory::wireName() const { return QLatin1String(categoryNames[value_]); }
QString SupportCategory::label() const { return QLatin1String(categoryLabels[value_]); }

SupportCategory SupportCategory::parse(QStringView text) {
    for (const Value value : all)
        if (text == QLatin1String(categoryNames[value])) return value;
    return other;
}

QString SupportStatus::label() const { return QLatin1String(statusLabels[value_]); }

SupportStatus SupportStatus::parse(QStringView text) {
    // The aliases collapse into one state; "pending" too counts as waiting on the user.
    if (text == "waiting_user"_L1 || text == "awaiting_customer"_L1 || text == "pending"_L1) return waitingUser;
    if (text == "waiting_admin"_L1 || text == "awaiting_agent"_L1 || text == "waiting_support"_L1) return waitingAdmin;
    if (text == "solved"_L1 || text == "resolved"_L1) return solved;
    if (text == "closed"_L1) return closed;
    return open;
}

SupportAuthor SupportAuthor::parse(QStringView text) {
    if (text == "admin"_L1 || text == "agent"_L1 || text == "staff"_L1) return admin;
    if (text == "system"_L1) return system;
    return user;
}
