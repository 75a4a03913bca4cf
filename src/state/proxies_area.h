#pragma once

#include "models/device_proxy.h"
#include "state/state_area.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class AppState;

// The phones' proxies, read from the service when a screen needs them: they are not kept in
// the phone records.
class ProxiesArea final : public StateArea {
public:
    explicit ProxiesArea(AppState& state);

    // None: not known yet; true: the service can switch a phone's proxy off and on; false: it
    // cannot. Kept across sessions.
    std::optional<bool> proxyToggleSupported() const { return proxyToggleSupported_; }

    // The phone's proxy, or none when it has none. Refusals reach the caller.
    QCoro::Task<std::optional<DeviceProxy>> loadProxy(QString id);

private:
    AppState& state_;
    std::optional<bool> proxyToggleSupported_;
};
