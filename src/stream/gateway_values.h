#pragma once

#include <QString>

#include <chrono>
#include <optional>

// The small values that gateway messages carry.

// Grade of a heartbeat round trip.
class StreamQuality {
public:
    enum Value : quint8 { excellent, good, fair, poor };

    constexpr StreamQuality(Value value = excellent) : value_(value) {}
    constexpr operator Value() const { return value_; }

    // Whole milliseconds: below 50 excellent, below 100 good, up to 199 fair, then poor.
    static StreamQuality fromRtt(std::chrono::microseconds rtt);

private:
    Value value_;
};

// What an answer says the phone sends: a video track, or PNG frames on the "frames" channel.
class StreamMedia {
public:
    enum Value : quint8 { videoTrack, pngFrames };

    constexpr StreamMedia(Value value = videoTrack) : value_(value) {}
    constexpr operator Value() const { return value_; }

private:
    Value value_;
};

class PhoneCallState {
public:
    enum Value : quint8 { idle, ringing, active };

    constexpr PhoneCallState(Value value = idle) : value_(value) {}
    constexpr operator Value() const { return value_; }

    // "ringing" → ringing; "active" or "offhook" → active; anything else, none included, idle.
    static PhoneCallState parse(const std::optional<QString>& text);

private:
    Value value_;
};

class CameraFacing {
public:
    enum Value : quint8 { front, back };

    constexpr CameraFacing(Value value = back) : value_(value) {}
    constexpr operator Value() const { return value_; }

    // "front" → front; anything else, none included, back.
    static CameraFacing parse(const std::optional<QString>& text);

private:
    Value value_;
};
