/*
 * Reads one plan from its JSON object, with a fresh lookup on every call. Integers are read as
 * 64-bit values; the sizes and the frame rate are then narrowed through saturating::toInt, while
 * the price keeps its full width.
 */
#include "records/api_plan.h"

#include "util/saturating.h"

using namespace Qt::Literals::StringLiterals;

QString ApiPlan::id() const { return requiredText("id"_L1); }

QString ApiPlan::name() const {
    if (auto name = optionalText("name"_L1)) return *name;
    // The fallback reads the id by the required rule, so a plan without a name depends on its id
    // here too.
    return id();
}

int ApiPlan::vcpu() const { return saturating::toInt(integer("vcpu"_L1)); }
int ApiPlan::ramGb() const { return saturating::toInt(integer("ram_gb"_L1)); }
int ApiPlan::storageGb() const { return saturating::toInt(integer("storage_gb"_L1)); }
qint64 ApiPlan::priceCents() const { return integer("price_cents"_L1); }
bool ApiPlan::popular() const { return flag("popular"_L1); }
bool ApiPlan::rootAvailable() const { return flag("root_available"_L1); }

std::optional<int> ApiPlan::streamFps() const {
    const auto fps = optionalInteger("stream_fps"_L1);
    // An empty optional is passed on, so "not stated" stays distinct from 0.
    return fps ? std::optional<int>(saturating::toInt(*fps)) : std::nullopt;
}

QStringList ApiPlan::androidVersions() const { return wire::texts(json(), "android_versions"_L1); }
QList<ApiTermPrice> ApiPlan::terms() const { return records<ApiTermPrice>("terms"_L1); }
