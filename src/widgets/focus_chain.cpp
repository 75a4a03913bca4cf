#include "widgets/focus_chain.h"

#include <QHash>
#include <QWidget>

#include <algorithm>

namespace {

// QWidget::setTabOrder leaves widgets that take no focus where they are, yet a box around a
// field or a disabled button may take it later: such a widget lends a policy for the move.
// Not one with a focus proxy, which would pass the policy on to the proxy.
class LentTabStop {
public:
    explicit LentTabStop(QWidget* widget)
        : widget_(widget), lent_(widget->focusPolicy() == Qt::NoFocus && !widget->focusProxy()) {
        if (lent_) widget_->setFocusPolicy(Qt::TabFocus);
    }
    ~LentTabStop() {
        if (lent_) widget_->setFocusPolicy(Qt::NoFocus);
    }
    LentTabStop(const LentTabStop&) = delete;
    LentTabStop& operator=(const LentTabStop&) = delete;

    bool movable() const { return widget_->focusPolicy() != Qt::NoFocus; }

private:
    QWidget* widget_;
    bool lent_;
};

// A widget that hands its focus to a child of its own is moved by setTabOrder together with
// its insides, in their own order.
bool isCompound(const QWidget* widget) {
    const QWidget* proxy = widget->focusProxy();
    return proxy && widget->isAncestorOf(proxy);
}

bool insideCompound(const QWidget* widget, const QWidget* top) {
    for (const QWidget* above = widget->parentWidget(); above; above = above->parentWidget()) {
        if (isCompound(above)) return true;
        if (above == top) break;
    }
    return false;
}

}  // namespace

void followInFocusChain(QWidget* anchor, const QList<QWidget*>& views) {
    if (!anchor) return;
    QWidget* window = anchor->window();
    QHash<const QWidget*, int> position;
    int index = 0;
    QWidget* walk = window;
    do {
        position.insert(walk, index++);
        walk = walk->nextInFocusChain();
    } while (walk && walk != window);

    QWidget* previous = anchor;
    for (QWidget* view : views) {
        if (!view || view->window() != window) continue;
        QList<QWidget*> members{view};
        if (!isCompound(view)) {
            for (QWidget* inside : view->findChildren<QWidget*>())
                if (inside->window() == window && !insideCompound(inside, view)) members << inside;
            std::sort(members.begin() + 1, members.end(), [&](const QWidget* a, const QWidget* b) {
                return position.value(a, index) < position.value(b, index);
            });
        }
        for (QWidget* member : std::as_const(members)) {
            const LentTabStop before(previous);
            const LentTabStop moved(member);
            if (!before.movable() || !moved.movable()) continue;
            QWidget::setTabOrder(previous, member);
            previous = member;
        }
    }
}
