/*
 * Reads the outcome of a proxy change and the proxy sent with it.
 */
#include "records/api_proxy_result.h"

using namespace Qt::Literals::StringLiterals;

std::optional<ApiProxy> ApiProxyResult::proxy() const {
    // Moving is fine because the optional is a local, not the record's own object.
    if (auto o = strictObject("proxy"_L1)) return ApiProxy(std::move(*o));
    return std::nullopt;
}

bool ApiProxyResult::applied() const { return flag("applied"_L1); }
// Tells a missing key from a sent false, which applied() reads alike.
bool ApiProxyResult::reportsApplied() const { return has("applied"_L1); }
std::optional<QString> ApiProxyResult::applyError() const { return optionalText("apply_error"_L1); }
