#include "widgets/app_shortcuts.h"

#include <QApplication>
#include <QKeyEvent>
#include <QList>

#include <algorithm>

namespace {

struct Holder {
    const QObject* owner;
    AppShortcuts::KeyHolder holds;
    AppShortcuts::KeyAction act;   // a taker's; a plain holder only keeps the key
};

QList<Holder>& holders() {
    static QList<Holder> chain;
    return chain;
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
        const auto* key = static_cast<QKeyEvent*>(event);
        if (AppShortcuts::held(receiver, key)) return false;
        AppShortcuts* root = nearestAncestor<AppShortcuts>(receiver);
        const bool bound = root && root->binds(key);
        const AppShortcuts::KeyAction taker = AppShortcuts::takerFor(receiver, key);
        if ((!bound && !taker) || wantedBy(receiver, key)) return false;
        if (taker) {
            taker(key);
            return true;
        }
        return root->dispatch(key);
    }

private:
    using QObject::QObject;

    // The focused control comes first: one that accepts the override (a text field's editing
    // keys, the viewer's keys for the phone) keeps the key.
    static bool wantedBy(QWidget* receiver, const QKeyEvent* key) {
        QKeyEvent asked(QEvent::ShortcutOverride, key->key(), key->modifiers(), key->nativeScanCode(),
                        key->nativeVirtualKey(), key->nativeModifiers(), key->text(), key->isAutoRepeat(),
                        ushort(key->count()));
        asked.ignore();
        QCoreApplication::sendEvent(receiver, &asked);
        return asked.isAccepted();
    }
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

void AppShortcuts::addKeyHolder(const QObject* owner, KeyHolder holder) {
    removeKeyHolder(owner);
    holders().append({owner, std::move(holder), {}});
}

void AppShortcuts::addKeyTaker(const QObject* owner, KeyHolder takes, KeyAction act) {
    KeyLayer::ensureInstalled();
    removeKeyHolder(owner);
    holders().append({owner, std::move(takes), std::move(act)});
}

AppShortcuts::KeyAction AppShortcuts::takerFor(const QWidget* receiver, const QKeyEvent* key) {
    // Newest first: of two open panels, the one on top takes the key.
    const QList<Holder> chain = holders();
    for (auto holder = chain.crbegin(); holder != chain.crend(); ++holder)
        if (holder->act && holder->holds(receiver, key)) return holder->act;
    return {};
}

void AppShortcuts::removeKeyHolder(const QObject* owner) {
    holders().removeIf([owner](const Holder& holder) { return holder.owner == owner; });
}

bool AppShortcuts::held(const QWidget* receiver, const QKeyEvent* key) {
    // A copy: a holder may add or remove holders while it answers.
    const QList<Holder> chain = holders();
    return std::any_of(chain.begin(), chain.end(),
                       [&](const Holder& holder) { return !holder.act && holder.holds(receiver, key); });
}

// The root's copy says which combinations are active; the registry says what they run now. An
// owner that withdrew while views were building is gone from the registry at once, and its
// action (which may reach into the departed view) must not run until the copy catches up.
bool AppShortcuts::binds(const QKeyEvent* event) const {
    const QKeyCombination pressed = ShortcutBus::normalised(event->keyCombination());
    return std::any_of(bindings_.begin(), bindings_.end(),
                       [&](const ShortcutBinding& binding) { return binding.activator == pressed; });
}

bool AppShortcuts::dispatch(const QKeyEvent* event) const {
    if (!binds(event)) return false;
    const QKeyCombination pressed = ShortcutBus::normalised(event->keyCombination());
    // A copy: the action may take this root, and its owner's map, down with it.
    const std::function<void()> action = ShortcutBus::instance().actionFor(pressed);
    if (!action) return false;
    action();
    return true;
}
