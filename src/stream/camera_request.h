#pragma once

#include "stream/gateway_values.h"

#include <optional>

class QJsonObject;

// The phone asks for the computer's camera ("camera_open") or lets it go ("camera_close").
struct CameraRequest {
    bool active = false;
    CameraFacing facing = CameraFacing::back;
    std::optional<int> width;
    std::optional<int> height;
    std::optional<int> fps;

    // From a "camera_open" payload; numbers lose their fraction. Throws DecodingFault for a
    // value of another kind.
    static CameraRequest open(const QJsonObject& payload);
    // What "camera_close" asks for.
    static CameraRequest close() { return {}; }

    friend bool operator==(const CameraRequest&, const CameraRequest&) = default;
};
