#pragma once

#include "widgets/placeholder_page.h"

class QWidget;

// The one-line summary of how the service is right now, until the status is built.
QWidget* systemStatusSummary(QWidget* parent = nullptr);

// Every region and whether it has servers, until the status is built.
class SystemStatusList : public PlaceholderPage {
public:
    explicit SystemStatusList(QWidget* parent = nullptr)
        : PlaceholderPage(QStringLiteral("Regions"), QStringLiteral("The status of each region appears here."), parent) {}
};
