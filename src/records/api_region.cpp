/*
 * Reads one region, accepting two key names each for availability, stock and the list of sold-out
 * plans. A region counts as available and in stock unless the answer says otherwise.
 */
#include "records/api_region.h"

using namespace Qt::Literals::StringLiterals;

QString ApiRegion::code() const { return requiredText("code"_L1); }

QString ApiRegion::name() const {
    if (auto name = optionalText("name"_L1)) return *name;
    return code();
}

QString ApiRegion::zone() const { return text("zone"_L1); }
// One key decides alone: "available" false with "active" true gives false.
bool ApiRegion::available() const { return flag(firstPresent({"available"_L1, "active"_L1}), true); }
bool ApiRegion::soldOut() const { return flag(firstPresent({"sold_out"_L1, "out_of_stock"_L1})); }

QStringList ApiRegion::plansSoldOut() const {
    // Fetched as a raw value, not through a strict list rule, so a wrong kind cannot fault.
    const QJsonValue value = at(firstPresent({"plans_sold_out"_L1, "plans_out_of_stock"_L1}));
    QStringList ids;
    // For example, ["a", "", 3] gives just "a".
    for (const QJsonValue& element : value.toArray())   // a value that is not a list reads as empty
        if (element.isString() && !element.toString().isEmpty()) ids.append(element.toString());
    return ids;
}

// An empty address counts as none, so callers need no test of their own.
std::optional<QString> ApiRegion::probeUrl() const { return nonEmptyText("probe_url"_L1); }
std::optional<QString> ApiRegion::unavailableMessage() const { return optionalText("unavailable_message"_L1); }
std::optional<QString> ApiRegion::soldOutMessage() const { return optionalText("sold_out_message"_L1); }
