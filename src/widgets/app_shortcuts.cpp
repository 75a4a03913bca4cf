#include "widgets/app_shortcuts.h"

#include <QApplication>
#include <QKeyEvent>

#include <algorithm>

namespace {

AppShortcuts::KeyHolder& heldBy() {
    static AppShortcuts::KeyHolder holder;
    return holder;
}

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
        if (const auto& held = heldBy(); held && held(receiver)) return false;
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

// Publishers inside us withdraw while our children go, after this body: we must not hear it.
AppShortcuts::~AppShortcuts() { disconnect(&ShortcutBus::instance(), nullptr, this, nullptr); }

void AppShortcuts::rebuild() {
    revision_ = ShortcutBus::instance().revision();
    bindings_ = ShortcutBus::instance().bindings();
}

void AppShortcuts::setKeyHolder(KeyHolder holder) { heldBy() = std::move(holder); }

// The root's copy says which combinations are active; the registry says what they run now. An
// owner that withdrew while views were building is gone from the registry at once, and its
// action (which may reach into the departed view) must not run until the copy catches up.
bool AppShortcuts::dispatch(const QKeyEvent* event) const {
    const QKeyCombination pressed = ShortcutBus::normalised(event->keyCombination());
    const bool active = std::any_of(bindings_.begin(), bindings_.end(),
                                    [&](const ShortcutBinding& binding) { return binding.activator == pressed; });
    if (!active) return false;
    // A copy: the action may take this root, and its owner's map, down with it.
    const std::function<void()> action = ShortcutBus::instance().actionFor(pressed);
    if (!action) return false;
    action();
    return true;
}
