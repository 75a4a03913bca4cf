#pragma once

#include <QString>

#include <optional>

// How a change of a saved proxy went on one phone that uses it: none, or why the phone could
// not take it at once. One per phone, in the order the service lists them.
struct ProxyDeviceApply {
    std::optional<QString> applyError;

    friend bool operator==(const ProxyDeviceApply&, const ProxyDeviceApply&) = default;
};
