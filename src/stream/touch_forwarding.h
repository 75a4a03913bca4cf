#pragma once

#include <QHash>
#include <QPointF>
#include <QSet>

#include <chrono>
#include <optional>

// One touch for the phone. Positions and times are the viewer's, passed through.
struct Touch {
    enum class Kind { down, move, up };

    Kind kind = Kind::down;
    QPointF position;
    std::optional<int> slot;                       // the phone's pointer id; multi-touch only
    std::optional<std::chrono::milliseconds> time;   // none for a cancelled pointer's up

    friend bool operator==(const Touch&, const Touch&) = default;
};

// Turns the computer's pointers (mouse, pen, touch screen) into the phone's touches. A
// single-touch phone gets one pointer, and a second pointer ends the first one's stroke; a
// multi-touch phone gets up to ten, each under the lowest free slot number. The mode
// changes only between strokes. Long presses are timed so that their up can be held back.
class TouchForwarding {
public:
    static constexpr int maxSlots = 10;
    static constexpr std::chrono::milliseconds longPressHold{650};

    // The phone's capability, as the gateway last said.
    void setMultiTouch(bool multiTouch);
    bool multiTouch() const { return multiTouch_; }

    std::optional<Touch> down(int pointer, QPointF position, std::chrono::milliseconds time, bool longPress = false);
    std::optional<Touch> move(int pointer, QPointF position, std::chrono::milliseconds time);
    // Also for a cancelled pointer, without a time, so that no pointer stays down.
    std::optional<Touch> up(int pointer, QPointF position, std::optional<std::chrono::milliseconds> time);

    // How much longer the pointer's long press must be held before its up may be sent;
    // zero for no long press. Forgets the press.
    std::chrono::milliseconds holdFor(int pointer, std::chrono::milliseconds now);

private:
    bool multiInEffect_ = false;
    bool multiTouch_ = false;
    QSet<int> down_;
    QHash<int, std::chrono::milliseconds> longPresses_;
    std::optional<int> tracked_;
    QPointF trackedAt_;
    QHash<int, int> slots_;   // pointer → slot
};
