#include "widgets/live_region.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace {

const char* const marker = "liveRegion";
const char* const closed = "liveRegionClosed";

// A region that is spoken by its name alone: it shows screen readers no children.
class ClosedRegion final : public QAccessibleWidget {
public:
    explicit ClosedRegion(QWidget* widget) : QAccessibleWidget(widget, QAccessible::AlertMessage) {}
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
};

QAccessibleInterface* liveRegionFactory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget || !widget->property(marker).toBool()) return nullptr;
    if (widget->property(closed).toBool()) return new ClosedRegion(widget);
    return new QAccessibleWidget(widget, QAccessible::AlertMessage);
}

}  // namespace

namespace LiveRegion {

void mark(QWidget* widget, const QString& name, Inside inside) {
    static const bool installed = [] {
        QAccessible::installFactory(liveRegionFactory);
        return true;
    }();
    (void)installed;
    widget->setProperty(marker, true);
    widget->setProperty(closed, inside == Inside::nothing);
    // Qt keeps the first interface it made for an object, and naming a widget makes one: a
    // text named at its construction would go on speaking as a plain widget. Dropping it lets
    // the next query make the region's.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    widget->setAccessibleName(name);
}

void rename(QWidget* widget, const QString& name) {
    if (widget->accessibleName() == name) return;
    widget->setAccessibleName(name);
    QAccessibleEvent named(widget, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
}

}  // namespace LiveRegion
