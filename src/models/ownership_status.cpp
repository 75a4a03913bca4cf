/*
 * Gives each status its label from a table indexed by the enum value, and reads wire texts back
 * into statuses with pending as the catch-all.
 */
#include "models/ownership_status.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Must stay in the order of the Value enum.
constexpr const char* ownershipLabels[] = {"Waiting", "Handed over", "Declined", "Expired", "Cancelled"};

}  // namespace

QString OwnershipStatus::label() const { return QLatin1String(ownershipLabels[value_]); }

OwnershipStatus OwnershipStatus::parse(QStringView text) {
    if (text == "accepted"_L1) return accepted;
    if (text == "declined"_L1) return declined;
    if (text == "expired"_L1) return expired;
    if (text == "cancelled"_L1 || text == "canceled"_L1) return cancelled;
    return pending;
}
