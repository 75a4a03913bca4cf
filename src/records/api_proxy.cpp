/*
 * Reads a phone's proxy settings from the JSON object, with defaults for values that are not sent.
 */
#include "records/api_proxy.h"

#include "util/saturating.h"

using namespace Qt::Literals::StringLiterals;

std::optional<QString> ApiProxy::proxyId() const { return optionalText("proxy_id"_L1); }
QString ApiProxy::name() const { return text("name"_L1); }
QString ApiProxy::scheme() const { return text("scheme"_L1); }
QString ApiProxy::host() const { return text("host"_L1); }
int ApiProxy::port() const { return saturating::toInt(integer("port"_L1)); }
QString ApiProxy::username() const { return text("username"_L1); }
bool ApiProxy::hasPassword() const { return flag("has_password"_L1); }
QStringList ApiProxy::bypass() const { return wire::textForms(json(), "bypass"_L1); }
bool ApiProxy::enabled() const { return flag("enabled"_L1, true); }
// Needed because enabled() gives true both for a sent true and for a missing key. This tests only
// that the key exists, so an explicit null counts as stated.
bool ApiProxy::reportsEnabled() const { return has("enabled"_L1); }
