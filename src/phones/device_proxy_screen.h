#pragma once

#include "models/remembered_proxy.h"
#include "widgets/placeholder_page.h"

#include <optional>

// A phone's proxy page, until it is built. `restore` is a proxy to put back into the form.
class DeviceProxyScreen : public PlaceholderPage {
public:
    explicit DeviceProxyScreen(const QString& deviceId, std::optional<RememberedProxy> restore = std::nullopt,
                               QWidget* parent = nullptr)
        : PlaceholderPage(QStringLiteral("Proxy"), QStringLiteral("This phone's proxy appears here."), parent),
          deviceId_(deviceId), restore_(std::move(restore)) {}
    const QString& deviceId() const { return deviceId_; }
    const std::optional<RememberedProxy>& restore() const { return restore_; }

private:
    QString deviceId_;
    std::optional<RememberedProxy> restore_;
};
