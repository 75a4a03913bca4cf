#include "platform/life_cycle.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWindow>

#include <memory>

namespace {

class SystemLifeCycle final : public LifeCycle {
public:
    SystemLifeCycle() {
        if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            connect(app, &QGuiApplication::applicationStateChanged, this, &SystemLifeCycle::reread);
            // Minimising or covering a window changes no application state on every platform.
            app->installEventFilter(this);
        }
        state_ = read();
    }

    State state() const override { return state_; }

private:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto type = event->type();
        if ((type == QEvent::Expose || type == QEvent::WindowStateChange || type == QEvent::Hide) &&
            watched->isWindowType())
            QMetaObject::invokeMethod(this, &SystemLifeCycle::reread, Qt::QueuedConnection);
        return false;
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

    void reread() {
        const State now = read();
        if (now == state_) return;
        state_ = now;
        emit stateChanged(now);
    }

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
