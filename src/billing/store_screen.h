#pragma once

#include "widgets/placeholder_page.h"

// The Store section page, until it is built.
class StoreScreen : public PlaceholderPage {
public:
    explicit StoreScreen(QWidget* parent = nullptr) : PlaceholderPage(QStringLiteral("Store"), QStringLiteral("New phones and plans appear here."), parent) {}
};
