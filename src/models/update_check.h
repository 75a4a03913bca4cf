#pragma once

#include <QtGlobal>

// The outcome of a manual update check.
enum class UpdateCheck : quint8 {
    current,       // the running version is the newest
    available,     // a newer version exists
    unpublished,   // the service has no release for this platform
    unreachable,   // the service could not be reached
};
