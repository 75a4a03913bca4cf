// The course of an attempt once under way: what its failure leads to, a hold, and the link's,
// the peer's and ICE's events that end it or hand a drop to the reconnector.
#include "stream/phone_stream.h"

#include "stream/gateway_connection.h"
#include "stream/image_aspect.h"
#include "stream/stream_reconnector.h"
#include "stream/stream_ticket_keeper.h"
#include "util/clock.h"

// Settles a failed connect, and returns true only when start() should connect once more with a
// fresh ticket. In the other cases the outcome is settled here, by a hold, a retry, a wait for the
// phone or a failure message, and start() has no further attempt to make.
bool PhoneStream::attemptFailed(std::exception_ptr error, bool retried) {
    const Verdict verdict = judge(error, linkEnd_, stage_, gatewayHost_);
    // Reads disposed_ at the moment of the call, not here, so a holder that goes during the steps
    // before it still stops the retry.
    const auto retry = [this](const QString& reason) { return !disposed_ && retryAfterFailure(reason); };
    switch (verdict.kind) {
    case Verdict::Kind::hold:
        log(stage_, verdict.logText);
        hold(verdict.message);
        return false;
    case Verdict::Kind::ticketExpired:
        // The ticket in hand is spent: one more connect with a fresh pick, once per connect.
        spendTicket();
        // start() passes retried as true on its second pass. A first expired ticket therefore
        // gives true and a new connect, while a second in a row ends in the failure message
        // instead of looping.
        if (!retried && !disposed_) return true;
        reconnector().succeeded();
        if (!disposed_) fail(verdict.message);
        return false;
    case Verdict::Kind::notReady:
    case Verdict::Kind::inUse:
    case Verdict::Kind::transient:
    case Verdict::Kind::refused:
        log(stage_, verdict.logText);
        spendTicket();
        if (verdict.kind == Verdict::Kind::notReady) {
            if (!disposed_) waitForReady(needs_.notReadyNote ? needs_.notReadyNote() : std::nullopt);
            return false;
        }
        if (verdict.kind == Verdict::Kind::inUse) {
            // Counted only once a retry was accepted, and zeroed by goLive() at the first picture.
            // At the limit, or when no retry is to be had, the attempt is held rather than failed.
            if (inUseRetries_ < inUseRetryLimit && retry(verdict.reason)) {
                ++inUseRetries_;
                return false;
            }
            hold(verdict.message);
            return false;
        }
        // A refusal never reaches the retry: only a transient failure does, and that one fails too
        // when the retry is declined.
        if (verdict.kind == Verdict::Kind::transient && retry(verdict.reason)) return false;
        if (!disposed_) fail(verdict.message);
        return false;
    case Verdict::Kind::broken:
        // A failure that trails a hold must not replace its message or start a retry behind it.
        if (state_.held()) return false;
        log(stage_, verdict.logText);
        spendTicket();
        if (retry(verdict.reason)) return false;
        if (!disposed_) fail(verdict.message);
        return false;
    }
    return false;
}

void PhoneStream::hold(const QString& message) {
    // The same hold reported twice, say by the link's end and then by the failed connect, is
    // announced once; a different message still goes through.
    if (state_.held() && state_.message == message) return;
    stopAwaitingMedia();
    if (iceGrace_) iceGrace_->stop();
    // Once the holder went, only the phase says so: there is no screen for the words.
    update([&message, shown = !disposed_](State& s) {
        s.phase = Phase::held;
        if (!shown) return;
        s.loading = false;
        s.reconnecting = false;
        s.message = message;
    });
    reconnector().succeeded();
    // Unlike a failed connect, a hold leaves no live session: the next attempt takes a new one.
    if (ticketKeeper_) ticketKeeper_->gone();
    retireSession();
    if (disposed_) return;
    // Nothing is due on coming back.
    reconnectOnReturn_ = false;
    emit holding();
}

void PhoneStream::linkEnded(const GatewayEnd& end) {
    // Kept even during a connect or after disposal, as attemptFailed() hands it to judge() to tell
    // why the connect failed.
    linkEnd_ = end;
    if (disposed_) return;
    log(QStringLiteral("gateway"), QStringLiteral("closed ") + end.toString());
    if (ticketKeeper_) ticketKeeper_->closed();
    // Comes before the connecting_ check, so such an end holds the stream even in the middle of a
    // connect.
    if (end.isFinal() || end.code == 1008) return hold(end.message());
    // An ordinary end during a connect is left to start(), which sees its own await fail or finds
    // the gateway no longer open after the handshake. Calling dropped() here as well would handle
    // one loss twice.
    if (connecting_) return;
    dropped(end.silent ? QStringLiteral("gateway went silent") : QStringLiteral("gateway closed"), end);
}

void PhoneStream::peerStateChanged(const QString& state) {
    if (disposed_) return;
    if ((state == u"failed" || state == u"closed") && !connecting_) {
        log(QStringLiteral("webrtc"), state + QStringLiteral(", reconnecting"));
        dropped(QStringLiteral("peer connection ") + state);
    }
}

// A failed ICE state is handed on at once, while a disconnected one may still recover by itself
// and gets iceGraceTime first.
void PhoneStream::iceStateChanged(const QString& state) {
    if (disposed_) return;
    if (state == u"completed" || state == u"connected") {
        if (iceGrace_) iceGrace_->stop();
    } else if (state == u"failed") {
        if (iceGrace_) iceGrace_->stop();
        if (connecting_) return;
        log(QStringLiteral("ice"), QStringLiteral("failed, reconnecting"));
        dropped(QStringLiteral("ice failed"));
    } else if (state == u"disconnected") {
        // A repeated "disconnected" leaves the running timer alone, so the grace counts from the
        // first report and cannot be put off by later ones.
        if (connecting_ || (iceGrace_ && iceGrace_->isActive())) return;
        if (!iceGrace_) {
            iceGrace_ = timer();
            connect(iceGrace_, &ClockTimer::timeout, this, [this] {
                // Checked again because a new attempt may have begun during the grace, and the old
                // loss says nothing of it.
                if (disposed_ || connecting_) return;
                log(QStringLiteral("ice"), QStringLiteral("still disconnected after 1s, reconnecting"));
                dropped(QStringLiteral("ice disconnected"));
            });
        }
        iceGrace_->start(iceGraceTime);
    }
}

// Waits for a viewer count, but only for viewersWait: after that viewersLearnt() is emitted
// without one, so that listeners do not wait on a gateway that reports none.
void PhoneStream::awaitViewers() {
    viewersKnown_ = link_ && link_->viewerCount().has_value();
    if (viewersFallback_) viewersFallback_->stop();
    if (viewersKnown_) return;
    if (!viewersFallback_) {
        viewersFallback_ = timer();
        connect(viewersFallback_, &ClockTimer::timeout, this, [this] {
            if (disposed_ || viewersKnown_ || (link_ && link_->viewerCount())) return;
            viewersKnown_ = true;
            emit viewersLearnt();
        });
    }
    viewersFallback_->start(viewersWait);
}

void PhoneStream::onViewers() {
    if (disposed_) return;
    if (!viewersKnown_) {
        viewersKnown_ = true;
        emit viewersLearnt();
    }
    if (viewersFallback_) viewersFallback_->stop();
}

void PhoneStream::pngFrame(const QByteArray& png) {
    if (disposed_) return;
    stopAwaitingMedia();
    // Measured only while the aspect is unknown; attemptAgain() clears it, so the next attempt's
    // picture is measured anew.
    const std::optional<double> aspect = state_.aspect ? std::nullopt : imageAspect(png);
    // The exchange gives false for the first picture of an attempt and true from then on, so
    // goLive() gets first as true just once until attemptAgain() resets pngSeen_.
    goLive(!std::exchange(pngSeen_, true), aspect);
}

void PhoneStream::watchFirstFrame(QPointer<VideoRenderer> renderer) {
    if (!renderer) return;
    const auto shown = [this, renderer] {
        // A frame of a renderer that a retry has since replaced says nothing of this attempt.
        if (disposed_ || !renderer || renderer != this->renderer() || videoSeen_) return;
        stopAwaitingMedia();
        videoSeen_ = true;
        goLive(true, std::nullopt);
    };
    // A frame may have been shown before this call, and its signal would then be missed. Otherwise
    // the connection goes with the session's subscriptions, so that a retry can cancel it.
    if (renderer->framesShown() > 0) shown();
    else addSessionSubscription(connect(renderer, &VideoRenderer::firstFrame, this, shown, Qt::SingleShotConnection));
}

void PhoneStream::goLive(bool first, const std::optional<double>& aspect) {
    update([first, &aspect](State& s) {
        s.phase = Phase::live;
        s.message.reset();
        s.loading = false;
        s.reconnecting = false;
        if (!s.aspect) s.aspect = aspect;
        // Only the first picture clears these; one set while the stream is live survives the PNG
        // frames that follow.
        if (first) {
            s.note.reset();
            s.phoneBusy = false;
        }
    });
    if (!first) return;
    reconnector().succeeded();
    inUseRetries_ = 0;
}
