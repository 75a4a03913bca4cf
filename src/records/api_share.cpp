/*
 * Reads one share from its JSON object. Only the id is read by the required rule.
 */
#include "records/api_share.h"

using namespace Qt::Literals::StringLiterals;

QString ApiShare::id() const { return requiredText("id"_L1); }
QString ApiShare::deviceId() const { return text("device_id"_L1); }
QString ApiShare::deviceName() const { return text("device_name"_L1); }
QString ApiShare::ownerEmail() const { return text("owner_email"_L1); }
QString ApiShare::email() const { return text("email"_L1); }
// Stays 64-bit and optional, so the number is not narrowed and a missing one is not taken for 0.
std::optional<qint64> ApiShare::accountNumber() const { return optionalInteger("account_number"_L1); }
// A missing status and a sent "pending" look the same to the caller.
QString ApiShare::status() const { return text("status"_L1, QStringLiteral("pending")); }
std::optional<QString> ApiShare::inviteUrl() const { return optionalText("invite_url"_L1); }
std::optional<QDateTime> ApiShare::createdAt() const { return time("created_at"_L1); }
std::optional<QDateTime> ApiShare::acceptedAt() const { return time("accepted_at"_L1); }
std::optional<QDateTime> ApiShare::expiresAt() const { return time("expires_at"_L1); }
// Uses the loose rule, as ApiSharedFrom::fromTransfer() does for the same key; change both
// together.
bool ApiShare::fromTransfer() const { return looseFlag("from_transfer"_L1); }
