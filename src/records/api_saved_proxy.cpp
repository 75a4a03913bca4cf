/*
 * Reads one proxy saved in the account from its JSON object. The id is read by the lenient text
 * rule, so a missing one comes back empty and is no fault.
 */
#include "records/api_saved_proxy.h"

#include "util/saturating.h"

using namespace Qt::Literals::StringLiterals;

QString ApiSavedProxy::id() const { return text("id"_L1); }
QString ApiSavedProxy::name() const { return text("name"_L1); }
QString ApiSavedProxy::scheme() const { return text("scheme"_L1); }
QString ApiSavedProxy::host() const { return text("host"_L1); }
int ApiSavedProxy::port() const { return saturating::toInt(integer("port"_L1)); }
QString ApiSavedProxy::username() const { return text("username"_L1); }
// Tells only that a password is stored; this record has no accessor for the password itself.
bool ApiSavedProxy::hasPassword() const { return flag("has_password"_L1); }
QString ApiSavedProxy::source() const { return text("source"_L1, QStringLiteral("custom")); }
// Uses text forms so that an id need not be sent as a string to be listed.
QStringList ApiSavedProxy::deviceIds() const { return wire::textForms(json(), "device_ids"_L1); }
std::optional<QDateTime> ApiSavedProxy::createdAt() const { return time("created_at"_L1); }
