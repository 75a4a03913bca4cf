#pragma once

#include <QPoint>

#include <functional>

class QWidget;

// Right clicks on a widget and everything inside it. The action runs when the button goes
// down (as desktop context menus do), with the global position of the press, for a real
// mouse whose only pressed button is the right one. The nearest attached widget around the
// pointer takes the click; its subtree's context-menu events are swallowed, so a stock child
// opens no menu of its own. Children still see the press itself.
class RightClick {
public:
    using Action = std::function<void(const QPoint& globalPosition)>;

    RightClick() = delete;

    // Replaces any action of `target`; it ends with the target.
    static void attach(QWidget* target, Action action);
    static void detach(QWidget* target);
    static bool isAttached(const QWidget* target);
};
