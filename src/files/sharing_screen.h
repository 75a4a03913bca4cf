#pragma once

#include "widgets/placeholder_page.h"

// A phone's sharing page, until it is built.
class SharingScreen : public PlaceholderPage {
public:
    explicit SharingScreen(const QString& deviceId, QWidget* parent = nullptr)
        : PlaceholderPage(QStringLiteral("Sharing"), QStringLiteral("Who can use this phone appears here."), parent),
          deviceId_(deviceId) {}
    const QString& deviceId() const { return deviceId_; }

private:
    QString deviceId_;
};
