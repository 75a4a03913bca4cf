#include "phones/device_settings.h"

#include "widgets/side_panel.h"

DeviceSettingsScreen::DeviceSettingsScreen(QString deviceId, QWidget* parent)
    : PlaceholderPage(QStringLiteral("Device settings"), QStringLiteral("This phone's settings appear here."), parent),
      deviceId_(std::move(deviceId)) {
    addClose(closeLabel);
}

QCoro::Task<> showDeviceSettings(QWidget* context, QString deviceId) {
    co_await showSidePanel(
        context, [deviceId](QWidget* parent) { return new DeviceSettingsScreen(deviceId, parent); },
        QStringLiteral("Close settings"));
}
