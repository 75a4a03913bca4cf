#pragma once

#include <QFlags>
#include <QSet>
#include <QString>

#include <initializer_list>

// The parts of the application state that a change can touch: one per area, the session
// (signed in or out, the first load, the realtime channel, releases, the theme), and the link
// kept for the shell to open.
enum class StatePart : quint32 {
    session = 1u << 0,
    phones = 1u << 1,
    catalogue = 1u << 2,
    accounts = 1u << 3,
    signIn = 1u << 4,
    previews = 1u << 5,
    streamSettings = 1u << 6,
    preferences = 1u << 7,
    flags = 1u << 8,
    sharing = 1u << 9,
    content = 1u << 10,
    wallet = 1u << 11,
    subscriptions = 1u << 12,
    proxies = 1u << 13,
    files = 1u << 14,
    support = 1u << 15,
    notifications = 1u << 16,
    links = 1u << 17,
};
Q_DECLARE_FLAGS(StateParts, StatePart)
Q_DECLARE_OPERATORS_FOR_FLAGS(StateParts)

// What one notification of the state changed: the parts, and when the phones changed only in
// some records (none added or dropped), the ids of those records.
class StateChange {
public:
    // Every part, every phone: what a change that does not say what it touched means.
    static StateChange everything();
    // `parts`; when they hold the phones, any phone record, or the list itself, may have changed.
    static StateChange of(StateParts parts);
    // The records of `ids`, and `alsoParts` besides. The ids are told at the turn's end, when a
    // phone named may have left since: listeners look each up with deviceOrNull. With no ids,
    // the phones area changed beyond its records (a flag), or a reload found nothing new.
    static StateChange phones(std::initializer_list<QString> ids, StateParts alsoParts = {});
    static StateChange phones(const QSet<QString>& ids, StateParts alsoParts = {});

    StateParts parts() const { return parts_; }
    // Whether any of `parts` changed.
    bool touches(StateParts parts) const { return (parts_ & parts) != 0; }
    // Whether any of `parts` changed, the phones counting only when the record of `phoneId` may
    // have: the change names it, or the list itself changed. For a screen about one phone.
    bool touches(StateParts parts, const QString& phoneId) const;
    // The phones changed beyond the records of phoneIds(): records may have come or gone.
    bool everyPhone() const { return parts_.testFlag(StatePart::phones) && everyPhone_; }
    // The phone records changed, when everyPhone() is false.
    const QSet<QString>& phoneIds() const { return phoneIds_; }

    // Whether the change is only of some listed records: the phones part, with ids.
    bool recordsOnly() const { return parts_ == StateParts(StatePart::phones) && !everyPhone_; }
    // Adds what `other` changed.
    StateChange& operator|=(const StateChange& other);

    bool operator==(const StateChange&) const = default;

private:
    StateParts parts_;
    bool everyPhone_ = false;
    QSet<QString> phoneIds_;
};
