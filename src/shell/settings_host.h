#pragma once

#include <QWidget>

// Where a settings page stands inside the settings dialog: the dialog puts its content under
// one of these, and pages found below it leave out their own header and back control.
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
