#pragma once

#include "widgets/placeholder_page.h"

// The developer settings, until they are built.
class DeveloperScreen : public PlaceholderPage {
public:
    explicit DeveloperScreen(QWidget* parent = nullptr)
        : PlaceholderPage(QStringLiteral("Developer"), QStringLiteral("Developer settings appear here."), parent) {}
};
