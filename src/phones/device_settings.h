#pragma once

#include "widgets/placeholder_page.h"

#include <QString>
#include <qcoro/qcorotask.h>

class QWidget;

// The phone's settings page. Until its rows exist it names the page and closes the panel it
// sits in.
class DeviceSettingsScreen : public PlaceholderPage {
    Q_OBJECT
public:
    static inline const QString closeLabel = QStringLiteral("Close device settings");

    explicit DeviceSettingsScreen(QString deviceId, QWidget* parent = nullptr);

    const QString& deviceId() const { return deviceId_; }

private:
    QString deviceId_;
};

// Opens the phone's settings in a side panel; completes when the panel closes.
QCoro::Task<> showDeviceSettings(QWidget* context, QString deviceId);
