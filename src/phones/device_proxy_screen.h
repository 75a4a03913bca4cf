#pragma once

#include "widgets/placeholder_page.h"

// A phone's proxy page, until it is built.
class DeviceProxyScreen : public PlaceholderPage {
public:
    explicit DeviceProxyScreen(const QString& deviceId, QWidget* parent = nullptr)
        : PlaceholderPage(QStringLiteral("Proxy"), QStringLiteral("This phone's proxy appears here."), parent),
          deviceId_(deviceId) {}
    const QString& deviceId() const { return deviceId_; }

private:
    QString deviceId_;
};
