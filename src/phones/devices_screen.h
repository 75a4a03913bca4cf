#pragma once

#include "widgets/placeholder_page.h"

// The Devices section page: the phones pane with its search, groups and list, until it is built.
class DevicesScreen : public PlaceholderPage {
public:
    explicit DevicesScreen(QWidget* parent = nullptr) : PlaceholderPage(QStringLiteral("Devices"), QStringLiteral("Your phones appear here."), parent) {}
};
