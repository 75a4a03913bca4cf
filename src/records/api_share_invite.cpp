/*
 * Reads an invitation's facts. Nothing is required, so an empty answer reads as a pending
 * invitation with empty texts and no expiry.
 */
#include "records/api_share_invite.h"

using namespace Qt::Literals::StringLiterals;

QString ApiShareInvite::status() const { return text("status"_L1, QStringLiteral("pending")); }
QString ApiShareInvite::email() const { return text("email"_L1); }
QString ApiShareInvite::deviceName() const { return text("device_name"_L1); }
QString ApiShareInvite::ownerEmail() const { return text("owner_email"_L1); }
std::optional<QDateTime> ApiShareInvite::expiresAt() const { return time("expires_at"_L1); }
