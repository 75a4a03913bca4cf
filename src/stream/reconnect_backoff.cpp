/*
 * Picks a random wait from a range that depends on the number of reconnect attempts, through a
 * replaceable random source.
 */
#include "stream/reconnect_backoff.h"

#include <QRandomGenerator>

#include <algorithm>

ReconnectBackoff::ReconnectBackoff(Random random) : random_(std::move(random)) {
    // bounded() excludes its upper end, hence the + 1.
    if (!random_) random_ = [](int low, int high) { return QRandomGenerator::global()->bounded(low, high + 1); };
}

std::chrono::milliseconds ReconnectBackoff::delayAfter(int attempts) const {
    if (attempts <= 0) return std::chrono::milliseconds{0};
    if (attempts == 1) return between(500, 1000);
    if (attempts == 2) return between(2000, 4000);
    if (attempts == 3) return between(4000, 8000);
    // From the fourth attempt on the range stays at 5 to 10 s, so waits stop growing.
    return between(5000, 10000);
}

std::chrono::milliseconds ReconnectBackoff::goingAway() const { return between(250, 1000); }

std::chrono::milliseconds ReconnectBackoff::between(int lowMs, int highMs) const {
    // A source that strays out of range must not make a wait negative or endless.
    return std::chrono::milliseconds{std::clamp(random_(lowMs, highMs), lowMs, highMs)};
}
