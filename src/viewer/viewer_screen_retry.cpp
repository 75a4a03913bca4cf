// What the viewer does when an attempt fails, when it is retried, and when it holds.
#include "viewer/viewer_screen.h"

#include "models/device_filter.h"
#include "models/rozor_odive.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "state/stream_settings_area.h"
#include "stream/adaptive_quality.h"
#include "stream/gateway_connection.h"
#include "stream/stream_reconnector.h"
#include "stream/stream_ticket_keeper.h"
#include "stream/webrtc_session.h"
#include "util/clock.h"
#include "util/detach.h"
#include "viewer/clipboard_bridge.h"
#include "viewer/device_stage.h"

#include <QDebug>

// ---- Failures of a connect

void ViewerScreen::handleFailure(std::exception_ptr error, bool retried, bool& retryExpired) {
    const PhoneStream::Verdict verdict = PhoneStream::judge(error, stream_->linkEnd(), stage_, stream_->gatewayHost());
    using Kind = PhoneStream::Verdict::Kind;
    switch (verdict.kind) {
    case Kind::hold:
        log(stage_, verdict.logText);
        return hold(verdict.message);
    case Kind::ticketExpired:
        // The ticket in hand is spent: one more connect with a fresh pick, once per connect.
        stream_->spendTicket();
        if (!retried && mounted_) {
            retryExpired = true;
            return;
        }
        reconnector().succeeded();
        if (!mounted_) return;
        return stream_->fail(verdict.message);
    case Kind::notReady:
    case Kind::inUse:
    case Kind::transient:
    case Kind::refused:
        log(stage_, verdict.logText);
        stream_->spendTicket();
        if (verdict.kind == Kind::notReady) {
            if (mounted_) stream_->waitForReady(notReadyNote(phone()));
            return;
        }
        if (verdict.kind == Kind::inUse) {
            if (inUseRetries_ < inUseRetryLimit && retryAfterFailure(verdict.reason)) {
                ++inUseRetries_;
                return;
            }
            return hold(verdict.message);
        }
        if (verdict.kind == Kind::transient && retryAfterFailure(verdict.reason)) return;
        if (!mounted_) return;
        return stream_->fail(verdict.message);
    case Kind::broken:
        if (conn().held()) return;
        log(stage_, verdict.logText);
        stream_->spendTicket();
        if (retryAfterFailure(verdict.reason)) return;
        if (!mounted_) return;
        return stream_->fail(verdict.message);
    }
}

bool ViewerScreen::retryAfterFailure(const QString& reason) { return mounted_ && stream_->retryAfterFailure(reason); }

void ViewerScreen::dropAttempt() {
    stream_->update([](PhoneStream::State& s) { s.ticket = PhoneStream::Ticket::none; });
    retire(QStringLiteral("reconnecting"), true);
}

// The link's ended, viewers and phoneBusy stay subscribed until the next connect replaces them.
void ViewerScreen::retire(const QString& reason, bool handOver) {
    if (iceGrace_) iceGrace_->stop();
    stream_->retire(reason, handOver);
}

void ViewerScreen::hold(const QString& message) {
    if (conn().held() && conn().message == message) return;
    stream_->stopAwaitingMedia();
    if (iceGrace_) iceGrace_->stop();
    stream_->update([](PhoneStream::State& s) { s.phase = PhoneStream::Phase::held; });
    reconnector().succeeded();
    reconnectOnResume_ = false;
    // Unlike a failed connect, a hold leaves no live session: the next attempt takes a new one.
    if (stream_->ticketKeeper()) stream_->ticketKeeper()->gone();
    stream_->retireSession();
    if (!mounted_) return;
    stream_->update([&message](PhoneStream::State& s) {
        s.loading = false;
        s.reconnecting = false;
        s.message = message;
    });
    ime_.reset();
    changed();
}

// ---- Retrying

QCoro::Task<> ViewerScreen::retryStream(QString reason, bool asked, bool reconnecting) {
    if (conn().held() && !asked) {
        log(QStringLiteral("retry"), QStringLiteral("held, not retrying (") + reason + u')');
        co_return;
    }
    stream_->update([this, reconnecting](PhoneStream::State& s) {
        // The hold ends with it: the attempt starts again from waking the phone.
        if (s.phase == PhoneStream::Phase::held) s.phase = PhoneStream::Phase::wake;
        if (mounted_ && reconnecting) s.reconnecting = true;
    });
    if (asked) reconnector().succeeded();
    if (conn().loading) {
        changed();
        co_return;
    }
    reconnector().cancel();
    stream_->stopAwaitingMedia();
    if (loaderFade_) loaderFade_->stop();
    openWatchMs_ = stream_->clock().nowMs();
    measureOpen_ = true;
    openIsReconnect_ = !asked;
    expectedOpen_.reset();

    stream_->update([&reason](PhoneStream::State& s) {
        s.message.reset();
        s.loading = true;
        s.phoneBusy = false;
        // Each attempt names its own ticket once it has picked one.
        s.ticket = PhoneStream::Ticket::none;
        if (reason != u"phone not ready") s.note.reset();
    });
    loaderFading_ = false;
    ++loaderKey_;

    std::optional<SessionFuture> ticket;
    const RozorOdive* shown = phone();
    if (service_ && shown && DeviceFilter(DeviceFilter::running).matches(shown->status))
        ticket = ticketFor(asked);

    stream_->cancelAttemptSubscriptions();
    if (clipboard_) clipboard_->setOn(false);
    if (copyDelay_) copyDelay_->stop();
    ime_.reset();
    audioReady_ = false;
    if (statsTick_) statsTick_->stop();
    timing_.reset();
    unwatchRenderer();
    stream_->update([](PhoneStream::State& s) { s.aspect.reset(); });
    videoShown_ = false;
    pngFrame_.reset();

    log(QStringLiteral("retry"), reason);
    if (stream_->ticketKeeper()) stream_->ticketKeeper()->closed();
    retire(QStringLiteral("reconnecting: ") + reason, true);
    touch_.setMultiTouch(false);
    changed();

    if (mounted_) {
        co_await connectStream(false, ticket);
    } else if (ticket) {
        detach(closeWhenArrives(service_, *ticket, {}), QStringLiteral("viewer[session]"));
    }
}

// ---- Saver

bool ViewerScreen::canPickQuality(const RozorOdive* shown) const {
    if (!shown || shown->sharedFrom || !app_) return false;
    return app_->phones().streamSettingsStored();
}

QCoro::Task<> ViewerScreen::startInSaver() {
    QPointer self(this);
    if (QPointer<AppState> app = app_) {
        try {
            co_await app->streamSettings().setStreamQualityMode(deviceId_, StreamQualityChoice::dataSaver);
        } catch (...) {
            qDebug().noquote() << QStringLiteral("viewer[quality]: saver refused (") + describeException(std::current_exception()) + u')';
        }
    }
    if (!self || !self->mounted_) co_return;
    co_await retryStream(QStringLiteral("start in saver"), true);
}
