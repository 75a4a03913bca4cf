#pragma once

#include "theme/single_child_frame.h"
#include "widgets/shortcut_bus.h"

// Publishes its bindings into the shortcut registry while it lives, under itself as owner; its
// child is shown unchanged. An empty map withdraws.
class GlobalShortcuts : public SingleChildFrame {
    Q_OBJECT
public:
    GlobalShortcuts(ShortcutBindings bindings, QWidget* child, QWidget* parent = nullptr);
    ~GlobalShortcuts() override;

    // Publishes again (a build that makes a fresh map each time republishes each time).
    void setBindings(ShortcutBindings bindings);

    // The key with Ctrl held, Shift only when asked, Alt and Meta not held.
    static QKeyCombination control(Qt::Key key, bool shift = false);
    // The key with the reserved modifier (Ctrl) alone.
    static QKeyCombination reserved(Qt::Key key);
    // The reserved modifier as the shortcuts dialog prints it.
    static QString reservedLabel() { return QStringLiteral("Ctrl"); }

private:
    void publish(ShortcutBindings bindings);
};
