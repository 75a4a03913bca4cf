/*
 * Reads an ownership offer from its JSON, one key for each accessor. Names, addresses and
 * descriptions come back as plain texts, while the account number, the carried data and the times
 * are optional, so a caller has to handle their absence.
 */
#include "records/api_transfer.h"

using namespace Qt::Literals::StringLiterals;

QString ApiTransfer::id() const { return text("id"_L1); }
QString ApiTransfer::deviceId() const { return text("device_id"_L1); }
QString ApiTransfer::deviceName() const { return text("device_name"_L1); }
QString ApiTransfer::fromEmail() const { return text("from_email"_L1); }
QString ApiTransfer::toEmail() const { return text("to_email"_L1); }
// Optional so that an account number that was not sent is not mistaken for 0.
std::optional<qint64> ApiTransfer::toAccountNumber() const { return optionalInteger("to_account_number"_L1); }
QString ApiTransfer::status() const { return text("status"_L1, QStringLiteral("pending")); }
QString ApiTransfer::plan() const { return text("plan"_L1); }
QString ApiTransfer::region() const { return text("region"_L1); }
QString ApiTransfer::androidVersion() const { return text("android_version"_L1); }
QString ApiTransfer::message() const { return text("message"_L1); }
QString ApiTransfer::note() const { return text("note"_L1); }
// None means nothing was sent, which differs from an empty object.
std::optional<QJsonObject> ApiTransfer::carry() const { return strictObject("carry"_L1); }
std::optional<QDateTime> ApiTransfer::createdAt() const { return time("created_at"_L1); }
std::optional<QDateTime> ApiTransfer::expiresAt() const { return time("expires_at"_L1); }
