#include "app/push_hooks.h"

PushHooks& PushHooks::current() {
    static PushHooks hooks;
    return hooks;
}
