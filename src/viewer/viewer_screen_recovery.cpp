// What the viewer does when a running attempt stalls or breaks: the busy phone, the peer's
// connection, a hold, and the application going away and coming back.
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

// ---- Media watchdog, busy phone, viewers

// A busy phone is given longer: a wait for the picture already running takes 135 s instead,
// and a connect still handshaking starts it so.
void ViewerScreen::onPhoneBusy() {
    if (!mounted_ || pictureShown()) return;
    stream_->phoneBusy();
    changed();
}

// The stream came to a hold: the phone's keyboard is gone.
void ViewerScreen::onHold() {
    if (!mounted_) return;
    ime_.reset();
    changed();
}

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
        readOnLeaving();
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
