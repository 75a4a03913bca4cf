/*
 * Reads who shares a phone and until when; the share id is not required and reads as empty when
 * not sent.
 */
#include "records/api_shared_from.h"

using namespace Qt::Literals::StringLiterals;

QString ApiSharedFrom::shareId() const { return text("share_id"_L1); }
QString ApiSharedFrom::ownerEmail() const { return text("owner_email"_L1); }
std::optional<QDateTime> ApiSharedFrom::expiresAt() const { return time("expires_at"_L1); }
bool ApiSharedFrom::fromTransfer() const { return looseFlag("from_transfer"_L1); }
