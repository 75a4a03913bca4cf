#pragma once

#include "models/device_proxy.h"

#include <QString>

#include <optional>

// How a change of a phone's proxy went: the proxy after it, whether the phone took it at once
// (none when the service did not say) and why not.
struct ProxySaveResult {
    std::optional<DeviceProxy> proxy;
    std::optional<bool> applied;
    std::optional<QString> applyError;
};
