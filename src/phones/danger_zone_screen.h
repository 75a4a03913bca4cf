#pragma once

#include "widgets/placeholder_page.h"

// A phone's reset-and-delete page, until it is built.
class DangerZoneScreen : public PlaceholderPage {
public:
    explicit DangerZoneScreen(const QString& deviceId, QWidget* parent = nullptr)
        : PlaceholderPage(QStringLiteral("Reset & delete"), QStringLiteral("Resetting or deleting this phone appears here."),
                          parent),
          deviceId_(deviceId) {}
    const QString& deviceId() const { return deviceId_; }

private:
    QString deviceId_;
};
