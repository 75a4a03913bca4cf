#pragma once

#include <QAccessible>
#include <QString>
#include <QWidget>

namespace test {

// A shown control by the name a screen reader gives it, or null.
inline QWidget* findNamed(const QWidget& root, const QString& name) {
    for (QWidget* widget : root.findChildren<QWidget*>()) {
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(widget);
        if (node && node->text(QAccessible::Name) == name && widget->isVisible()) return widget;
    }
    return nullptr;
}

}  // namespace test
