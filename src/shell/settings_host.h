#pragma once

#include <QWidget>

// Where a settings page stands inside the settings dialog; pages then leave out their own back
// control. The dialog puts its pages under one of these; nothing does yet, so every page
// stands on its own.
class SettingsHost : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // Whether `page` is shown inside the settings dialog.
    static bool embedded(const QWidget* page) {
        for (const QWidget* up = page ? page->parentWidget() : nullptr; up; up = up->parentWidget())
            if (qobject_cast<const SettingsHost*>(up)) return true;
        return false;
    }
};
