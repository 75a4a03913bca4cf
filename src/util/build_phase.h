#pragma once

#include <QObject>

#include <functional>

// Views rebuild inside a BuildPhase::Scope (a palette switch re-colouring the window, say).
// Work that would make views rebuild again (a registry bump, another forced repaint) must not
// land in the middle of that: it waits until the outermost scope has ended and then runs
// from the event loop, after the frame.
class BuildPhase {
public:
    BuildPhase() = delete;

    class Scope {
    public:
        Scope();
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };

    static bool active();

    // Runs `fn` now outside a rebuild; during one, queues it to run after the rebuild unless
    // `context` is gone by then.
    static void runOrDefer(QObject* context, std::function<void()> fn);
};
