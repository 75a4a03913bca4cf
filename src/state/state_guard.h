#pragma once

#include <QPointer>
#include <QtGlobal>

#include <optional>

class AppState;

// Taken before a wait, tested after it: whether the answer may still be applied. A life guard
// holds while the state exists and is not disposed; a session guard also needs the session
// that was current when it was taken to be still signed in.
class StateGuard {
public:
    static StateGuard life(AppState& state);
    static StateGuard session(AppState& state);

    explicit operator bool() const;
    AppState* operator->() const;
    // Raises StateDisposed unless the guard still holds.
    void require() const;
    // The state still exists, disposed or not: for local bookkeeping that must finish
    // even on a disposed state, such as the account cards on disk.
    bool exists() const { return !state_.isNull(); }

private:
    StateGuard(AppState& state, std::optional<quint64> epoch);

    QPointer<AppState> state_;
    std::optional<quint64> epoch_;
};
