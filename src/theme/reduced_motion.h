#pragma once

#include <QObject>

#include <functional>
#include <optional>

// Tells the views that animate without end (pulses, shimmer, sliding bars) to look again.
class ReducedMotionNotifier : public QObject {
    Q_OBJECT
signals:
    void changed();
};

// Whether the platform asks for animations to be turned off. The platform services install
// the source that reads the system setting; until then motion is allowed. Read it when an
// animation is about to start: the setting may change while the program runs.
class ReducedMotion {
public:
    ReducedMotion() = delete;

    static bool enabled();

    // Where the platform's setting comes from; an empty source allows motion.
    static void setSource(std::function<bool()> source);

    // Tests pin the answer; nullopt hands it back to the source.
    static void overrideForTests(std::optional<bool> reduced);

    // The source tells of a change through notifyChanged(); views listen to notifier().
    static ReducedMotionNotifier& notifier();
    static void notifyChanged() { emit notifier().changed(); }
};
