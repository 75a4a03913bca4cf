/*
 * Reads one passkey's record, preferring "label" to "name"; a missing id is not a fault here.
 */
#include "records/api_passkey.h"

using namespace Qt::Literals::StringLiterals;

QString ApiPasskey::id() const { return text("id"_L1); }
QString ApiPasskey::label() const { return text(firstPresent({"label"_L1, "name"_L1})); }
std::optional<QDateTime> ApiPasskey::createdAt() const { return time("created_at"_L1); }
std::optional<QDateTime> ApiPasskey::lastUsedAt() const { return time("last_used_at"_L1); }
