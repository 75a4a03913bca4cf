#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

// Which wave of a session's first load an area's load joins. The first two are
// awaited, side by side, and fail the first load; the third starts once the realtime channel
// has, and nobody waits for it. A pull-to-refresh runs the second wave again.
enum class LoadWave { first, second, third };

// What every area of the application state does as sessions begin and end: the one interface
// through which AppState reaches its areas (each is also reached by name, state.phones() and
// the like, for its own operations).
class StateArea {
public:
    virtual ~StateArea() = default;

    // The area's part of `wave`. Loads of the first two waves raise their failures (the first
    // load then fails); a third-wave load handles its own.
    virtual QCoro::Task<> loadForSession(LoadWave wave);
    // The session ended (sign-out, switch, lost): empty what belonged to it. Does not notify;
    // the state does once every area is done.
    virtual void resetForSessionEnd() {}
    // Another account is about to become active (a switch, an added account, the next account
    // after a sign-out): forget what named the one before.
    virtual void resetForAccountChange() {}
    // A phone left the account for good: drop what the area keeps of it.
    virtual void forgetPhone(const QString& id);
    // The state is being disposed: stop timers. Does not notify.
    virtual void dispose() {}
};
