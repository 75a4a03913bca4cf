#pragma once

#include "widgets/placeholder_page.h"

// A phone's detail page, until it is built.
class DeviceDetailScreen : public PlaceholderPage {
public:
    explicit DeviceDetailScreen(const QString& phoneId, QWidget* parent = nullptr)
        : PlaceholderPage(QStringLiteral("Phone details"), QStringLiteral("Details of ") + phoneId, parent),
          phoneId_(phoneId) {}
    const QString& phoneId() const { return phoneId_; }

private:
    QString phoneId_;
};
