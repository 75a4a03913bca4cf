#include "stream/touch_forwarding.h"

#include <algorithm>

void TouchForwarding::setMultiTouch(bool multiTouch) {
    multiTouch_ = multiTouch;
    if (down_.isEmpty()) {
        multiInEffect_ = multiTouch;
    } else if (multiInEffect_ && !multiTouch) {
        // Strokes in progress on a phone that now takes one finger are no longer forwarded.
        slots_.clear();
    }
}

std::optional<Touch> TouchForwarding::down(int pointer, QPointF position, std::chrono::milliseconds time,
                                           bool longPress) {
    down_.insert(pointer);
    if (longPress) longPresses_.insert(pointer, time);
    if (!multiInEffect_) {
        if (down_.size() == 1) {
            tracked_ = pointer;
            trackedAt_ = position;
            return Touch{Touch::Kind::down, position, std::nullopt, time};
        }
        if (tracked_) {
            tracked_.reset();
            return Touch{Touch::Kind::up, trackedAt_, std::nullopt, time};
        }
        return std::nullopt;
    }
    if (!multiTouch_ || slots_.contains(pointer) || slots_.size() >= maxSlots) return std::nullopt;
    int slot = 0;
    const auto taken = slots_.values();
    while (taken.contains(slot)) ++slot;
    slots_.insert(pointer, slot);
    return Touch{Touch::Kind::down, position, slot, time};
}

std::optional<Touch> TouchForwarding::move(int pointer, QPointF position, std::chrono::milliseconds time) {
    if (multiInEffect_) {
        const auto it = slots_.constFind(pointer);
        if (it == slots_.cend()) return std::nullopt;
        return Touch{Touch::Kind::move, position, *it, time};
    }
    if (tracked_ != pointer) return std::nullopt;
    trackedAt_ = position;
    return Touch{Touch::Kind::move, position, std::nullopt, time};
}

std::optional<Touch> TouchForwarding::up(int pointer, QPointF position, std::optional<std::chrono::milliseconds> time) {
    longPresses_.remove(pointer);
    down_.remove(pointer);
    std::optional<Touch> touch;
    if (multiInEffect_) {
        if (const auto it = slots_.constFind(pointer); it != slots_.cend()) {
            touch = Touch{Touch::Kind::up, position, *it, time};
            slots_.erase(it);
        }
    } else if (tracked_ == pointer) {
        tracked_.reset();
        touch = Touch{Touch::Kind::up, position, std::nullopt, time};
    }
    if (down_.isEmpty()) multiInEffect_ = multiTouch_;
    return touch;
}

std::chrono::milliseconds TouchForwarding::holdFor(int pointer, std::chrono::milliseconds now) {
    const auto it = longPresses_.constFind(pointer);
    if (it == longPresses_.cend()) return std::chrono::milliseconds{0};
    const auto remaining = longPressHold - (now - *it);
    longPresses_.erase(it);
    return std::max(remaining, std::chrono::milliseconds{0});
}
