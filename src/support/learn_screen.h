#pragma once

#include "widgets/placeholder_page.h"

// The tutorials and news page, until it is built.
class LearnScreen : public PlaceholderPage {
public:
    explicit LearnScreen(QWidget* parent = nullptr) : PlaceholderPage(QStringLiteral("Learn"), QStringLiteral("Guides and news appear here."), parent) {}
};
