/*
 * Drives a phone's stream through its phases and owns what the current attempt uses: one gateway
 * link and, built on top of it, one WebRTC session. State changes go through update(), which
 * checks the phase move and emits changed() only on a real difference. Timers and the reconnector
 * end in retryComesDue() or reconnectComesDue(), which start a new attempt if the stream is not
 * disposed and a service is there. Signal connections are kept in three lists, for link, attempt
 * and session, because they end at different moments. judge() sorts an attempt's error into a
 * verdict, and the text helpers at the end strip queries and tickets from what is logged or shown.
 */
#include "stream/phone_stream.h"

#include "api/api_exception.h"
#include "stream/gateway_connection.h"
#include "stream/stream_reconnector.h"
#include "stream/stream_service.h"
#include "stream/stream_stats.h"
#include "stream/stream_ticket_keeper.h"
#include "stream/webrtc_session.h"
#include "util/clock.h"
#include "util/detach.h"
#include "util/shared_completion.h"

#include <QDebug>
#include <QRegularExpression>

namespace {

// Any stage other than dial and webrtc gets the general session text, and only the dial text uses
// the host.
QString stageText(const QString& stage, const QString& host) {
    if (stage == u"dial") return QStringLiteral("Could not reach ") + (host.isEmpty() ? QStringLiteral("the gateway") : host);
    if (stage == u"webrtc") return QStringLiteral("Stream handshake failed");
    return QStringLiteral("Could not start a stream session");
}

// Disposed without anyone waiting; the object goes once its disposal is done.
QCoro::Task<> disposeSession(std::unique_ptr<WebRtcSession> session) { co_await session->dispose(); }

// The link is taken by value, so the coroutine's frame owns it and keeps it alive until its
// disposal has finished.
QCoro::Task<> disposeLink(std::unique_ptr<GatewayConnection> link, QString reason, bool handOver) {
    co_await link->dispose(std::move(reason), handOver);
}

}  // namespace

// Leaves the needs empty, so canConnect() is false: a retry that comes due is then only signalled
// and starts no attempt.
PhoneStream::PhoneStream(Clock& clock, QObject* parent) : PhoneStream(QString(), clock, {}, parent) {}

PhoneStream::PhoneStream(QString deviceId, Clock& clock, Needs needs, QObject* parent)
    : QObject(parent), clock_(clock), deviceId_(std::move(deviceId)), needs_(std::move(needs)),
      stats_(std::make_unique<StreamStats>(*this)) {}

// Defaulted here, where the included headers complete the types held by unique_ptr; deleting an
// incomplete type would not compile.
PhoneStream::~PhoneStream() = default;

void PhoneStream::log(const QString& area, const QString& text) {
    qInfo().noquote() << QStringLiteral("viewer[") + area + QStringLiteral("]: ") + withoutQueries(text);
}

void PhoneStream::dispose() {
    // Set before anything is stopped, so a handler that still runs sees it and starts nothing. The
    // link and the session are not released here; retire() does that.
    disposed_ = true;
    stopWaits();
    stats_->stop();
    for (ClockTimer* wait : {viewersFallback_, iceGrace_}) {
        if (wait) wait->stop();
    }
    if (ticketKeeper_) ticketKeeper_->forget();
    cancelAttemptSubscriptions();
    cancelLinkSubscriptions();
    // A wake still waiting ends here, so its attempt sees the holder gone.
    for (const auto& done : QList(waking_)) done->complete(false);
}

// Retires the link and session first, then passes the closing calls to `hold`, which takes over
// the tasks. A session still being requested has no id yet, so a second task closes it when it
// arrives; it is also given the id closed just before.
void PhoneStream::leave(const std::shared_ptr<StreamService>& service, const std::function<void(QCoro::Task<>)>& hold) {
    retire(QStringLiteral("viewer closed"), false);
    if (!service) return;
    const QString closed = sessionId_.value_or(QString());
    if (sessionId_) hold(service->closeSession(*sessionId_));
    if (const auto pending = takePendingSession()) hold(closeWhenArrives(service, *pending, closed));
}

QString PhoneStream::name(Phase phase) {
    switch (phase) {
    case Phase::wake: return QStringLiteral("wake");
    case Phase::session: return QStringLiteral("session");
    case Phase::dial: return QStringLiteral("dial");
    case Phase::negotiate: return QStringLiteral("negotiate");
    case Phase::media: return QStringLiteral("media");
    case Phase::live: return QStringLiteral("live");
    case Phase::held: return QStringLiteral("held");
    case Phase::retrying: return QStringLiteral("retrying");
    case Phase::reconnecting: return QStringLiteral("reconnecting");
    case Phase::failed: return QStringLiteral("failed");
    }
    return {};
}

bool PhoneStream::allowed(Phase from, Phase to) {
    if (from == to) return true;
    switch (to) {
    // A new attempt, or a hold, may come at any time: the user retries, the link ends for good.
    case Phase::wake:
    case Phase::session:
    case Phase::held: return true;
    // A held stream keeps its hold's words until the user retries.
    case Phase::failed: return from != Phase::held;
    // The handshake's steps go strictly in order: session to dial to negotiate to media. Session
    // straight to negotiate, for example, is refused.
    case Phase::dial: return from == Phase::session;
    case Phase::negotiate: return from == Phase::dial;
    case Phase::media: return from == Phase::negotiate;
    // The first picture can beat the handshake's end to the screen, and a late one mends a
    // failed wait or a drop still pending.
    case Phase::live:
        return from == Phase::dial || from == Phase::negotiate || from == Phase::media || from == Phase::reconnecting ||
               from == Phase::failed;
    case Phase::retrying:
        return from == Phase::session || from == Phase::dial || from == Phase::negotiate || from == Phase::media;
    // A late end of a retired link may still ask for a reconnect while the phone wakes.
    case Phase::reconnecting: return from != Phase::held;
    }
    return false;
}

// Edits a copy, so listeners never see half a change. A phase move that allowed() refuses stops a
// build with assertions on; otherwise only the phase is put back and the other edits stand. From
// live to dial with a new note, the phase stays live and the note still changes.
void PhoneStream::update(const std::function<void(State&)>& edit) {
    State next = state_;
    edit(next);
    if (!allowed(state_.phase, next.phase)) {
        Q_ASSERT_X(false, "PhoneStream::update", qPrintable(name(state_.phase) + QStringLiteral(" -> ") + name(next.phase)));
        qWarning().noquote() << QStringLiteral("stream[phase]: no edge from %1 to %2, kept").arg(name(state_.phase), name(next.phase));
        next.phase = state_.phase;
        ++strayMoves_;
    }
    // An edit that changes nothing emits nothing, so callers may repeat an update freely.
    if (next == state_) return;
    state_ = std::move(next);
    emit changed();
}

// ---- The connection policy

StreamReconnector& PhoneStream::reconnector() {
    // Made at first use and then kept, so its backoff carries on across the attempts of this
    // stream.
    if (!reconnector_) {
        reconnector_ = new StreamReconnector([this](const QString& reason) { reconnectComesDue(reason); }, ReconnectBackoff(),
                                             clock_, this);
    }
    return *reconnector_;
}

bool PhoneStream::canConnect() const { return needs_.service && needs_.service(); }

void PhoneStream::retryComesDue(const QString& reason, bool reconnecting, bool givenUp) {
    // Emitted before the checks below, so a listener that disposes the stream also prevents the
    // attempt.
    emit retryDue(reason, reconnecting);
    if (!disposed_ && canConnect())
        detach(attemptAgain(reason, false, reconnecting, givenUp), QStringLiteral("viewer[retry]"));
    else if (givenUp)
        update([](State& s) { s.loading = false; });
}

void PhoneStream::reconnectComesDue(const QString& reason) {
    emit reconnectDue(reason);
    // A held stream waits for the user, and an attempt already connecting makes another one
    // needless.
    if (disposed_ || !canConnect() || state_.held() || connecting_) return;
    // Away, the socket may be frozen rather than dead: the return decides.
    if (away()) {
        reconnectOnReturn_ = true;
        return;
    }
    detach(attemptAgain(reason, false, true, true), QStringLiteral("viewer[reconnect]"));
}

void PhoneStream::cancelReconnect() {
    if (reconnector_) reconnector_->cancel();
}

void PhoneStream::dropped(const QString& reason, const std::optional<GatewayEnd>& end) {
    // The held test comes before update() because held to reconnecting is no allowed move and
    // would count as a stray one.
    if (reconnector().dropped(reason, end) && !state_.held()) update([](State& s) { s.phase = Phase::reconnecting; });
}

bool PhoneStream::retryAfterFailure(const QString& reason) {
    // Applies only to an attempt made as a reconnect while the reconnector is active. False means
    // that no further try was arranged, so the caller has to report the failure itself.
    if (state_.held() || !state_.reconnecting || !reconnector().active()) return false;
    if (!reconnector().failed(reason)) return false;
    // state_.reconnecting is left set, so the next failure passes the test above and can be
    // retried as well.
    update([](State& s) {
        s.phase = Phase::retrying;
        s.loading = false;
        s.message.reset();
    });
    return true;
}

void PhoneStream::fail(const QString& message) {
    update([&message](State& s) {
        // Held to failed is refused by allowed(), so the phase is left alone here rather than
        // counted as a stray move.
        if (!s.held()) s.phase = Phase::failed;
        s.loading = false;
        s.reconnecting = false;
        s.message = message;
    });
}

// ---- Waits of an attempt

ClockTimer* PhoneStream::timer() {
    // Comes from the stream's own clock, so these waits follow whichever clock the constructor was
    // given, and has the stream as its parent.
    ClockTimer* made = clock_.createTimer(this);
    made->setSingleShot(true);
    return made;
}

void PhoneStream::awaitMedia() {
    if (!mediaWait_) {
        mediaWait_ = timer();
        connect(mediaWait_, &ClockTimer::timeout, this, &PhoneStream::onMediaOverdue);
    }
    mediaWait_->stop();
    // Busy is tested first, so it wins even after a retry. Going by the texts in onMediaOverdue(),
    // the waits are 135 s when busy, 20 s after the one retry and 8 s at first. Each call starts
    // the wait afresh.
    mediaWait_->start(state_.phoneBusy ? std::chrono::milliseconds(busyMediaWait)
                      : mediaRetried_  ? std::chrono::milliseconds(laterMediaWait)
                                       : std::chrono::milliseconds(firstMediaWait));
}

void PhoneStream::stopAwaitingMedia() {
    if (mediaWait_) mediaWait_->stop();
}

bool PhoneStream::awaitingMedia() const { return mediaWait_ && mediaWait_->isActive(); }

void PhoneStream::onMediaOverdue() {
    // Nothing is overdue once a picture shows.
    if (disposed_ || (needs_.pictureShown && needs_.pictureShown())) return;
    const bool busy = state_.phoneBusy;
    // The first silence of a phone that is not busy costs one retry; a second one fails. A busy
    // phone gets no retry from here: its first overdue wait already fails.
    if (mediaRetried_ || busy) {
        // A busy phone's wait (armed at 135 s) ends quietly: its message says why.
        if (!busy) qInfo().noquote() << QStringLiteral("viewer[media]: nothing delivered within 20s");
        fail(busy ? stillBusyText : noPictureText);
        emit mediaFailed();
        return;
    }
    // Set before the retry, so that the new attempt's awaitMedia() picks the later wait and its
    // silence ends in fail().
    mediaRetried_ = true;
    qInfo().noquote() << QStringLiteral("viewer[media]: silent for 8s, retrying once");
    retryComesDue(QStringLiteral("no picture within 8s"), true, true);
}

void PhoneStream::phoneBusy() {
    update([](State& s) {
        s.phoneBusy = true;
        s.note = busyNote;
    });
    // Only a wait already running is restarted with the busy time. One armed later finds phoneBusy
    // in the state and takes that time by itself.
    if (awaitingMedia()) {
        mediaWait_->stop();
        mediaWait_->start(busyMediaWait);
    }
}

void PhoneStream::waitForReady(const std::optional<QString>& note) {
    if (notReadyRetry_) notReadyRetry_->stop();
    update([&note](State& s) {
        s.phase = Phase::retrying;
        s.loading = false;
        s.reconnecting = false;
        s.message.reset();
        s.note = note;
    });
    // Created and connected once, then restarted: connecting on each call would start several
    // attempts from one timeout.
    if (!notReadyRetry_) {
        notReadyRetry_ = timer();
        connect(notReadyRetry_, &ClockTimer::timeout, this, [this] { retryComesDue(QStringLiteral("phone not ready"), false); });
    }
    notReadyRetry_->start(notReadyWait);
}

// Covers the waits that can start an attempt or fail one for lack of a picture. The ICE grace and
// the viewers fallback are not among them, which is why dispose() stops those itself.
void PhoneStream::stopWaits() {
    stopAwaitingMedia();
    if (notReadyRetry_) notReadyRetry_->stop();
    cancelReconnect();
}

// ---- The attempt's link

GatewayConnection& PhoneStream::openLink() {
    // Link subscriptions outlive retire() and end only here or in dispose(), so a retired link can
    // still report its end until the next one opens.
    cancelLinkSubscriptions();
    link_ = std::make_unique<GatewayConnection>(clock_);
    ++connectCount_;
    // Forgets the previous link's end, so that a failure of this attempt is not judged by it.
    linkEnd_.reset();
    addLinkSubscription(connect(link_.get(), &GatewayConnection::ended, this, &PhoneStream::linkEnded));
    addLinkSubscription(connect(link_.get(), &GatewayConnection::viewers, this, &PhoneStream::onViewers));
    addLinkSubscription(connect(link_.get(), &GatewayConnection::phoneBusy, this, [this] {
        emit busyTold();
        // A busy phone is given longer, unless its picture shows already.
        if (!disposed_ && !(needs_.pictureShown && needs_.pictureShown())) phoneBusy();
    }));
    // Passed on for this attempt only: a retired link's late messages reach no one.
    GatewayConnection* link = link_.get();
    const auto attempt = [this](QMetaObject::Connection subscription) { addAttemptSubscription(subscription); };
    attempt(connect(link, &GatewayConnection::multiTouchChanges, this, &PhoneStream::multiTouchChanged));
    attempt(connect(link, &GatewayConnection::callState, this, [this](PhoneCallState state) {
        // A call state that arrives before the session exists, or after it was retired, is
        // dropped.
        if (session_) detach(session_->setInCall(state == PhoneCallState::active), QStringLiteral("viewer[webrtc]"));
    }));
    attempt(connect(link, &GatewayConnection::ime, this, &PhoneStream::imeChanged));
    attempt(connect(link, &GatewayConnection::keyboardSync, this, [this](bool) { emit keyboardSynced(); }));
    attempt(connect(link, &GatewayConnection::unsupportedType, this, &PhoneStream::unsupportedType));
    attempt(connect(link, &GatewayConnection::clipboard, this, &PhoneStream::clipboardRead));
    attempt(connect(link, &GatewayConnection::clipboardFailed, this, &PhoneStream::clipboardFailed));
    attempt(connect(link, &GatewayConnection::cameraRequests, this, &PhoneStream::cameraRequested));
    attempt(connect(link, &GatewayConnection::micRequests, this, &PhoneStream::micRequested));
    return *link_;
}

WebRtcSession& PhoneStream::openSession(WebRtcEnvironment& environment, bool lowLatencyAudio) {
    // Needs link_ to be set, so openLink() must have run for this attempt; the session is built on
    // a reference to that link.
    session_ = std::make_unique<WebRtcSession>(environment, *link_, lowLatencyAudio, clock_);
    // Both flags describe one session's pictures, so a new session starts without the last one's.
    pngSeen_ = false;
    videoSeen_ = false;
    // Ahead of passing the pictures on: whoever hears of one finds the attempt live.
    addSessionSubscription(connect(session_.get(), &WebRtcSession::frames, this, &PhoneStream::pngFrame));
    addSessionSubscription(connect(session_.get(), &WebRtcSession::videoTrackReady, this, &PhoneStream::watchFirstFrame));
    addSessionSubscription(connect(session_.get(), &WebRtcSession::connectionState, this, &PhoneStream::peerStateChanged));
    addSessionSubscription(connect(session_.get(), &WebRtcSession::connectionState, this, [this](const QString& state) {
        if (!disposed_ && state == u"connected") stats_->peerConnected();
    }));
    // Qt calls slots in the order they were connected. The stream's own handlers therefore come
    // before the signals passed on below, and outside listeners find its state already updated.
    addSessionSubscription(connect(session_.get(), &WebRtcSession::iceConnectionState, this, &PhoneStream::iceStateChanged));
    addSessionSubscription(connect(session_.get(), &WebRtcSession::connectionState, this, &PhoneStream::peerConnectionState));
    addSessionSubscription(connect(session_.get(), &WebRtcSession::frames, this, &PhoneStream::frames));
    addSessionSubscription(connect(session_.get(), &WebRtcSession::audioTrackReady, this, &PhoneStream::audioTrackReady));
    addSessionSubscription(connect(session_.get(), &WebRtcSession::videoTrackReady, this, &PhoneStream::videoTrackReady));
    return *session_;
}

StreamTicketKeeper& PhoneStream::tickets(const std::shared_ptr<StreamService>& service) {
    // The keeper is built with the service of the first call; later calls get the same keeper,
    // whatever service they pass.
    if (!ticketKeeper_) ticketKeeper_ = new StreamTicketKeeper(service, clock_, this);
    return *ticketKeeper_;
}

void PhoneStream::spendTicket() {
    if (ticketKeeper_) ticketKeeper_->spend();
}

void PhoneStream::addAttemptSubscription(QMetaObject::Connection subscription) { attemptSubscriptions_.append(subscription); }

void PhoneStream::addSessionSubscription(QMetaObject::Connection subscription) { sessionSubscriptions_.append(subscription); }

void PhoneStream::addLinkSubscription(QMetaObject::Connection subscription) { linkSubscriptions_.append(subscription); }

// Clears the session's subscriptions too, since a session never outlasts its attempt; the link's
// own list is left alone.
void PhoneStream::cancelAttemptSubscriptions() {
    for (const auto& subscription : std::as_const(attemptSubscriptions_)) disconnect(subscription);
    attemptSubscriptions_.clear();
    for (const auto& subscription : std::as_const(sessionSubscriptions_)) disconnect(subscription);
    sessionSubscriptions_.clear();
}

void PhoneStream::cancelLinkSubscriptions() {
    for (const auto& subscription : std::as_const(linkSubscriptions_)) disconnect(subscription);
    linkSubscriptions_.clear();
}

// Silences the attempt first, then takes down the session before the link it was built on. Both
// disposals run detached, so this returns at once. With neither a session nor a link it does no
// more than stop the grace timer and clear subscriptions, so it can be called twice.
void PhoneStream::retire(const QString& reason, bool handOver) {
    if (iceGrace_) iceGrace_->stop();
    cancelAttemptSubscriptions();
    retireSession();
    if (std::unique_ptr<GatewayConnection> link = std::move(link_))
        detach(disposeLink(std::move(link), reason, handOver), QStringLiteral("viewer[gateway]"));
}

void PhoneStream::retireSession() {
    // Moving the pointer out leaves session_ empty before disposal starts, so code that tests
    // session_ meanwhile finds none.
    if (std::unique_ptr<WebRtcSession> session = std::move(session_)) {
        for (const auto& subscription : std::as_const(sessionSubscriptions_)) disconnect(subscription);
        sessionSubscriptions_.clear();
        detach(disposeSession(std::move(session)), QStringLiteral("viewer[webrtc]"));
    }
}

// Works in two passes: the first may swap a vague error for the reason the link ended, the second
// maps the result to a verdict. `error` must hold an exception, since rethrowing a null pointer is
// undefined.
PhoneStream::Verdict PhoneStream::judge(std::exception_ptr error, const std::optional<GatewayEnd>& linkEnd,
                                        const QString& stage, const QString& gatewayHost) {
    try {
        std::rethrow_exception(error);
    } catch (const GatewayStateError&) {
        // A state error only says that the link could not be used, so the link's end decides. With
        // code 4401 and an end that is not final, it becomes GatewayTicketExpired and the verdict
        // is ticketExpired; with 1008 it becomes a hold. Without a matching end the error stays as
        // it was and ends up as broken.
        if (linkEnd && (linkEnd->isFinal() || linkEnd->code == 1008)) error = std::make_exception_ptr(GatewayEnded(*linkEnd));
        else if (linkEnd && linkEnd->code == 4401) error = std::make_exception_ptr(GatewayTicketExpired());
    } catch (...) {
    }
    using Kind = Verdict::Kind;
    try {
        std::rethrow_exception(error);
    } catch (const GatewayEnded& ended) {
        return {Kind::hold, ended.end().message(), {}, ended.end().toString()};
    } catch (const GatewayTicketExpired&) {
        return {Kind::ticketExpired, ticketExpiredText, {}, {}};
    } catch (const ApiException& e) {
        const QString message = userMessage(error);
        const QString logText = QString::number(e.status()) + u' ' + e.code() + u' ' + e.message();
        // Order matters: the two named device conditions are tested before the broad network and
        // server test, so an error that matches both keeps its own verdict. The third text, a
        // reason, is filled for notReady, inUse, transient and broken, and left empty for hold,
        // ticketExpired and refused.
        if (e.isDeviceNotReady()) return {Kind::notReady, message, QStringLiteral("phone not ready"), logText};
        if (e.isDeviceInUse()) return {Kind::inUse, message, QStringLiteral("device in use, likely our own session"), logText};
        if (e.isNetwork() || e.isServerError()) return {Kind::transient, message, stage + QStringLiteral(": ") + e.code(), logText};
        return {Kind::refused, message, {}, logText};
    } catch (...) {
        // The user gets the stage's text with the shortened cause; the log gets the whole
        // description and the gateway's host.
        const std::exception_ptr any = std::current_exception();
        return {Kind::broken, stageText(stage, gatewayHost) + QStringLiteral(" (") + cause(any) + u')',
                stage + QStringLiteral(" failed"),
                withoutQueries(describeException(any)) + QStringLiteral(" (gateway ") + gatewayHost + u')'};
    }
}

// ---- Texts

QString PhoneStream::cause(const QString& text) {
    QString line = text.section(QRegularExpression(QStringLiteral("[\r\n]")), 0, 0).trimmed();
    // Stripped before counting, so the limit applies to the text as it will be shown.
    line = withoutQueries(line);
    // Counted and cut in characters: a pair of surrogates is one and is never split.
    int count = 0;
    qsizetype cutAt = -1;
    for (qsizetype at = 0; at < line.size(); ++count) {
        // Remembers where the last permitted character starts, to leave room for the ellipsis.
        // With a limit of 5, "abcdefg" counts 7 and is cut at 4, giving "abcd…", while "abcde"
        // counts 5 and is returned whole.
        if (count == causeLimit - 1) cutAt = at;
        const bool pair = line.at(at).isHighSurrogate() && at + 1 < line.size() && line.at(at + 1).isLowSurrogate();
        at += pair ? 2 : 1;
    }
    if (count <= causeLimit) return line;
    return line.left(cutAt) + QStringLiteral("…");
}

QString PhoneStream::cause(std::exception_ptr error) { return cause(describeException(error)); }

// Two passes: the first drops the query of anything with a scheme and "://", keeping what stands
// before the "?" and any fragment after it. The second masks values that stand outside such an
// address, so "ticket=abc&x=1" becomes "ticket=***&x=1".
QString PhoneStream::withoutQueries(QString text) {
    // Static, so each pattern is compiled once and not for every line logged.
    static const QRegularExpression query(QStringLiteral(R"(([A-Za-z][A-Za-z0-9+.\-]*://[^\s?#"'<>()]*)\?[^\s#"'<>()]*)"));
    static const QRegularExpression ticket(QStringLiteral(R"(\b(ticket|token)=[^\s&#"'<>]+)"));
    text.replace(query, QStringLiteral("\\1"));
    text.replace(ticket, QStringLiteral("\\1=***"));
    return text;
}
