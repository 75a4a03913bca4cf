#include "desktop/app_shortcuts.h"

#include <QApplication>
#include <QKeyEvent>

namespace {

// One filter for every root. A key event is offered to the focus widget first and then to
// each of its parents: acting on the first delivery alone keeps a key from firing once per
// level.
class KeyLayer final : public QObject {
public:
    static void ensureInstalled() {
        static KeyLayer* layer = [] {
            auto* installed = new KeyLayer(qApp);
            qApp->installEventFilter(installed);
            return installed;
        }();
        Q_UNUSED(layer);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
        auto* receiver = static_cast<QWidget*>(watched);
        QWidget* first = receiver->window()->focusWidget();
        if (!first) first = receiver->window();
        if (receiver != first) return false;
        for (QWidget* w = receiver; w; w = w->parentWidget())
            if (auto* root = qobject_cast<AppShortcuts*>(w)) return root->dispatch(static_cast<QKeyEvent*>(event));
        return false;
    }

private:
    using QObject::QObject;
};

}  // namespace

AppShortcuts::AppShortcuts(QWidget* child, QWidget* parent) : SingleChildFrame(child, parent) {
    KeyLayer::ensureInstalled();
    connect(&ShortcutBus::instance(), &ShortcutBus::revisionChanged, this, &AppShortcuts::rebuild);
    rebuild();
}

void AppShortcuts::rebuild() {
    revision_ = ShortcutBus::instance().revision();
    bindings_ = ShortcutBus::instance().bindings();
}

bool AppShortcuts::dispatch(const QKeyEvent* event) const {
    const QKeyCombination pressed = ShortcutBus::normalised(event->keyCombination());
    for (const auto& binding : bindings_) {
        if (binding.activator != pressed) continue;
        // The action may take this root down with it.
        const auto action = binding.action;
        if (action) action();
        return true;
    }
    return false;
}
