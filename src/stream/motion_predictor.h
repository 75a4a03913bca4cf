#pragma once

#include <QPointF>

#include <chrono>

// Whether a single-finger stroke is in progress; the viewer keeps its touch echo animating
// while one is.
class MotionPredictor {
public:
    void down(std::chrono::milliseconds, QPointF) { active_ = true; }
    void move(std::chrono::milliseconds, QPointF) {}
    void up(std::chrono::milliseconds, QPointF) { active_ = false; }
    // A second finger went down: the stroke is no longer a single finger's.
    void reset() { active_ = false; }

    bool active() const { return active_; }

private:
    bool active_ = false;
};
