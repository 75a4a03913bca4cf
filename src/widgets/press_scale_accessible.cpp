/*
 * Answers Qt's accessibility queries for PressScale controls from the AccessibleNode they build on
 * demand. Once the factory is installed, Qt gets a wrapper that keeps no state of its own, so a
 * query calls accessibleNode() afresh and reflects the control at that moment. A node with role
 * none leaves name and state to QAccessibleWidget and offers no actions. Actions go back into the
 * control, while state changes come out through notifyAccessibleState(), first to the sink and
 * then to Qt.
 */
#include "widgets/press_scale_accessible.h"

#include "widgets/press_scale.h"

#include <QAccessibleWidget>

namespace {

class PressScaleAccessible : public QAccessibleWidget {
public:
    explicit PressScaleAccessible(PressScale* control) : QAccessibleWidget(control) {}

    // The static cast holds because factory() creates this wrapper only after a qobject_cast to
    // PressScale succeeded.
    PressScale* control() const { return static_cast<PressScale*>(widget()); }
    AccessibleNode node() const { return control()->accessibleNode(); }

    QAccessible::Role role() const override {
        switch (node().role) {
        case AccessibleNode::Role::button: return QAccessible::Button;
        case AccessibleNode::Role::link: return QAccessible::Link;
        case AccessibleNode::Role::toggle: return QAccessible::Button;   // a checkable button: a switch
        case AccessibleNode::Role::checkbox: return QAccessible::CheckBox;
        case AccessibleNode::Role::none: break;
        }
        return QAccessible::Client;
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) {
            const AccessibleNode n = node();
            if (n.role != AccessibleNode::Role::none) return n.label;
        }
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        const AccessibleNode n = node();
        if (n.role == AccessibleNode::Role::none) return s;
        // The node's view replaces the widget's: a control can be an enabled QWidget and still
        // count as disabled.
        s.disabled = !n.enabled;
        // An unset value means not checkable at all, while a set false means checkable and
        // unchecked.
        if (n.checked) {
            s.checkable = true;
            s.checked = *n.checked;
            s.checkStateMixed = n.mixed;
        }
        if (n.selected) {
            s.selectable = true;
            s.selected = *n.selected;
        }
        return s;
    }

    // A semantic label speaks for the whole control: its children are not announced apart.
    int childCount() const override { return node().labelReplacesContent ? 0 : QAccessibleWidget::childCount(); }
    // The three child queries test the same flag, so a client can't reach by index a child that
    // the count denies.
    QAccessibleInterface* child(int index) const override {
        return node().labelReplacesContent ? nullptr : QAccessibleWidget::child(index);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return node().labelReplacesContent ? -1 : QAccessibleWidget::indexOfChild(child);
    }

    QStringList actionNames() const override {
        const AccessibleNode n = node();
        if (n.role == AccessibleNode::Role::none || !n.actionable) return {};
        QStringList names;
        if (n.checked) names << toggleAction();
        names << pressAction();
        if (n.longPressable) names << longPressActionName();
        return names;
    }

    void doAction(const QString& name) override {
        // Checked against a fresh node, since the control may have changed after the client read
        // the action names.
        if (name == pressAction() || name == toggleAction()) control()->activate();
        else if (name == longPressActionName() && node().longPressable) control()->activateLongPress();
    }
};

std::function<void(QObject*, QAccessible::State)>& stateSink() {
    static std::function<void(QObject*, QAccessible::State)> sink;
    return sink;
}

// Null tells Qt that this factory doesn't handle the object, so it goes on looking elsewhere.
QAccessibleInterface* factory(const QString&, QObject* object) {
    if (auto* control = qobject_cast<PressScale*>(object)) return new PressScaleAccessible(control);
    return nullptr;
}

}  // namespace

void installPressScaleAccessible() {
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

const QString& longPressActionName() {
    static const QString name = QStringLiteral("Long press");
    return name;
}

void notifyAccessibleState(QObject* control, QAccessible::State changed) {
    // The sink is copied before the call, so one that replaces itself while running doesn't
    // destroy the function being executed.
    if (const auto sink = stateSink()) sink(control, changed);
    if (!QAccessible::isActive()) return;
    QAccessibleStateChangeEvent event(control, changed);
    QAccessible::updateAccessibility(&event);
}

void setAccessibleStateSink(std::function<void(QObject*, QAccessible::State)> sink) { stateSink() = std::move(sink); }
