#pragma once

#include "stream/stream_stats.h"

#include <chrono>

// Reaches the stream's figures with chosen ones, where a live session would have to produce them.
class StreamStatsProbe {
public:
    explicit StreamStatsProbe(StreamStats& stats) : stats_(stats) {}

    // One step of the automatic quality, as a reading starts it, with chosen figures.
    QCoro::Task<> adapt(const StreamTiming& timing) { return stats_.adapt(timing); }
    // The interval's figures as a reading would leave them, for the rules that read them.
    void setTiming(const StreamTiming& timing) { stats_.timing_ = timing; }
    // A ping of the gateway's socket.
    void ping(std::chrono::microseconds roundTrip) { stats_.onGatewayPing(roundTrip); }
    // The service refused an automatic quality change.
    void refuseAutoQuality() { stats_.autoQualityOff_ = true; }

private:
    StreamStats& stats_;
};
