/*
 * Builds, merges and tests the descriptions of what a notification changed. Phones are described
 * either by ids or as a whole, and the whole outweighs the ids.
 */
#include "state/state_change.h"

StateChange StateChange::everything() { return of(StateParts::fromInt(~0u)); }

StateChange StateChange::of(StateParts parts) {
    StateChange change;
    change.parts_ = parts;
    change.everyPhone_ = parts.testFlag(StatePart::phones);
    return change;
}

StateChange StateChange::phones(std::initializer_list<QString> ids, StateParts alsoParts) {
    return phones(QSet<QString>(ids), alsoParts);
}

StateChange StateChange::phones(const QSet<QString>& ids, StateParts alsoParts) {
    StateChange change;
    change.parts_ = alsoParts | StatePart::phones;
    change.phoneIds_ = ids;
    return change;
}

bool StateChange::touches(StateParts parts, const QString& phoneId) const {
    // The phones bit is masked out first, so another matching part suffices whatever the phone.
    if (touches(parts & ~StateParts(StatePart::phones))) return true;
    return parts.testFlag(StatePart::phones) && (everyPhone() || phoneIds_.contains(phoneId));
}

// Merging ids {a} with {b} gives {a, b}; merging {a} with a whole-phones change leaves no ids.
StateChange& StateChange::operator|=(const StateChange& other) {
    const bool every = everyPhone() || other.everyPhone();
    parts_ |= other.parts_;
    everyPhone_ = every;
    if (every)
        phoneIds_.clear();
    else
        phoneIds_.unite(other.phoneIds_);
    return *this;
}
