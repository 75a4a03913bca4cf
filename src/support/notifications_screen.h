#pragma once

#include "widgets/placeholder_page.h"

// The notification list, in the sidebar slot or as a page, until it is built.
class NotificationsScreen : public PlaceholderPage {
public:
    explicit NotificationsScreen(bool inSidebar, QWidget* parent = nullptr)
        : PlaceholderPage(QStringLiteral("Notifications"), QStringLiteral("Your notifications appear here."), parent),
          inSidebar_(inSidebar) {}
    bool inSidebar() const { return inSidebar_; }

private:
    bool inSidebar_;
};
