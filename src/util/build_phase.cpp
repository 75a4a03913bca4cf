/*
 * Counts nested rebuild scopes and keeps the work that arrives meanwhile in one process-wide
 * queue, which the outermost scope hands to zero-delay timers. No lock guards this state, so it
 * must be used from one thread.
 */
#include "util/build_phase.h"

#include <QPointer>
#include <QTimer>

#include <utility>
#include <vector>

namespace {

struct Deferred {
    QPointer<QObject> context;
    std::function<void()> fn;
};

struct PhaseState {
    int depth = 0;
    std::vector<Deferred> pending;
};

PhaseState& phaseState() {
    static PhaseState value;
    return value;
}

}  // namespace

BuildPhase::Scope::Scope() { ++phaseState().depth; }

BuildPhase::Scope::~Scope() {
    PhaseState& s = phaseState();
    if (--s.depth > 0) return;
    // Emptying the shared queue first leaves it ready for the next phase.
    auto pending = std::exchange(s.pending, {});
    for (auto& work : pending)
        if (work.context) QTimer::singleShot(0, work.context.data(), std::move(work.fn));
}

bool BuildPhase::active() { return phaseState().depth > 0; }

void BuildPhase::runOrDefer(QObject* context, std::function<void()> fn) {
    if (!active()) {
        fn();
        return;
    }
    phaseState().pending.push_back({context, std::move(fn)});
}
