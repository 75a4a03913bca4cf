#pragma once

#include "widgets/placeholder_page.h"

// The Support page, until it is built.
class SupportScreen : public PlaceholderPage {
public:
    explicit SupportScreen(QWidget* parent = nullptr) : PlaceholderPage(QStringLiteral("Support"), QStringLiteral("Your support conversations appear here."), parent) {}
};
