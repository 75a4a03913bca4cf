#pragma once

#include "state/app_state.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <type_traits>
#include <utility>

// How code reaches the process's AppState: the nearest scope up the QObject parent chain
// (widgets are QObjects, so screens find it through their parents). The root view of each
// process carries one.
class AppScope : public QObject {
    Q_OBJECT
public:
    // Carries `state` for `holder` and everything below it; lives as the holder's child.
    AppScope(AppState& state, QObject* holder);

    AppState& state() const;

    // The state, with `onChange` run (with `context` as receiver) on every change for as long
    // as `context` lives. Call it once per dependant.
    template <typename Context, typename Slot>
    static AppState& of(Context* context, Slot&& onChange) {
        AppState& state = read(context);
        QObject::connect(&state, &AppState::changed, context, std::forward<Slot>(onChange));
        return state;
    }
    // The same for changes that touch any of `parts` only. `onChange` is a callable, which
    // may take the StateChange to tell which phones changed.
    template <typename Context, typename Slot>
    static AppState& of(Context* context, StateParts parts, Slot&& onChange) {
        AppState& state = read(context);
        QObject::connect(&state, &AppState::changedIn, context,
                         [parts, slot = std::forward<Slot>(onChange)](const StateChange& change) mutable {
                             if (!change.touches(parts)) return;
                             if constexpr (std::is_invocable_v<std::decay_t<Slot>&, const StateChange&>)
                                 slot(change);
                             else
                                 slot();
                         });
        return state;
    }
    // The state, without being told of changes.
    static AppState& read(const QObject* context);

    // Runs `start` once, as `view` is first shown (before its own showEvent), and not if it goes
    // first. A screen is made before it is placed under the state's scope, so it follows the
    // state (and loads) from here rather than from its constructor.
    static void onFirstShow(QObject* view, std::function<void()> start);

private:
    static AppScope* find(const QObject* context);
    static AppState& fallback();

    QPointer<AppState> state_;
};
