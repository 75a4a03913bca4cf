#include "widgets/global_shortcuts.h"

GlobalShortcuts::GlobalShortcuts(ShortcutBindings bindings, QWidget* child, QWidget* parent)
    : SingleChildFrame(child, parent) {
    publish(std::move(bindings));
}

GlobalShortcuts::~GlobalShortcuts() { ShortcutBus::instance().withdraw(this); }

void GlobalShortcuts::setBindings(ShortcutBindings bindings) { publish(std::move(bindings)); }

void GlobalShortcuts::publish(ShortcutBindings bindings) {
    if (bindings.isEmpty())
        ShortcutBus::instance().withdraw(this);
    else
        ShortcutBus::instance().publish(this, std::move(bindings));
}

QKeyCombination GlobalShortcuts::control(Qt::Key key, bool shift) {
    return QKeyCombination(shift ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier, key);
}

QKeyCombination GlobalShortcuts::reserved(Qt::Key key) { return QKeyCombination(Qt::ControlModifier, key); }
