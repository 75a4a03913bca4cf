/*
 * Makes a widget read to screen readers either as one named node or as a plain group around its
 * children. The choice lives in dynamic properties on the widget: mark() sets it up for the
 * accessibility factory, close() and open() change it, and OneNodeAccessible looks it up on every
 * query. Both switches then announce a name change.
 */
#include "widgets/one_node.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace {

const char* const markedKey = "oneNodeMarked";
const char* const closedKey = "oneNodeClosed";
const char* const disabledKey = "oneNodeDisabled";

// A property that was never set reads as false, so a marked widget starts out open.
bool closedNode(const QWidget* widget) { return widget->property(closedKey).toBool(); }

// Qt keeps the first interface it made for an object, so this one reads the node's choice each
// time instead of being swapped.
class OneNodeAccessible final : public QAccessibleWidget {
public:
    explicit OneNodeAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Grouping) {}

    QAccessible::Role role() const override { return closedNode(widget()) ? QAccessible::StaticText : QAccessible::Grouping; }
    QString text(QAccessible::Text kind) const override {
        // An open node gives no name, even if the widget has one.
        if (kind == QAccessible::Name) return closedNode(widget()) ? widget()->accessibleName() : QString();
        return QAccessibleWidget::text(kind);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        // Only the reported state changes here; the widget itself stays enabled.
        if (closedNode(widget()) && widget()->property(disabledKey).toBool()) {
            s.disabled = true;
            s.focusable = false;
        }
        return s;
    }
    // This and the three overrides below must agree: if one still answered while closed, a reader
    // could reach a child the others hide.
    int childCount() const override { return closedNode(widget()) ? 0 : QAccessibleWidget::childCount(); }
    QAccessibleInterface* child(int index) const override {
        return closedNode(widget()) ? nullptr : QAccessibleWidget::child(index);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return closedNode(widget()) ? -1 : QAccessibleWidget::indexOfChild(child);
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        return closedNode(widget()) ? nullptr : QAccessibleWidget::childAt(x, y);
    }
};

QAccessibleInterface* oneNodeFactory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    // Null leaves the object to Qt's other factories, so unmarked widgets keep their usual
    // interface.
    if (!widget || !widget->property(markedKey).toBool()) return nullptr;
    return new OneNodeAccessible(widget);
}

void notifyNode(QWidget* widget) {
    QAccessibleEvent named(widget, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
}

}  // namespace

namespace OneNode {

void mark(QWidget* widget) {
    static const bool installed = [] {
        QAccessible::installFactory(oneNodeFactory);
        return true;
    }();
    Q_UNUSED(installed);
    widget->setProperty(markedKey, true);
}

void close(QWidget* widget, const QString& name, bool disabled) {
    // Compared before the properties are written. Closing twice with the same name and flag
    // announces nothing the second time; a changed flag alone does.
    const bool same = closedNode(widget) && widget->accessibleName() == name &&
                      widget->property(disabledKey).toBool() == disabled;
    widget->setProperty(closedKey, true);
    widget->setProperty(disabledKey, disabled);
    widget->setAccessibleName(name);
    if (!same) notifyNode(widget);
}

void open(QWidget* widget) {
    // Without this return, opening an open widget would wipe its accessible name and announce a
    // change that never happened.
    if (!closedNode(widget)) return;
    widget->setProperty(closedKey, false);
    widget->setProperty(disabledKey, false);
    widget->setAccessibleName(QString());
    notifyNode(widget);
}

}  // namespace OneNode
