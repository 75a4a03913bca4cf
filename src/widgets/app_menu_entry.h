#pragma once

#include <QString>
#include <QVariant>

#include <functional>

class QWidget;
struct IconSpec;

// One row of a popup menu. Its kind follows from its fields: a header has a label only
// (disabled, no value, no submenu); an action has a value; a submenu entry has a builder.
struct AppMenuEntry {
    using SubmenuBuilder = std::function<QWidget*(QWidget* parent)>;

    QString label;
    QVariant value;                  // invalid: none
    const IconSpec* icon = nullptr;
    QString shortcut;                // a hint such as "Ctrl+N"
    SubmenuBuilder submenu;
    bool destructive = false;        // callers put these last
    bool enabled = true;

    static AppMenuEntry header(const QString& label, const IconSpec* icon = nullptr) {
        return {label, {}, icon, {}, {}, false, false};
    }
    static AppMenuEntry action(const QString& label, const QVariant& value, const IconSpec* icon = nullptr,
                               const QString& shortcut = {}) {
        return {label, value, icon, shortcut, {}, false, true};
    }
    static AppMenuEntry destructiveAction(const QString& label, const QVariant& value, const IconSpec* icon = nullptr) {
        return {label, value, icon, {}, {}, true, true};
    }
    static AppMenuEntry withSubmenu(const QString& label, SubmenuBuilder builder, const IconSpec* icon = nullptr) {
        return {label, {}, icon, {}, std::move(builder), false, true};
    }

    bool isHeader() const { return !enabled && !value.isValid() && !submenu; }
    bool isInteractive() const { return !isHeader(); }
    // Whether the row shows the menu's current choice.
    bool isSelected(const QVariant& selected) const {
        return value.isValid() && selected.isValid() && value == selected;
    }
};
