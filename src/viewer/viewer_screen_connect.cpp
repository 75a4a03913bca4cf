// The viewer's road to a stream: waking the phone, the connect attempt, sessions and tickets.
#include "viewer/viewer_screen.h"

#include "models/device_filter.h"
#include "models/rozor_odive.h"
#include "state/app_state.h"
#include "state/catalogue_area.h"
#include "state/phones_area.h"
#include "state/preferences_area.h"
#include "stream/adaptive_quality.h"
#include "stream/app_socket.h"
#include "stream/gateway_connection.h"
#include "stream/stream_reconnector.h"
#include "stream/stream_service.h"
#include "stream/stream_session_calls.h"
#include "stream/stream_ticket_keeper.h"
#include "stream/webrtc_environment.h"
#include "stream/webrtc_session.h"
#include "util/clock.h"
#include "util/detach.h"
#include "util/shared_completion.h"
#include "util/time_bound.h"
#include "viewer/clipboard_bridge.h"
#include "viewer/device_stage.h"

#include <QDebug>
#include <QJsonArray>
#include <QScopeGuard>
#include <QUrl>

namespace {

// The last gateway each phone's sessions named, shared by every viewer of the process.
QHash<QString, QString>& lastGatewayFor() {
    static QHash<QString, QString> table;
    return table;
}

bool running(const RozorOdive& phone) { return DeviceFilter(DeviceFilter::running).matches(phone.status); }

// Settles `done` with what `work` gives, so that any number of waiters (or none) can have it.
QCoro::Task<> settleSession(QCoro::Task<ApiStreamSession> work, std::shared_ptr<SharedCompletion<ApiStreamSession>> done) {
    try {
        done->complete(co_await std::move(work));
    } catch (...) {
        done->fail(std::current_exception());
    }
}

QCoro::Task<> settleVoid(QCoro::Task<> work, std::shared_ptr<SharedCompletion<void>> done) {
    try {
        co_await std::move(work);
        done->complete();
    } catch (...) {
        done->fail(std::current_exception());
    }
}

// The viewer went while its session was asked for.
class ViewerGone : public std::runtime_error {
public:
    ViewerGone() : std::runtime_error("the viewer was closed") {}
};

}  // namespace

void ViewerScreen::forgetGatewaysForTests() { lastGatewayFor().clear(); }

// ---- Waking

QCoro::Task<bool> ViewerScreen::wake(AppState& app) {
    const RozorOdive* found = app.phones().deviceOrNull(deviceId_);
    if (!found) co_return false;
    if (running(*found)) co_return true;
    if (found->status == DeviceStatus::expired || (found->status == DeviceStatus::suspended && found->suspensionReason))
        co_return false;
    measureOpen_ = false;
    stream_->update([found](PhoneStream::State& s) {
        s.phase = PhoneStream::Phase::wake;
        s.loading = true;
        if (found->status == DeviceStatus::provisioning) s.note = notReadyNote(found);
    });
    const bool startIt = found->status == DeviceStatus::offline || found->status == DeviceStatus::suspended;
    changed();
    if (startIt) app.phones().start(deviceId_);

    auto done = std::make_shared<SharedCompletion<bool>>();
    waking_ = done;
    const QString id = deviceId_;
    QPointer<AppState> state(&app);
    const auto check = [done, state, id] {
        if (!state) return done->complete(false);
        const RozorOdive* now = state->phones().deviceOrNull(id);
        if (!now || now->status == DeviceStatus::expired) return done->complete(false);
        if (running(*now)) done->complete(true);
    };
    const QMetaObject::Connection listening = connect(&app, &AppState::changed, this, check);
    ClockTimer* limit = timer(true);
    connect(limit, &ClockTimer::timeout, this, [done] { done->complete(false); });
    limit->start(wakeLimit);
    check();
    QPointer self(this);
    const bool awake = co_await done->future();
    if (self) {
        disconnect(listening);
        delete limit;
    }
    co_return awake;
}

// ---- Connecting

QCoro::Task<> ViewerScreen::connectStream(bool retried, std::optional<SessionFuture> ticket) {
    // Without the state (gone before the viewer) there is nothing to connect with.
    if (!service_ || !app_) co_return;
    QPointer self(this);
    const std::shared_ptr<StreamService> service = service_;
    if (ticket) pendingSession_ = ticket;
    if (app_) {
        const bool awake = co_await wake(*app_);
        if (!self || !mounted_) co_return;   // the closer left by dispose sees to the ticket
        if (!awake) {
            if (ticket) {
                pendingSession_.reset();
                detach(closeWhenArrives(service, *ticket, {}), QStringLiteral("viewer[session]"));
            }
            stream_->fail(didNotComeUp);
            changed();
            co_return;
        }
    }
    stage_ = QStringLiteral("session");
    connecting_ = true;
    // Cleared on every way out, a nested connect's and a failure passed on included.
    const auto clearConnecting = qScopeGuard([self] {
        if (self) self->connecting_ = false;
    });
    bool retryExpired = false;
    std::exception_ptr failure;
    WebRtcSession* rtc = nullptr;
    GatewayConnection* gateway = nullptr;
    // A hold or a retry meanwhile takes the attempt's objects away (and deletes them): this
    // attempt then has nothing left to do.
    const auto attemptGone = [&] { return !self || !mounted_ || stream_->session() != rtc || stream_->link() != gateway; };
    try {
        stream_->update([](PhoneStream::State& s) {
            s.phase = PhoneStream::Phase::session;
            s.loading = true;
        });
        stream_->openLink();
        if (demoPing_) demoPing_->stop();
        if (statsTick_) statsTick_->stop();
        if (!statsTick_) {
            statsTick_ = timer(false);
            connect(statsTick_, &ClockTimer::timeout, this, &ViewerScreen::statsTick);
        }
        statsTick_->start(statsPeriod);
        subscribeGateway();
        setKeyboardSync();
        insetAllowed_ = false;
        const RozorOdive* shown = phone();
        autoQuality_ = std::make_unique<AdaptiveQuality>(shown ? shown->stream.quality : std::nullopt);
        autoQualityOff_ = false;
        latencySamples_.clear();
        latencySource_ = ViewerStats::wsPing;
        const bool lowLatencyAudio = app_->preferences().preferences().lowLatencyAudio();
        stream_->openSession(app_->webRtc(), lowLatencyAudio);
        subscribeSession();
        changed();

        rtc = stream_->session();
        gateway = stream_->link();
        std::optional<QFuture<void>> offer;
        if (const auto seeded = app_->webRtc().seededIceServers()) {
            QJsonArray servers;
            for (const QJsonObject& server : *seeded) servers.append(server);
            auto started = std::make_shared<SharedCompletion<void>>();
            detach(settleVoid(rtc->start(ApiStreamSession(QJsonObject{{QStringLiteral("ice_servers"), servers}})), started),
                   QStringLiteral("viewer[webrtc]"));
            offer = started->future();
            log(QStringLiteral("webrtc"), QStringLiteral("offer under way before the session"));
        }

        const SessionFuture asked = ticket ? *ticket : shared(newSession());
        pendingSession_ = asked;
        const ApiStreamSession session = co_await SessionFuture(asked);
        if (!self || !mounted_) co_return;   // the closer left by dispose closes it
        pendingSession_.reset();
        if (attemptGone()) {
            // Not left open on the service, unless the viewer still holds it for a reattach.
            const auto& held = tickets().held();
            if (stream_->sessionId() != session.sessionId() && (!held || held->sessionId() != session.sessionId()))
                detach(service->closeSession(session.sessionId()), QStringLiteral("viewer[session]"));
            co_return;
        }

        const auto& held = tickets().held();
        if (!held || held->sessionId() != session.sessionId() || held->ticket() != session.ticket()) tickets().hold(session);
        stream_->setSessionId(session.sessionId());
        const QString rewritten = StreamSessionCalls::gatewayUrl(session);
        lastGatewayFor().insert(deviceId_, rewritten);
        co_await rtc->updateIceServers(session.iceServers());
        if (attemptGone()) co_return;

        stage_ = QStringLiteral("dial");
        stream_->update([](PhoneStream::State& s) { s.phase = PhoneStream::Phase::dial; });
        log(QStringLiteral("session"), QStringLiteral("ok, dialing ") + rewritten + QStringLiteral(" (advertised ") +
                                                    session.advertisedGatewayUrl() + u')');
        co_await gateway->dial(session);
        if (attemptGone()) co_return;
        tickets().opened();
        log(QStringLiteral("dial"), QStringLiteral("socket open"));

        stream_->setGatewayHost(QUrl(rewritten).authority());
        stage_ = QStringLiteral("webrtc");
        stream_->update([](PhoneStream::State& s) { s.phase = PhoneStream::Phase::negotiate; });
        if (!offer) {
            auto started = std::make_shared<SharedCompletion<void>>();
            detach(settleVoid(rtc->start(session), started), QStringLiteral("viewer[webrtc]"));
            offer = started->future();
        }
        co_await QFuture<void>(*offer);
        if (!self) co_return;
        connecting_ = false;
        if (attemptGone()) co_return;

        if (!gateway->isOpen() && !conn().held()) stream_->dropped(QStringLiteral("gateway closed during the handshake"));
        tickets().startRefresh([self] { return self && !self->connecting_ && !self->conn().held(); });
        // Every new link gets its first inset.
        insetAllowed_ = true;
        sentKeyboardInset_.reset();
        viewersKnown_ = gateway->viewerCount().has_value();
        if (viewersFallback_) viewersFallback_->stop();
        if (!viewersKnown_) {
            if (!viewersFallback_) {
                viewersFallback_ = timer(true);
                connect(viewersFallback_, &ClockTimer::timeout, this, [this] {
                    if (!mounted_ || viewersKnown_ || (stream_->link() && stream_->link()->viewerCount())) return;
                    viewersKnown_ = true;
                    syncKeyboardInset(0);
                });
            }
            viewersFallback_->start(viewersWait);
        }
        syncKeyboardInset(0);
        if (app_->preferences().preferences().lowestLatency()) gateway->setPlayoutDelay();
        touch_.setMultiTouch(gateway->multiTouch());
        log(QStringLiteral("webrtc"), QStringLiteral("negotiated, waiting for media"));
        // A picture may have come already, or the link dropped during the handshake.
        if (conn().phase == PhoneStream::Phase::negotiate)
            stream_->update([](PhoneStream::State& s) { s.phase = PhoneStream::Phase::media; });
        if (!pictureShown()) stream_->awaitMedia();
        changed();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    // What failed was taken away meanwhile: whoever took it owns what the viewer shows now.
    if (rtc && mounted_ && attemptGone()) co_return;
    handleFailure(failure, retried, retryExpired);
    if (retryExpired) {
        dropAttempt();
        co_await connectStream(true, ticketFor(false));
        co_return;
    }
    if (self && mounted_) changed();
}

void ViewerScreen::subscribeGateway() {
    GatewayConnection* gateway = stream_->link();
    const auto attempt = [this](QMetaObject::Connection subscription) { stream_->addAttemptSubscription(subscription); };
    attempt(connect(gateway, &GatewayConnection::quality, this,
                           [this](std::chrono::microseconds roundTrip) { onGatewayPing(roundTrip); }));
    attempt(connect(gateway, &GatewayConnection::streamQuality, this, &ViewerScreen::onGatewayQuality));
    attempt(connect(gateway, &GatewayConnection::multiTouchChanges, this, [this](bool multi) { touch_.setMultiTouch(multi); }));
    attempt(connect(gateway, &GatewayConnection::callState, this, [this](PhoneCallState state) {
        if (session()) detach(session()->setInCall(state == PhoneCallState::active), QStringLiteral("viewer[webrtc]"));
    }));
    attempt(connect(gateway, &GatewayConnection::ime, this, &ViewerScreen::onIme));
    attempt(connect(gateway, &GatewayConnection::keyboardSync, this, [this](bool) { onKeyboardSyncOk(); }));
    attempt(connect(gateway, &GatewayConnection::unsupportedType, this, &ViewerScreen::onUnsupportedType));
    attempt(connect(gateway, &GatewayConnection::clipboard, this, [this](const QString& text) {
        if (mounted_) clipboard().answer(text);
    }));
    attempt(connect(gateway, &GatewayConnection::clipboardFailed, this, [this](const QString& reason) { clipboard().refused(reason); }));
    attempt(connect(gateway, &GatewayConnection::cameraRequests, this, &ViewerScreen::onCameraRequest));
    attempt(connect(gateway, &GatewayConnection::micRequests, this, &ViewerScreen::onMicRequest));
    stream_->addLinkSubscription(connect(gateway, &GatewayConnection::ended, this, &ViewerScreen::onGatewayEnded));
    stream_->addLinkSubscription(connect(gateway, &GatewayConnection::viewers, this, [this] { onViewers(); }));
    stream_->addLinkSubscription(connect(gateway, &GatewayConnection::phoneBusy, this, [this] { onPhoneBusy(); }));
}

void ViewerScreen::subscribeSession() {
    WebRtcSession* rtc = stream_->session();
    const auto attempt = [this](QMetaObject::Connection subscription) { stream_->addSessionSubscription(subscription); };
    attempt(connect(rtc, &WebRtcSession::connectionState, this, &ViewerScreen::onPeerState));
    attempt(connect(rtc, &WebRtcSession::iceConnectionState, this, &ViewerScreen::onIceState));
    attempt(connect(rtc, &WebRtcSession::frames, this, &ViewerScreen::onFrames));
    attempt(connect(rtc, &WebRtcSession::audioTrackReady, this, &ViewerScreen::onAudioReady));
    attempt(connect(rtc, &WebRtcSession::videoTrackReady, this, &ViewerScreen::onVideoReady));
}

// ---- Sessions and tickets

ViewerScreen::SessionFuture ViewerScreen::shared(QCoro::Task<ApiStreamSession> task) {
    auto done = std::make_shared<SharedCompletion<ApiStreamSession>>();
    detach(settleSession(std::move(task), done), QStringLiteral("viewer[session]"));
    return done->future();
}

QCoro::Task<> ViewerScreen::closeWhenArrives(std::shared_ptr<StreamService> service, SessionFuture session,
                                              QString alreadyClosed) {
    try {
        const ApiStreamSession arrived = co_await SessionFuture(session);
        if (arrived.sessionId() != alreadyClosed) co_await service->closeSession(arrived.sessionId());
    } catch (...) {
        // No session came: nothing to close.
    }
}

// Started at once; a failure nobody waits for goes unreported.
ViewerScreen::SessionFuture ViewerScreen::ticketFor(bool asked) { return shared(pickTicket(asked)); }

QCoro::Task<ApiStreamSession> ViewerScreen::pickTicket(bool asked) {
    if (!asked && stream_->ticketKeeper() && stream_->ticketKeeper()->live()) {
        if (const auto reusable = stream_->ticketKeeper()->reusable()) {
            log(QStringLiteral("ticket"), QStringLiteral("reattaching with the ticket in hand"));
            stream_->update([](PhoneStream::State& s) { s.ticket = PhoneStream::Ticket::inHand; });
            co_return *reusable;
        }
        prewarmGateway();
        QPointer self(this);
        const auto fresh = co_await stream_->ticketKeeper()->reissue();
        if (!self || !self->mounted_) throw ViewerGone();
        if (fresh) {
            log(QStringLiteral("ticket"), QStringLiteral("reattaching with a renewed ticket"));
            stream_->update([](PhoneStream::State& s) { s.ticket = PhoneStream::Ticket::renewed; });
            co_return *fresh;
        }
    }
    co_return co_await newSession();
}

QCoro::Task<ApiStreamSession> ViewerScreen::newSession() {
    QPointer self(this);
    const std::shared_ptr<StreamService> service = service_;
    const QString id = deviceId_;
    prewarmGateway();
    std::optional<QString> liveOld;
    if (stream_->ticketKeeper()) {
        if (stream_->ticketKeeper()->held() && stream_->ticketKeeper()->live()) liveOld = stream_->ticketKeeper()->held()->sessionId();
        stream_->ticketKeeper()->forget();
    }
    stream_->setSessionId(std::nullopt);
    // An old session is closed first, but never holds the new one up for long.
    if (liveOld) co_await withinTime(service->closeSession(*liveOld), oldSessionCloseLimit);
    if (!self || !self->mounted_) throw ViewerGone();
    co_await applyDefaultResolution();
    if (!self || !self->mounted_) throw ViewerGone();
    stream_->update([](PhoneStream::State& s) { s.ticket = PhoneStream::Ticket::fresh; });
    co_return co_await service->createSession(id);
}

void ViewerScreen::prewarmGateway() {
    QString url;
    if (stream_->ticketKeeper() && stream_->ticketKeeper()->held()) url = StreamSessionCalls::gatewayUrl(*stream_->ticketKeeper()->held());
    if (url.isEmpty()) url = lastGatewayFor().value(deviceId_);
    QUrl target;
    if (!url.isEmpty()) {
        target = QUrl(url);
        if (target.isValid()) target.setPath(QStringLiteral("/ping"));
        else target.clear();
    } else if (const RozorOdive* found = phone(); found && app_) {
        for (const Region& region : app_->catalogue().regions()) {
            if (region.code != found->region.code) continue;
            if (region.probeUrl && !region.probeUrl->isEmpty()) target = QUrl(*region.probeUrl);
            break;
        }
    }
    if (target.isValid() && !target.host().isEmpty()) AppSocket::prewarm(target.toString());
}
