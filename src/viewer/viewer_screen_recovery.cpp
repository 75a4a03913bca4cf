// What the viewer does at a hold, and when the application goes away and comes back.
#include "viewer/viewer_screen.h"

#include "state/app_state.h"
#include "util/detach.h"

namespace {

QCoro::Task<> freshenQuietly(QPointer<AppState> app) {
    try {
        co_await app->ensureFreshAccess();
    } catch (...) {
        // A token that could not be renewed shows up at the next call that needs it.
    }
}

}  // namespace

bool ViewerScreen::shared() const { return stream_->viewerCount().value_or(1) > 1; }

// ---- Away and back

void ViewerScreen::onLifeCycle(LifeCycle::State state) {
    if (!mounted_) return;
    switch (state) {
    case LifeCycle::State::hidden:
        stream_->wentAway();
        detach(keepLastScreen(), QStringLiteral("viewer[last screen]"));
        break;
    case LifeCycle::State::inactive:
        detach(keepLastScreen(), QStringLiteral("viewer[last screen]"));
        keyboardLink_->readOnLeaving();
        break;
    case LifeCycle::State::resumed:
        if (stream_->away() && service_) {
            applySystemUi();
            if (app_) detach(freshenQuietly(app_), QStringLiteral("viewer[lifecycle]"));
        }
        stream_->cameBack();
        break;
    }
}
