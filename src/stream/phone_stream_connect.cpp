// The stream's road from a start to the first picture: the phone woken, the session or ticket,
// the dial, the WebRTC offer and answer, and what a failure on the way leads to; and a retry,
// which takes the attempt away and starts another.
#include "stream/phone_stream.h"

#include "stream/gateway_connection.h"
#include "stream/stream_reconnector.h"
#include "stream/stream_service.h"
#include "stream/stream_session_calls.h"
#include "stream/stream_ticket_keeper.h"
#include "stream/webrtc_environment.h"
#include "stream/webrtc_session.h"
#include "util/detach.h"
#include "util/shared_completion.h"

#include <QJsonArray>
#include <QScopeGuard>
#include <QUrl>

namespace {

QCoro::Task<> settleVoid(QCoro::Task<> work, std::shared_ptr<SharedCompletion<void>> done) {
    try {
        co_await std::move(work);
        done->complete();
    } catch (...) {
        done->fail(std::current_exception());
    }
}

}  // namespace

QCoro::Task<> PhoneStream::start(bool retried, std::optional<SessionFuture> ticket) {
    // Without the state (gone before the holder) there is nothing to connect with.
    const std::shared_ptr<StreamService> service = needs_.service ? needs_.service() : nullptr;
    if (!service || disposed_) co_return;
    QPointer self(this);
    if (ticket) pendingSession_ = ticket;
    const int turn = ++starts_;
    const bool awake = co_await wake();
    if (!self || disposed_) co_return;   // the closer left by the holder's dispose sees to the ticket
    // A hold that came while the phone woke stands, and a newer start goes on alone: this
    // attempt gives way, whether the phone came up or not.
    const bool gaveWay = turn != starts_ || state_.held();
    if (!awake || gaveWay) {
        if (ticket) {
            if (turn == starts_) pendingSession_.reset();   // a newer start's ticket is its own
            detach(closeWhenArrives(service, *ticket, {}), QStringLiteral("viewer[session]"));
        }
        if (gaveWay) co_return;
        fail(didNotComeUp);
        emit stepped();
        co_return;
    }
    stage_ = QStringLiteral("session");
    connecting_ = true;
    // Cleared on every way out, a nested start's and a failure passed on included.
    const auto clearConnecting = qScopeGuard([self] {
        if (self) self->connecting_ = false;
    });
    std::exception_ptr failure;
    WebRtcSession* rtc = nullptr;
    GatewayConnection* gateway = nullptr;
    // A hold or a retry meanwhile takes the attempt's objects away (and deletes them): this
    // attempt then has nothing left to do.
    const auto attemptGone = [&] { return !self || disposed_ || session_.get() != rtc || link_.get() != gateway; };
    try {
        update([](State& s) {
            s.phase = Phase::session;
            s.loading = true;
        });
        openLink();
        emit linkOpened();
        WebRtcEnvironment& environment = needs_.webRtc();
        openSession(environment, needs_.lowLatencyAudio && needs_.lowLatencyAudio());

        rtc = session_.get();
        gateway = link_.get();
        std::optional<QFuture<void>> offer;
        if (const auto seeded = environment.seededIceServers()) {
            QJsonArray servers;
            for (const QJsonObject& server : *seeded) servers.append(server);
            auto started = std::make_shared<SharedCompletion<void>>();
            detach(settleVoid(rtc->start(ApiStreamSession(QJsonObject{{QStringLiteral("ice_servers"), servers}})), started),
                   QStringLiteral("viewer[webrtc]"));
            offer = started->future();
            log(QStringLiteral("webrtc"), QStringLiteral("offer under way before the session"));
        }

        const SessionFuture asked = ticket ? *ticket : newSession();
        pendingSession_ = asked;
        const ApiStreamSession session = co_await SessionFuture(asked);
        if (!self || disposed_) co_return;   // the closer left by the holder's dispose closes it
        pendingSession_.reset();
        if (attemptGone()) {
            // Not left open on the service, unless the stream still holds it for a reattach.
            const auto& held = tickets(service).held();
            if (sessionId_ != session.sessionId() && (!held || held->sessionId() != session.sessionId()))
                detach(service->closeSession(session.sessionId()), QStringLiteral("viewer[session]"));
            co_return;
        }

        StreamTicketKeeper& keeper = tickets(service);
        const auto& held = keeper.held();
        if (!held || held->sessionId() != session.sessionId() || held->ticket() != session.ticket()) keeper.hold(session);
        sessionId_ = session.sessionId();
        const QString rewritten = StreamSessionCalls::gatewayUrl(session);
        keepGateway(rewritten);
        co_await rtc->updateIceServers(session.iceServers());
        if (attemptGone()) co_return;

        stage_ = QStringLiteral("dial");
        update([](State& s) { s.phase = Phase::dial; });
        log(QStringLiteral("session"), QStringLiteral("ok, dialing ") + rewritten + QStringLiteral(" (advertised ") +
                                           session.advertisedGatewayUrl() + u')');
        co_await gateway->dial(session);
        if (attemptGone()) co_return;
        keeper.opened();
        log(QStringLiteral("dial"), QStringLiteral("socket open"));

        gatewayHost_ = QUrl(rewritten).authority();
        stage_ = QStringLiteral("webrtc");
        update([](State& s) { s.phase = Phase::negotiate; });
        if (!offer) {
            auto started = std::make_shared<SharedCompletion<void>>();
            detach(settleVoid(rtc->start(session), started), QStringLiteral("viewer[webrtc]"));
            offer = started->future();
        }
        co_await QFuture<void>(*offer);
        if (!self) co_return;
        connecting_ = false;
        if (attemptGone()) co_return;

        if (!gateway->isOpen() && !state_.held()) dropped(QStringLiteral("gateway closed during the handshake"));
        keeper.startRefresh([self] { return self && !self->connecting_ && !self->state_.held(); });
        awaitViewers();
        emit negotiated();
        if (needs_.lowestLatency && needs_.lowestLatency()) gateway->setPlayoutDelay();
        log(QStringLiteral("webrtc"), QStringLiteral("negotiated, waiting for media"));
        // A picture may have come already, or the link dropped during the handshake.
        if (state_.phase == Phase::negotiate) update([](State& s) { s.phase = Phase::media; });
        if (!(needs_.pictureShown && needs_.pictureShown())) awaitMedia();
        emit stepped();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    // What failed was taken away meanwhile: whoever took it owns what the screen shows now.
    if (rtc && !disposed_ && attemptGone()) co_return;
    if (attemptFailed(failure, retried)) {
        update([](State& s) { s.ticket = Ticket::none; });
        retire(QStringLiteral("reconnecting"), true);
        co_await start(true, ticketFor(false));
        co_return;
    }
    if (self && !disposed_) emit stepped();
}

QCoro::Task<> PhoneStream::attemptAgain(QString reason, bool asked, bool reconnecting, bool givenUp) {
    if (state_.held() && !asked) {
        if (givenUp) update([](State& s) { s.loading = false; });
        log(QStringLiteral("retry"), QStringLiteral("held, not retrying (") + reason + u')');
        co_return;
    }
    // The hold ends with it: the attempt starts again from waking the phone.
    const auto endHold = [this, reconnecting](State& s) {
        if (s.phase == Phase::held) s.phase = Phase::wake;
        if (!disposed_ && reconnecting) s.reconnecting = true;
    };
    if (asked) reconnector().succeeded();
    if (state_.loading && !givenUp) {
        update(endHold);
        emit stepped();
        co_return;
    }
    reconnector().cancel();
    stopAwaitingMedia();
    pngSeen_ = false;
    videoSeen_ = false;
    emit retrying(asked);
    update([&endHold, &reason](State& s) {
        endHold(s);
        s.message.reset();
        s.loading = true;
        s.phoneBusy = false;
        // Each attempt names its own ticket once it has picked one.
        s.ticket = Ticket::none;
        if (reason != u"phone not ready") s.note.reset();
        s.aspect.reset();
    });

    const std::shared_ptr<StreamService> service = needs_.service ? needs_.service() : nullptr;
    std::optional<SessionFuture> ticket;
    if (service && phoneKnownRunning()) ticket = ticketFor(asked);

    cancelAttemptSubscriptions();
    log(QStringLiteral("retry"), reason);
    if (ticketKeeper_) ticketKeeper_->closed();
    retire(QStringLiteral("reconnecting: ") + reason, true);
    emit stepped();

    if (!disposed_) {
        co_await start(false, ticket);
    } else if (ticket) {
        detach(closeWhenArrives(service, *ticket, {}), QStringLiteral("viewer[session]"));
    }
}
