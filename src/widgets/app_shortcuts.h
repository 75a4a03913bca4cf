#pragma once

#include "theme/single_child_frame.h"
#include "widgets/shortcut_bus.h"

#include <functional>

class QKeyEvent;

// A binding root: while the keyboard focus is inside its child, a key press that matches a
// published binding runs its action. Roots may nest (the root view places one, the shell
// another); one key layer serves them all and hands each key to the innermost root only, so a
// combination fires once. Before it acts, the focused widget is sent a ShortcutOverride, and
// a widget that accepts it keeps the key. The root takes the registry's bindings when `revision` moves.
class AppShortcuts : public SingleChildFrame {
    Q_OBJECT
public:
    explicit AppShortcuts(QWidget* child, QWidget* parent = nullptr);
    ~AppShortcuts() override;

    const ShortcutBindings& bindings() const { return bindings_; }
    int revision() const { return revision_; }

    // Whether the event's combination is among the active bindings.
    bool binds(const QKeyEvent* event) const;
    // Runs the action bound to the event's combination; false when none is.
    bool dispatch(const QKeyEvent* event) const;

    // Tells whether a key meant for `receiver` belongs to something other than the roots;
    // such keys are not dispatched. Holders form a chain and any one of them keeps a key: the
    // modal layer (a sheet or menu takes Escape, Enter and the arrows for itself), and a phone
    // viewer whose keys go to the phone. A holder stays until its owner removes it.
    using KeyHolder = std::function<bool(const QWidget* receiver, const QKeyEvent* key)>;
    static void addKeyHolder(const QObject* owner, KeyHolder holder);
    static void removeKeyHolder(const QObject* owner);
    static bool held(const QWidget* receiver, const QKeyEvent* key);

    // A taker acts on a key that no holder keeps and the focused widget does not want (its
    // ShortcutOverride stays unaccepted), before any root's bindings. An inline side panel's
    // Escape is one, so that a field being edited keeps its Escape. Takers sit in the holders'
    // chain, the first that takes a key acts, and they go with removeKeyHolder.
    using KeyAction = std::function<void(const QKeyEvent* key)>;
    static void addKeyTaker(const QObject* owner, KeyHolder takes, KeyAction act);
    // The action of the first taker of the key; empty when none takes it.
    static KeyAction takerFor(const QWidget* receiver, const QKeyEvent* key);

private:
    void rebuild();

    ShortcutBindings bindings_;
    int revision_ = -1;
};
