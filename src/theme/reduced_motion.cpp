/*
 * Answers whether motion is reduced: a pinned value wins, otherwise the source is asked afresh on
 * each call. Both live in one function-local state, and changing the pin also notifies listeners.
 */
#include "theme/reduced_motion.h"

namespace {

struct State {
    std::function<bool()> source;
    std::optional<bool> pinned;
};

State& state() {
    static State value;
    return value;
}

}  // namespace

bool ReducedMotion::enabled() {
    const State& s = state();
    if (s.pinned) return *s.pinned;
    // Calling an empty std::function would throw, so it is tested first.
    return s.source && s.source();
}

void ReducedMotion::setSource(std::function<bool()> source) { state().source = std::move(source); }

void ReducedMotion::overrideForTests(std::optional<bool> reduced) {
    state().pinned = reduced;
    notifyChanged();
}

ReducedMotionNotifier& ReducedMotion::notifier() {
    static ReducedMotionNotifier value;
    return value;
}
