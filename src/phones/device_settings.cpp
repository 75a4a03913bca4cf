#include "phones/device_settings.h"

#include "widgets/placeholder_page.h"
#include "widgets/side_panel.h"

QCoro::Task<> showDeviceSettings(QWidget* context, QString deviceId) {
    Q_UNUSED(deviceId);
    // The settings pieces fill this panel once they exist.
    co_await showSidePanel(
        context,
        [](QWidget* parent) {
            return new PlaceholderPage(QStringLiteral("Settings"), QStringLiteral("This phone's settings appear here."), parent);
        },
        QStringLiteral("Close settings"));
}
