#include "viewer/live_region.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace {

const char* const marker = "viewerLiveRegion";

QAccessibleInterface* factory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget || !widget->property(marker).toBool()) return nullptr;
    return new QAccessibleWidget(widget, QAccessible::AlertMessage);
}

}  // namespace

namespace LiveRegion {

void mark(QWidget* widget, const QString& name) {
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)installed;
    widget->setProperty(marker, true);
    widget->setAccessibleName(name);
}

void rename(QWidget* widget, const QString& name) {
    if (widget->accessibleName() == name) return;
    widget->setAccessibleName(name);
    QAccessibleEvent named(widget, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
}

}  // namespace LiveRegion
