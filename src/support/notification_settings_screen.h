#pragma once

#include "widgets/placeholder_page.h"

// The notification settings page, until it is built.
class NotificationSettingsScreen : public PlaceholderPage {
public:
    explicit NotificationSettingsScreen(QWidget* parent = nullptr)
        : PlaceholderPage(QStringLiteral("Notification settings"),
                          QStringLiteral("Which notifications reach you, and how."), parent) {}
};
