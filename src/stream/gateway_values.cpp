/*
 * Grades a round trip and maps optional message text to a state, with a fallback for text that is
 * missing or unknown.
 */
#include "stream/gateway_values.h"

using namespace Qt::Literals::StringLiterals;

StreamQuality StreamQuality::fromRtt(std::chrono::microseconds rtt) {
    // The cast cuts off the fraction: 49,999 µs counts as 49 ms, still excellent, and 199,900 µs
    // as 199 ms, still fair.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(rtt).count();
    if (ms < 50) return excellent;
    if (ms < 100) return good;
    if (ms > 199) return poor;
    return fair;
}

PhoneCallState PhoneCallState::parse(const std::optional<QString>& text) {
    if (!text) return idle;
    if (*text == "ringing"_L1) return ringing;
    if (*text == "active"_L1 || *text == "offhook"_L1) return active;
    return idle;
}

CameraFacing CameraFacing::parse(const std::optional<QString>& text) {
    return text && *text == "front"_L1 ? front : back;
}
