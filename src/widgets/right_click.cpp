/*
 * Runs an action for a right press on an attached widget or inside it. One Hub, installed as an
 * event filter on the application, sees the events of its widgets; for a press it walks up from
 * the receiver to the nearest widget in actions_ and calls its action. Presses are passed on,
 * while context-menu events caused by the mouse are swallowed there. Without a qApp, attaching and
 * detaching do nothing.
 */
#include "widgets/right_click.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHash>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

namespace {

// One application-wide filter serves every attached widget: a filter per widget would run
// for every event of the process once per row of a long list.
class Hub : public QObject {
public:
    static Hub& instance() {
        static Hub* hub = [] {
            auto* h = new Hub(qApp);
            qApp->installEventFilter(h);
            return h;
        }();
        return *hub;
    }

    void attach(QWidget* target, RightClick::Action action) {
        // Connected only on the first attach: replacing an action keeps the one connection that
        // drops the entry when the target dies.
        if (!actions_.contains(target))
            connect(target, &QObject::destroyed, this, [this, target] { actions_.remove(target); });
        actions_.insert(target, std::move(action));
    }

    void detach(QWidget* target) {
        if (actions_.remove(target)) disconnect(target, &QObject::destroyed, this, nullptr);
    }

    bool contains(const QWidget* target) const { return actions_.contains(const_cast<QWidget*>(target)); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress) {
            if (watched->isWidgetType()) onPress(static_cast<QWidget*>(watched), static_cast<QMouseEvent*>(event));
        } else if (event->type() == QEvent::ContextMenu) {
            const auto* menu = static_cast<QContextMenuEvent*>(event);
            // A menu asked for by the keyboard has another reason and goes through.
            if (menu->reason() == QContextMenuEvent::Mouse && watched->isWidgetType() &&
                nearest(static_cast<QWidget*>(watched)))
                return true;
        }
        return false;
    }

private:
    using QObject::QObject;

    QWidget* nearest(QWidget* widget) const {
        for (; widget; widget = widget->parentWidget())
            if (actions_.contains(widget)) return widget;
        return nullptr;
    }

    void onPress(QWidget* receiver, QMouseEvent* event) {
        // buttons() includes the button just pressed, so equality with RightButton means that no
        // other is held.
        if (event->button() != Qt::RightButton || event->buttons() != Qt::RightButton) return;
        if (event->source() != Qt::MouseEventNotSynthesized) return;
        if (event->device() && event->device()->type() != QInputDevice::DeviceType::Mouse) return;

        // A press the receiver ignored travels on to its parent, and we see it again there.
        const bool travelling = last_.receiver && event->timestamp() == last_.timestamp &&
                                event->globalPosition() == last_.global && last_.receiver != receiver &&
                                receiver->isAncestorOf(last_.receiver);
        // Stored for a travelling press too, so each further parent is compared with the one
        // before it: child, row, then list run one action.
        last_ = {receiver, event->timestamp(), event->globalPosition()};
        if (travelling) return;

        QWidget* target = nearest(receiver);
        if (!target) return;
        const RightClick::Action action = actions_.value(target);   // may detach itself
        if (action) action(event->globalPosition().toPoint());
    }

    struct Press {
        // Null once the widget is deleted, so a dead receiver is never compared.
        QPointer<QWidget> receiver;
        quint64 timestamp = 0;
        QPointF global;
    };

    QHash<QWidget*, RightClick::Action> actions_;
    Press last_;
};

}  // namespace

void RightClick::attach(QWidget* target, Action action) {
    if (!target || !qApp) return;
    // An empty action is never stored, so isAttached means there is something to run.
    if (!action) {
        detach(target);
        return;
    }
    Hub::instance().attach(target, std::move(action));
}

void RightClick::detach(QWidget* target) {
    if (!qApp) return;
    Hub::instance().detach(target);
}

bool RightClick::isAttached(const QWidget* target) { return qApp && Hub::instance().contains(target); }
