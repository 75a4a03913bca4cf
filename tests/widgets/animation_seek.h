#pragma once

#include <QObject>
#include <QVariantAnimation>

#include <chrono>

// Moves every running animation under `owner` to `time` into its run, as if that much time had
// passed: tests look at an animation's course without waiting for it. Nothing else ticks them
// while the test does not return to the event loop.
inline int seekAnimations(QObject* owner, std::chrono::milliseconds time) {
    int moved = 0;
    for (auto* animation : owner->findChildren<QVariantAnimation*>()) {
        if (animation->state() != QAbstractAnimation::Running) continue;
        animation->setCurrentTime(int(time.count()));
        ++moved;
    }
    return moved;
}
