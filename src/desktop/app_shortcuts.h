#pragma once

#include "theme/single_child_frame.h"
#include "util/shortcut_bus.h"

class QKeyEvent;

// A binding root: while the keyboard focus is inside its child, a key press that matches a
// published binding runs its action. Roots may nest (the root view places one, the shell
// another); one key layer serves them all and hands each key to the innermost root only, so a
// combination fires once. The root takes the registry's bindings when `revision` moves.
class AppShortcuts : public SingleChildFrame {
    Q_OBJECT
public:
    explicit AppShortcuts(QWidget* child, QWidget* parent = nullptr);

    const ShortcutBindings& bindings() const { return bindings_; }
    int revision() const { return revision_; }

    // Runs the action bound to the event's combination; false when none is.
    bool dispatch(const QKeyEvent* event) const;

private:
    void rebuild();

    ShortcutBindings bindings_;
    int revision_ = -1;
};
