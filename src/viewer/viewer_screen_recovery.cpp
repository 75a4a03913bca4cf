// What the viewer does when a running attempt stalls or breaks: a wait of the stream that ends,
// the busy phone, the peer's connection, a hold, a reconnect that comes due, and the
// application going away and coming back.
#include "viewer/viewer_screen.h"

#include "state/app_state.h"
#include "stream/stream_reconnector.h"
#include "util/clock.h"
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

// A wait of the stream ended: the wait for a phone not ready, or a silent stream's one retry.
void ViewerScreen::onRetryDue(const QString& reason, bool reconnecting) {
    if (mounted_) detach(retryStream(reason, false, reconnecting), QStringLiteral("viewer[retry]"));
}

// A busy phone is given longer: a wait for the picture already running takes 135 s instead,
// and a connect still handshaking starts it so.
void ViewerScreen::onPhoneBusy() {
    if (!mounted_ || pictureShown()) return;
    stream_->phoneBusy();
    changed();
}

// ---- Drops

void ViewerScreen::onPeerState(const QString& state) {
    if (!mounted_) return;
    if (state == u"connected") stream_->stats().peerConnected();
}

// The stream came to a hold: nothing is due on coming back, and the phone's keyboard is gone.
void ViewerScreen::onHold() {
    reconnectOnResume_ = false;
    if (!mounted_) return;
    ime_.reset();
    changed();
}

// The reconnector's callback: a reconnect that came due.
void ViewerScreen::autoReconnect(const QString& reason) {
    if (!mounted_ || conn().held() || stream_->connecting()) return;
    // Away, the socket may be frozen rather than dead: the resume check decides.
    if (backgroundedAtMs_) {
        reconnectOnResume_ = true;
        return;
    }
    stream_->update([](PhoneStream::State& s) { s.loading = false; });
    detach(retryStream(reason, false, true), QStringLiteral("viewer[reconnect]"));
}

// ---- Away and back

void ViewerScreen::onLifeCycle(LifeCycle::State state) {
    if (!mounted_) return;
    switch (state) {
    case LifeCycle::State::hidden:
        if (!backgroundedAtMs_) backgroundedAtMs_ = stream_->clock().nowMs();
        detach(keepLastScreen(), QStringLiteral("viewer[last screen]"));
        break;
    case LifeCycle::State::inactive:
        detach(keepLastScreen(), QStringLiteral("viewer[last screen]"));
        readOnLeaving();
        break;
    case LifeCycle::State::resumed:
        if (const auto since = std::exchange(backgroundedAtMs_, std::nullopt); since && service_) {
            applySystemUi();
            checkTransportOnResume(*since);
        }
        break;
    }
}

void ViewerScreen::checkTransportOnResume(qint64 sinceMs) {
    if (!mounted_) return;
    if (app_) detach(freshenQuietly(app_), QStringLiteral("viewer[lifecycle]"));
    const bool due = std::exchange(reconnectOnResume_, false);
    if (!due && streamHealthy()) {
        // The link may have died quietly while away: its watchdog looks sooner and a ping goes now.
        stream_->checkAlive();
        return;
    }
    const qint64 away = std::max<qint64>(0, stream_->clock().nowMs() - sinceMs) / 1000;
    log(QStringLiteral("lifecycle"), QStringLiteral("transport dead after %1s away, reconnecting").arg(away));
    stream_->reconnector().succeeded();
    stream_->dropped(QStringLiteral("back from background, transport dead"));
}

bool ViewerScreen::streamHealthy() const {
    if (stream_->connecting() || conn().message || !stream_->link() || !stream_->session()) return true;
    if (!stream_->linkOpen()) return false;
    const std::optional<QString> peer = stream_->peerState();
    if (peer && (*peer == u"failed" || *peer == u"closed")) return false;
    if (!conn().loading && peer && !stream_->inputOpen().value_or(false)) return false;
    return true;
}
