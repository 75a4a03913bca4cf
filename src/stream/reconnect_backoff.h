#pragma once

#include <chrono>
#include <functional>

// How long a stream waits before its next automatic reconnect: at once after the first
// drop, then growing, jittered delays so that many viewers dropped together do not return
// in step.
class ReconnectBackoff {
public:
    // A uniformly random whole number from `low` to `high`, both included.
    using Random = std::function<int(int low, int high)>;

    // Without a source, the process's shared generator.
    explicit ReconnectBackoff(Random random = {});

    // The wait before the next attempt, given the attempts made so far.
    std::chrono::milliseconds delayAfter(int attempts) const;
    // The wait after the gateway said it is going away (close code 1001).
    std::chrono::milliseconds goingAway() const;

private:
    std::chrono::milliseconds between(int lowMs, int highMs) const;

    Random random_;
};
