/*
 * Gives code the AppState it belongs to by climbing the object's parents to the nearest scope
 * whose state still exists. read() does the climb, and the of() templates connect their caller to
 * what it returns. When no scope is found, a shared, disposed spare state stands in, so callers
 * still get a valid reference.
 */
#include "state/app_scope.h"

#include "api/rozorodive_api.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>

#include <utility>

namespace {

// Watches its parent for the first show, then goes.
class FirstShow final : public QObject {
public:
    FirstShow(QObject* view, std::function<void()> start) : QObject(view), start_(std::move(start)) {
        view->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != parent() || event->type() != QEvent::Show || !start_) return false;
        // The filter is still running here, so its deletion is deferred. start_ is emptied before
        // the call: a second Show, even one raised by the callback itself, finds nothing to run.
        watched->removeEventFilter(this);
        deleteLater();
        std::exchange(start_, nullptr)();
        return false;
    }

private:
    std::function<void()> start_;
};

}  // namespace

AppScope::AppScope(AppState& state, QObject* holder) : QObject(holder), state_(&state) {}

AppState& AppScope::state() const { return state_ ? *state_ : fallback(); }

AppState& AppScope::read(const QObject* context) {
    if (AppScope* scope = find(context)) return scope->state();
    Q_ASSERT_X(false, "AppScope", "no AppScope above this object");
    qWarning().noquote() << QStringLiteral("app scope: no scope above %1")
                                .arg(QLatin1String(context ? context->metaObject()->className() : "nothing"));
    return fallback();
}

void AppScope::onFirstShow(QObject* view, std::function<void()> start) { new FirstShow(view, std::move(start)); }

AppScope* AppScope::find(const QObject* context) {
    for (const QObject* at = context; at; at = at->parent()) {
        // A scope whose state is gone does not end the climb; an ancestor may hold a live one.
        if (auto* scope = at->findChild<AppScope*>(QString(), Qt::FindDirectChildrenOnly); scope && scope->state_)
            return scope;
    }
    return nullptr;
}

// A disposed, signed-out state over a client of its own: reading it is harmless and nothing
// it is asked to do reaches the account or notifies anyone.
AppState& AppScope::fallback() {
    static QPointer<AppState> spare;
    // The QPointer empties if the spare is ever deleted, and the next call then builds another.
    if (!spare) {
        auto* api = new RozorOdiveApi(nullptr, QCoreApplication::instance());
        spare = new AppState(*api, api);
        spare->dispose();
    }
    return *spare;
}
