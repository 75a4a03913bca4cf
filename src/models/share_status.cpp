/*
 * Turns share states into user texts and wire texts into states through two tables indexed by the
 * enum value, so both must keep its order.
 */
#include "models/share_status.h"

namespace {

constexpr const char* names[] = {"pending", "active", "expired", "revoked", "declined", "left"};
constexpr const char* shareLabels[] = {"Invited", "Has access", "Expired", "Removed", "Declined", "Left"};

}  // namespace

QString ShareStatus::label() const { return QLatin1String(shareLabels[value_]); }

ShareStatus ShareStatus::parse(QStringView text) {
    for (const Value value : all)
        if (text == QLatin1String(names[value])) return value;
    return pending;
}
