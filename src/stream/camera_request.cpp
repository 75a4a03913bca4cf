/*
 * Builds a camera request from a "camera_open" payload, marking it active and reading each setting
 * by its key.
 */
#include "stream/camera_request.h"

#include "records/api_record.h"
#include "util/saturating.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// An absent number stays nullopt instead of becoming 0, so "not asked for" remains distinct from a
// value.
std::optional<int> whole(const QJsonObject& payload, QLatin1StringView key) {
    const auto value = wire::optionalInteger(payload, key);
    if (!value) return std::nullopt;
    return saturating::toInt(*value);
}

}  // namespace

CameraRequest CameraRequest::open(const QJsonObject& payload) {
    CameraRequest request;
    request.active = true;
    request.facing = CameraFacing::parse(wire::optionalText(payload, "facing"_L1));
    request.width = whole(payload, "width"_L1);
    request.height = whole(payload, "height"_L1);
    request.fps = whole(payload, "fps"_L1);
    return request;
}
