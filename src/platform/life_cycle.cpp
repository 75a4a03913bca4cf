#include "platform/life_cycle.h"

#include <QEvent>
#include <QGuiApplication>
#include <QSet>
#include <QWindow>

#include <memory>

namespace {

class SystemLifeCycle final : public LifeCycle {
public:
    SystemLifeCycle() {
        if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            connect(app, &QGuiApplication::applicationStateChanged, this, &SystemLifeCycle::reread);
            // There is no signal for a new window; one that takes the focus is found here, and
            // any other by the next change of a window already watched.
            connect(app, &QGuiApplication::focusWindowChanged, this, &SystemLifeCycle::reread);
        }
        watchWindows();
        state_ = read();
    }

    State state() const override { return state_; }

private:
    // Minimising or covering a window changes no application state on every platform: the
    // top-level windows themselves tell of it.
    bool eventFilter(QObject*, QEvent* event) override {
        const auto type = event->type();
        if (type == QEvent::Expose || type == QEvent::WindowStateChange || type == QEvent::Show || type == QEvent::Hide)
            rereadLater();
        return false;
    }

    void watchWindows() {
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
        const auto windows = QGuiApplication::topLevelWindows();
        for (QWindow* window : windows) {
            if (watched_.contains(window)) continue;
            watched_.insert(window);
            window->installEventFilter(this);
            connect(window, &QObject::destroyed, this, [this, window] {
                watched_.remove(window);
                rereadLater();
            });
        }
    }

    static bool anyWindowShown() {
        const auto windows = QGuiApplication::topLevelWindows();
        for (const QWindow* window : windows)
            if (window->isVisible() && window->isExposed() && !(window->windowStates() & Qt::WindowMinimized))
                return true;
        return false;
    }

    static State read() {
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return State::resumed;
        if (!anyWindowShown() && !QGuiApplication::topLevelWindows().isEmpty()) return State::hidden;
        return QGuiApplication::applicationState() == Qt::ApplicationActive ? State::resumed : State::inactive;
    }

    // After the event: a window's state and exposure are settled only once it is handled.
    void rereadLater() { QMetaObject::invokeMethod(this, &SystemLifeCycle::reread, Qt::QueuedConnection); }

    void reread() {
        watchWindows();
        const State now = read();
        if (now == state_) return;
        state_ = now;
        emit stateChanged(now);
    }

    QSet<const QWindow*> watched_;
    State state_ = State::resumed;
};

struct Sources {
    std::unique_ptr<SystemLifeCycle> system;
    LifeCycle* installed = nullptr;
};

Sources& sources() {
    static Sources value;
    return value;
}

}  // namespace

LifeCycle& LifeCycle::current() {
    Sources& s = sources();
    if (s.installed) return *s.installed;
    if (!s.system) {
        s.system = std::make_unique<SystemLifeCycle>();
        if (QCoreApplication::instance()) qAddPostRoutine([] { sources().system.reset(); });
    }
    return *s.system;
}

void LifeCycle::setCurrent(LifeCycle* source) { sources().installed = source; }
