#include "records/api_device_login_start.h"

#include "util/saturating.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

QString ApiDeviceLoginStart::requestId() const { return text("request_id"_L1); }
QString ApiDeviceLoginStart::deviceSecret() const { return text("device_secret"_L1); }
QString ApiDeviceLoginStart::userCode() const { return text("user_code"_L1); }
QString ApiDeviceLoginStart::verificationUrl() const { return text("verification_url"_L1); }
std::optional<QDateTime> ApiDeviceLoginStart::expiresAt() const { return time("expires_at"_L1); }

std::chrono::seconds ApiDeviceLoginStart::pollInterval() const {
    // Held to the int range, so that callers can count it in milliseconds without overflow.
    return std::chrono::seconds(std::max(1, saturating::toInt(integer("poll_interval_seconds"_L1, 2))));
}
