#pragma once

#include <QList>
#include <QObject>

#include <functional>
#include <utility>
#include <vector>

// One key binding: a key combination (one trigger key and the state of Ctrl, Shift, Alt and
// Meta) and what it runs.
struct ShortcutBinding {
    QKeyCombination activator;
    std::function<void()> action;
};

// An owner's bindings in the order given; a combination given twice keeps the later action.
using ShortcutBindings = QList<ShortcutBinding>;

// The process-wide registry of the main window's key bindings. Views publish their bindings
// under themselves as owner; the binding roots (AppShortcuts) turn everything published into
// active bindings and rebuild when `revision` moves.
class ShortcutBus : public QObject {
    Q_OBJECT
public:
    static ShortcutBus& instance();

    // Stores `bindings` under `owner`; an owner that publishes again keeps its place.
    void publish(const QObject* owner, ShortcutBindings bindings);
    // Removes `owner`; changes nothing for an owner that is not registered.
    void withdraw(const QObject* owner);
    bool contains(const QObject* owner) const;

    // Every owner's bindings, owners in their order and each owner's bindings in theirs. When
    // two owners bind one combination, the later owner's action wins (at the earlier place).
    ShortcutBindings bindings() const;
    // The action bound to `combination`, or an empty function.
    std::function<void()> actionFor(QKeyCombination combination) const;

    // 0 at start, one more at every change of the owners. A change made while views rebuild
    // is counted after that rebuild.
    int revision() const { return revision_; }

    // The combination of a key event's key and its Ctrl, Shift, Alt and Meta state; Backtab is
    // Shift+Tab, and "/" and "," are the same with or without Shift.
    static QKeyCombination normalised(QKeyCombination combination);

signals:
    void revisionChanged(int revision);

private:
    void bump();

    std::vector<std::pair<const QObject*, ShortcutBindings>> owners_;
    int revision_ = 0;
};
