/*
 * Builds a session from an answer, or throws before one exists.
 */
#include "records/auth_session.h"

#include "records/api_record.h"

using namespace Qt::Literals::StringLiterals;

AuthSession AuthSession::fromJson(const QJsonObject& json) {
    AuthSession session{wire::requiredText(json, "access_token"_L1), wire::requiredText(json, "refresh_token"_L1)};
    // Called only for its throw; an absent or null account passes.
    wire::strictObject(json, "account"_L1);   // checked, not kept
    return session;
}
