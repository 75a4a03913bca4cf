/*
 * Tells whether a captured failure is StateDisposed by rethrowing it and catching by type.
 */
#include "state/screen_action.h"

#include "state/app_state.h"

bool ScreenAction::stateDisposed(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const StateDisposed&) {
        return true;
    } catch (...) {
    }
    return false;
}
