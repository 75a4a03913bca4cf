/*
 * Turns one JSON message of the realtime service into the matching alternative of RealtimeEvent.
 * parseRealtimeEvent() reads the type and sequence number first, then picks a branch by the type,
 * while the helpers above it settle units, defaults and ranges. It keeps no state, so order and
 * duplicates are left to the caller.
 */
#include "stream/realtime_event.h"

#include "records/wire_rules.h"

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// A missing number becomes 0 here; the two fps fields call optionalReal() directly to keep
// "missing" apart from 0.
double real(const QJsonObject& message, QLatin1StringView key) { return wire::optionalReal(message, key).value_or(0); }

// The service sends a share (0.4) or a percentage (85).
double cpuShare(double value) { return value > 1 ? std::clamp(value / 100, 0.0, 1.0) : value; }

// Bytes win when both fields are present, and a value that is not a number counts as absent:
// 5368709120 bytes give 5.0.
std::optional<double> storageGb(const QJsonObject& message) {
    constexpr double bytesPerGb = 1073741824.0;
    if (const QJsonValue bytes = message.value("storage_bytes"_L1); bytes.isDouble()) return bytes.toDouble() / bytesPerGb;
    if (const QJsonValue gb = message.value("storage_gb"_L1); gb.isDouble()) return gb.toDouble();
    return std::nullopt;
}

int percent(const QJsonObject& message) {
    const double value = real(message, "pct"_L1);
    // Clamped while still a double, because converting one beyond the int range is undefined: 85.9
    // gives 85, 1e12 gives 1000000000.
    return static_cast<int>(std::clamp(std::trunc(value), -1e9, 1e9));
}

}  // namespace

RealtimeEvent parseRealtimeEvent(const QJsonObject& message) {
    const QString type = wire::text(message, "type"_L1);
    const qint64 seq = wire::integer(message, "seq"_L1);
    if (type == "device.state"_L1) {
        return DeviceStateEvent{seq, wire::requiredText(message, "device_id"_L1), wire::requiredText(message, "state"_L1),
                                wire::optionalText(message, "cause"_L1)};
    }
    if (type == "device.progress"_L1) {
        return DeviceProgressEvent{seq, wire::requiredText(message, "device_id"_L1), wire::text(message, "step"_L1),
                                   percent(message)};
    }
    if (type == "device.metrics"_L1) {
        return DeviceMetricsEvent{seq,
                                  wire::requiredText(message, "device_id"_L1),
                                  cpuShare(real(message, "cpu"_L1)),
                                  real(message, "mem_gb"_L1),
                                  real(message, "net_mbps"_L1),
                                  storageGb(message),
                                  wire::optionalReal(message, "fps_produced"_L1),
                                  wire::optionalReal(message, "fps_target"_L1)};
    }
    if (type == "notification"_L1) {
        return NotificationEvent{seq, wire::text(message, "notification_id"_L1), wire::text(message, "kind"_L1),
                                 wire::strictObject(message, "payload"_L1).value_or(QJsonObject())};
    }
    if (type == "billing"_L1) {
        return BillingEvent{seq, wire::text(message, "kind"_L1), wire::text(message, "device_id"_L1)};
    }
    // An unfamiliar type is no fault, so it does not cost the caller its socket as a DecodingFault
    // would.
    return UnknownEvent{seq, type, message};
}
