/*
 * Runs a JSON message link over a websocket through its whole life. Early messages wait in a queue
 * until dial() opens the socket and flushes them; incoming frames then pass from onFrame() through
 * handle() to one handler per type, which emits signals, stores state or writes a log line. Of the
 * two timers, heartbeat_ sends pings, while watchdog_ is restarted by frames heard and ends the
 * link when it runs out. A lost socket goes through endLink(), which fails a waiting answer and
 * emits `ended`; dispose() and a new dial() detach the socket first and so bypass it.
 */
#include "stream/gateway_connection.h"

#include "api/api_config.h"
#include "records/api_record.h"
#include "stream/app_socket.h"
#include "util/clock.h"
#include "util/detach.h"
#include "util/saturating.h"
#include "util/shared_completion.h"

#include <QJsonDocument>
#include <QPointer>
#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace {

// Closes a socket the connection let go of: a handed-over or dead link's after `delay`, with
// 4000. Owned here alone, so it outlives the connection.
QCoro::Task<> closeAfter(Clock& clock, std::chrono::milliseconds delay, std::unique_ptr<AppSocket> socket,
                         std::optional<int> code, QString reason) {
    // The socket and the reason are taken by value, so they live in the coroutine's frame across
    // both awaits.
    if (delay.count() > 0) co_await clock.sleep(delay);
    try {
        co_await socket->close(code, reason);
    } catch (...) {
        // A socket that cannot be closed is gone already.
    }
}

}  // namespace

GatewayConnection::GatewayConnection(QObject* parent) : GatewayConnection(Clock::current(), parent) {}

// The connector reads dialStop_ when it is called, not when it is built, so it may be set up
// before that member has its value.
GatewayConnection::GatewayConnection(Clock& clock, QObject* parent)
    : QObject(parent),
      connector([this](QString url) { return AppSocket::connect(std::move(url), dialStop_); }),
      clock_(clock),
      dialStop_(new SocketDialStop(this)) {
    heartbeat_ = clock_.createTimer(this);
    QObject::connect(heartbeat_, &ClockTimer::timeout, this, &GatewayConnection::beat);
    watchdog_ = clock_.createTimer(this);
    watchdog_->setSingleShot(true);
    QObject::connect(watchdog_, &ClockTimer::timeout, this, [this] {
        // The handler is copied before the call: it ends up in stopHeartbeat(), which clears
        // onSilence_ and would otherwise destroy the closure while it runs.
        if (auto silence = onSilence_) silence();
    });
    // answer_ is used without a null check elsewhere, so it needs a value from the start.
    freshAnswer();
}

GatewayConnection::~GatewayConnection() {
    // The socket's teardown must not run the end handler of a connection being destroyed.
    if (socket_) socket_->disconnect(this);
    // Child objects are deleted by the QObject destructor, after this body, so dialStop_ is still
    // valid here.
    dialStop_->stop();
}

// Swaps only the pointer. Callers already waiting hold a future of the earlier completion, so that
// one must be finished before it is replaced, or they would wait on something nobody completes.
void GatewayConnection::freshAnswer() { answer_ = std::make_shared<SharedCompletion<QString>>(); }

// ---- sending ----

void GatewayConnection::send(const QString& type, const QJsonObject& payload) {
    if (disposed_) return;
    // The socket is tested before the queue, so the messages dial() flushes go out here instead of
    // being queued again.
    if (socket_) {
        const QJsonObject frame{{"type"_L1, type}, {"payload"_L1, payload}};
        socket_->add(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
        return;
    }
    if (type == "ping"_L1) return;   // a ping answers for the moment it is sent, so it is never queued
    if (queue_) queue_->append({type, payload});
    // Sent after the link ended: lost; callers learn of the end through `ended`.
}

QCoro::Task<QString> GatewayConnection::negotiate(QString offerSdp) {
    // An offer that can be neither sent nor queued would wait for an answer that never comes.
    if (disposed_) throw GatewayStateError("gateway disposed");
    if (!socket_ && !queue_) throw GatewayStateError("gateway connection closed");
    // A finished answer belongs to an earlier offer, so this call needs a new completion; an
    // unfinished one is shared with the callers already waiting.
    if (answer_->isFinished()) freshAnswer();
    // Taken before the await, so the wait rests on this local future and not on answer_, which may
    // be replaced meanwhile.
    const QFuture<QString> answer = answer_->future();
    send(u"offer"_s, {{"sdp"_L1, offerSdp}});
    co_return co_await answer;
}

void GatewayConnection::sendIce(const QJsonObject& candidate) { send(u"ice"_s, candidate); }
void GatewayConnection::requestClipboard() { send(u"clipboard_get"_s); }
void GatewayConnection::setPlayoutDelay() { send(u"playout_delay"_s, {{"min_ms"_L1, 0}, {"max_ms"_L1, 0}}); }

void GatewayConnection::setKeyboardInset(double fraction) {
    // Rounds to four decimals by way of text: 0.123456 is sent as 0.1235.
    send(u"keyboard_inset"_s, {{"fraction"_L1, QString::number(fraction, 'f', 4).toDouble()}});
}

void GatewayConnection::setKeyboardSync() { send(u"keyboard_sync"_s, {{"enabled"_L1, true}}); }
void GatewayConnection::sendClientStats(const QJsonObject& stats) { send(u"client_stats"_s, stats); }

void GatewayConnection::sendMicState(const QString& state, const std::optional<QString>& reason) {
    QJsonObject payload{{"state"_L1, state}};
    if (reason) payload.insert("reason"_L1, *reason);
    send(u"mic_state"_s, payload);
}

void GatewayConnection::sendCameraState(const QString& state, const std::optional<QString>& reason) {
    QJsonObject payload{{"state"_L1, state}};
    if (reason) payload.insert("reason"_L1, *reason);
    send(u"camera_state"_s, payload);
}

void GatewayConnection::dismissIme() { send(u"ime_dismiss"_s); }

// ---- connecting ----

QCoro::Task<> GatewayConnection::dial(ApiStreamSession session) {
    // Disposal is final: a disposed link never dials again (a second socket carrying the
    // ticket could displace the live one at the gateway).
    if (disposed_) throw GatewayStateError("gateway disposed");
    // This object may be deleted during either await below. The guard is then null, so it has to
    // be tested before a member is read.
    QPointer<GatewayConnection> guard(this);
    Clock& clock = clock_;   // usable after an await that outlived this object
    const quint64 dial = ++dials_;
    session_ = session;
    stopHeartbeat();
    if (socket_) {
        std::unique_ptr<AppSocket> previous = std::move(socket_);
        // Disconnected before the close is awaited, so that closing the old socket is not taken
        // for the end of the link.
        previous->disconnect(this);
        co_await previous->close();
        if (!guard || disposed_) throw GatewayStateError("gateway disposed");
    }
    // Without a queue an earlier dial has opened its socket, so a waiting answer was asked for
    // over a link that is now gone. While the queue exists the offer is still to be sent, and its
    // waiters are kept.
    if (!queue_ && !answer_->isFinished()) {
        answer_->fail(std::make_exception_ptr(GatewayStateError("gateway connection replaced")));
        freshAnswer();
    }
    // endLink() copies these two into its GatewayEnd, so an error of the previous link must not
    // carry over to this one.
    lastErrorCode_.reset();
    lastErrorMessage_.reset();

    // The ticket is joined as it is: the service hands it out ready for a URL.
    const QString url = session.gatewayUrl(ApiConfig::baseUrl()) + u"/v1/connect?ticket="_s + session.ticket();
    std::unique_ptr<AppSocket> socket;
    try {
        socket = co_await connector(url);
    } catch (const AppSocketError&) {
        // Abandoned by the dispose, not refused by the gateway.
        if (!guard || disposed_) throw GatewayStateError("gateway disposed");
        throw;
    }
    // The guard comes first because the other two tests read members. A first dial holds 1; if a
    // second one started during the connect, dials_ is 2, and the first gives its socket up
    // instead of replacing the newer one.
    if (!guard || disposed_ || dial != dials_) {
        detach(closeAfter(clock, {}, std::move(socket), std::nullopt, {}), u"gateway"_s);
        throw GatewayStateError(guard && !disposed_ ? "gateway connection replaced" : "gateway disposed");
    }

    // The raw pointer serves as the identity of this link: callbacks compare it with socket_ to
    // tell whether they still concern the current socket.
    AppSocket* opened = socket.get();
    socket_ = std::move(socket);
    listenTo(opened);
    onSilence_ = [this, opened] {
        if (socket_.get() != opened) return;
        qInfo().noquote() << u"gateway: nothing heard for 5s, treating the socket as dead"_s;
        // A subscriber of `ended` may drop this connection, so the delayed close needs nothing of it.
        Clock& clock = clock_;
        if (auto dead = endLink(opened, std::nullopt, true))
            detach(closeAfter(clock, closeDelay, std::move(dead), 4000, u"keepalive timeout"_s), u"gateway"_s);
    };

    // The queue is gone for good from here on, which is how send() and negotiate() tell a link
    // that has ended from one not yet dialled. value_or() covers a later dial, when there is no
    // queue left to take.
    const QList<Queued> queued = std::exchange(queue_, std::nullopt).value_or(QList<Queued>{});
    // Three passes put the offer first, then the candidates, then the rest, and keep the order
    // within each group: ice, mic_state, offer goes out as offer, ice, mic_state.
    for (const Queued& message : queued)
        if (message.type == "offer"_L1) send(message.type, message.payload);
    for (const Queued& message : queued)
        if (message.type == "ice"_L1) send(message.type, message.payload);
    for (const Queued& message : queued)
        if (message.type != "offer"_L1 && message.type != "ice"_L1) send(message.type, message.payload);

    // Starts the gap measured by beat() at the opening of this socket; a time left from an earlier
    // link would look like a stall.
    lastBeatMs_ = clock_.nowMs();
    arm(silenceLimit);
    heartbeat_->start(heartbeatPeriod);
}

// Each callback carries the socket it was made for, so that onFrame() and endLink() can ignore
// events of one that is no longer current.
void GatewayConnection::listenTo(AppSocket* socket) {
    QObject::connect(socket, &AppSocket::textReceived, this, [this, socket](const QString& text) { onFrame(socket, &text); });
    QObject::connect(socket, &AppSocket::binaryReceived, this, [this, socket] { onFrame(socket, nullptr); });
    QObject::connect(socket, &AppSocket::failed, this, [this, socket](int error, const QString& message) {
        socket->disconnect(this);   // the first error ends the subscription
        // Handed to deleteLater() and not destroyed on the spot, as the socket is still in the
        // middle of emitting the signal that led here.
        if (auto gone = endLink(socket, std::make_pair(error, message), false)) gone.release()->deleteLater();
    });
    QObject::connect(socket, &AppSocket::done, this, [this, socket] {
        if (auto gone = endLink(socket, std::nullopt, false)) gone.release()->deleteLater();
    });
    // Comes last, so that whatever it sets off finds the four handlers connected.
    socket->listen();
}

// ---- receiving ----

void GatewayConnection::onFrame(AppSocket* from, const QString* text) {
    // Tested before the watchdog is restarted, so a frame from an old socket cannot keep the
    // current link alive.
    if (disposed_ || from != socket_.get()) return;
    arm(silenceLimit);   // any frame is a sign of life, binary ones included
    if (!text) return;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8(), &error);
    // Text that is not a JSON object is dropped, though it has already counted as a sign of life.
    if (error.error != QJsonParseError::NoError || !document.isObject()) return;
    handle(document.object());
}

namespace {

// A value as a log line shows it; "null" for none.
QString shown(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::String: return value.toString();
    case QJsonValue::Bool: return value.toBool() ? u"true"_s : u"false"_s;
    case QJsonValue::Double: {
        // The smallest qint64 marks a number that is not whole: 60 is shown through the integer
        // form, while 0.25 gets the marker and is shown as a double.
        const qint64 whole = value.toInteger(std::numeric_limits<qint64>::min());
        return whole != std::numeric_limits<qint64>::min() ? QString::number(whole) : QString::number(value.toDouble());
    }
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    // Takes in null and undefined, so a missing field can be logged without a check by the caller.
    default: return u"null"_s;
    }
}

QString shown(const std::optional<qint64>& number) { return number ? QString::number(*number) : u"null"_s; }

void logLine(const QString& text) { qInfo().noquote() << u"gateway: "_s + text; }

}  // namespace

void GatewayConnection::handle(const QJsonObject& message) {
    if (disposed_) return;
    const QJsonValue rawPayload = message.value("payload"_L1);
    QJsonObject payload;
    // A payload that counts as absent is handled as an empty object; one of another kind drops the
    // message.
    if (rawPayload.isObject()) payload = rawPayload.toObject();
    else if (!wire::isAbsent(rawPayload)) return;
    const QJsonValue type = message.value("type"_L1);
    if (!type.isString()) return;
    // An unlisted type gives a default-constructed handler, which is a null member pointer.
    const Handler handler = handlers().value(type.toString());
    if (!handler) return;   // a type this client does not know
    try {
        (this->*handler)(payload, message);
    } catch (const DecodingFault&) {
        // A field of an unexpected kind: the message is dropped, the link goes on.
    }
}

const QHash<QString, GatewayConnection::Handler>& GatewayConnection::handlers() {
    // Built on the first call and shared by all connections; the entries are member pointers and
    // refer to no particular object.
    static const QHash<QString, Handler> table{
        {u"answer"_s, &GatewayConnection::onAnswer},
        {u"ice"_s, &GatewayConnection::onIce},
        {u"pong"_s, &GatewayConnection::onPong},
        {u"capabilities"_s, &GatewayConnection::onCapabilities},
        {u"camera_open"_s, &GatewayConnection::onCameraOpen},
        {u"camera_close"_s, &GatewayConnection::onCameraClose},
        {u"mic_open"_s, &GatewayConnection::onMicOpen},
        {u"mic_close"_s, &GatewayConnection::onMicClose},
        {u"call_state"_s, &GatewayConnection::onCallState},
        {u"clipboard"_s, &GatewayConnection::onClipboard},
        {u"ime"_s, &GatewayConnection::onIme},
        {u"keyboard_sync_ok"_s, &GatewayConnection::onKeyboardSyncOk},
        {u"stream_quality"_s, &GatewayConnection::onStreamQuality},
        {u"playout_delay"_s, &GatewayConnection::onPlayoutDelay},
        {u"display_size"_s, &GatewayConnection::onDisplaySize},
        {u"viewers"_s, &GatewayConnection::onViewers},
        {u"display_shape_failed"_s, &GatewayConnection::onDisplayShapeFailed},
        {u"keyboard_inset_ok"_s, &GatewayConnection::onKeyboardInsetOk},
        {u"keyboard_inset_failed"_s, &GatewayConnection::onKeyboardInsetFailed},
        {u"unknown_type"_s, &GatewayConnection::onUnknownType},
        {u"error"_s, &GatewayConnection::onError},
    };
    return table;
}

void GatewayConnection::onAnswer(const QJsonObject& payload, const QJsonObject&) {
    const QString sdp = wire::text(payload, "sdp"_L1);
    multiTouch_ = multiTouchFrom(payload);
    canSetRotation_ = setRotationFrom(payload);
    // A further answer still updates the two flags above, but a completion that is already
    // finished keeps its first result.
    if (!answer_->isFinished()) answer_->complete(sdp);
}

void GatewayConnection::onIce(const QJsonObject& payload, const QJsonObject&) { emit iceCandidate(payload); }

void GatewayConnection::onPong(const QJsonObject& payload, const QJsonObject& message) {
    std::optional<qint64> sent = wire::optionalInteger(payload, "t"_L1);
    // The time may stand in the payload or beside it at the top level; the payload's value wins.
    if (!sent) sent = wire::optionalInteger(message, "t"_L1);
    if (!sent || *sent < 1) return;
    // Both times are in microseconds, as beat() multiplies its milliseconds by 1000. A ping sent
    // at 5000 ms and answered at 5040 ms gives 5040000 - 5000000 = 40000, a round trip of 40 ms.
    const std::chrono::microseconds roundTrip(clock_.nowMs() * 1000 - *sent);
    emit quality(roundTrip, StreamQuality::fromRtt(roundTrip));
}

// Both flags are stored before the signal, so a subscriber can also read canSetRotation(), which
// has no signal of its own. A payload without a list turns both off.
void GatewayConnection::onCapabilities(const QJsonObject& payload, const QJsonObject&) {
    multiTouch_ = multiTouchFrom(payload);
    canSetRotation_ = setRotationFrom(payload);
    emit multiTouchChanges(multiTouch_);
}

void GatewayConnection::onCameraOpen(const QJsonObject& payload, const QJsonObject&) { emit cameraRequests(CameraRequest::open(payload)); }
void GatewayConnection::onCameraClose(const QJsonObject&, const QJsonObject&) { emit cameraRequests(CameraRequest::close()); }
void GatewayConnection::onMicOpen(const QJsonObject&, const QJsonObject&) { emit micRequests(true); }
void GatewayConnection::onMicClose(const QJsonObject&, const QJsonObject&) { emit micRequests(false); }

void GatewayConnection::onCallState(const QJsonObject& payload, const QJsonObject&) {
    emit callState(PhoneCallState::parse(wire::optionalText(payload, "state"_L1)));
}

void GatewayConnection::onClipboard(const QJsonObject& payload, const QJsonObject&) { emit clipboard(wire::text(payload, "text"_L1)); }
void GatewayConnection::onIme(const QJsonObject& payload, const QJsonObject&) { emit ime(ImeState::fromJson(payload)); }

void GatewayConnection::onKeyboardSyncOk(const QJsonObject& payload, const QJsonObject&) {
    emit keyboardSync(wire::flag(payload, "enabled"_L1, true));
}

void GatewayConnection::onStreamQuality(const QJsonObject& payload, const QJsonObject&) {
    const auto choice = StreamQualityChoice::parse(wire::optionalText(payload, "level"_L1));
    const QString reason = wire::text(payload, "reason"_L1);
    // An unreadable or automatic level changes nothing. gatewayPicksQuality_ is thus set by a
    // definite level, and it then stays set for the life of this object.
    if (!choice || *choice == StreamQualityChoice::automatic) return;
    gatewayPicksQuality_ = true;
    emit streamQuality(*choice, reason);
}

// Logged and nothing more. shown() takes a value of whatever kind, so an odd field here does not
// drop the message.
void GatewayConnection::onPlayoutDelay(const QJsonObject& payload, const QJsonObject&) {
    logLine(u"picture smoothing %1-%2 ms (%3)"_s.arg(shown(payload.value("min_ms"_L1)), shown(payload.value("max_ms"_L1)),
                                                     shown(payload.value("source"_L1))));
}

void GatewayConnection::onDisplaySize(const QJsonObject& payload, const QJsonObject&) {
    const auto width = wire::optionalInteger(payload, "width"_L1);
    const auto height = wire::optionalInteger(payload, "height"_L1);
    logLine(u"phone screen now %1x%2"_s.arg(shown(width), shown(height)));
}

void GatewayConnection::onViewers(const QJsonObject& payload, const QJsonObject&) {
    const auto count = wire::optionalInteger(payload, "count"_L1);
    // A missing count or one below 1 is ignored, and the last known count stays.
    if (!count || *count < 1) return;
    viewerCount_ = saturating::toInt(*count);
    emit viewers(*viewerCount_);
}

void GatewayConnection::onDisplayShapeFailed(const QJsonObject& payload, const QJsonObject&) {
    logLine(u"phone screen not reshaped (%1: %2)"_s.arg(shown(payload.value("code"_L1)), shown(payload.value("message"_L1))));
}

void GatewayConnection::onKeyboardInsetOk(const QJsonObject& payload, const QJsonObject&) {
    logLine(u"keyboard band at "_s + shown(payload.value("fraction"_L1)));
}

void GatewayConnection::onKeyboardInsetFailed(const QJsonObject& payload, const QJsonObject&) {
    logLine(u"keyboard band refused (%1: %2)"_s.arg(shown(payload.value("code"_L1)), shown(payload.value("message"_L1))));
}

void GatewayConnection::onUnknownType(const QJsonObject& payload, const QJsonObject& message) {
    // The refused type may be named in the payload's `type` or in the message's own `for`; with
    // neither, the signal carries an empty string.
    auto unknown = wire::optionalText(payload, "type"_L1);
    if (!unknown) unknown = wire::optionalText(message, "for"_L1);
    emit unsupportedType(unknown.value_or(QString()));
}

void GatewayConnection::onError(const QJsonObject& payload, const QJsonObject&) {
    const auto code = wire::optionalText(payload, "code"_L1);
    const auto message = wire::optionalText(payload, "message"_L1);
    // This error and the next return before lastErrorCode_ is stored, so they do not show up later
    // as the cause of the link's end.
    if (code == u"clipboard_failed"_s) {
        emit clipboardFailed(message.value_or(QString()));
        return;
    }
    if (code == u"phone_busy"_s) {
        emit phoneBusy(message.value_or(QString()));
        return;
    }
    // Read before the two assignments below, so that a field of the wrong kind throws while
    // nothing has changed yet.
    const auto unknownType = code == u"unknown_type"_s ? wire::optionalText(payload, "type"_L1) : std::nullopt;
    lastErrorCode_ = code;
    lastErrorMessage_ = message;
    if (code == u"unknown_type"_s) {
        emit unsupportedType(unknownType.value_or(QString()));
    } else if (code == u"session_replaced"_s || code == u"device_in_use"_s) {
        // Reported as soon as the message arrives, without waiting for the socket to close;
        // socket_ and the timers are left as they are.
        GatewayEnd end;
        end.errorCode = code;
        end.errorMessage = message;
        emit ended(end);
    }
}

// ---- heartbeat ----

void GatewayConnection::beat() {
    const qint64 now = clock_.nowMs();
    // Ticks are due 1000 ms apart. A gap of 3000 ms still passes as normal, while 3001 ms restarts
    // the watchdog.
    const std::optional<qint64> previous = std::exchange(lastBeatMs_, now);
    // A late tick means this process was held up (the computer slept): the gateway gets a
    // fresh 5 s rather than being blamed for our stall.
    if (previous && now - *previous > std::chrono::milliseconds(stallThreshold).count()) arm(silenceLimit);
    send(u"ping"_s, {{"t"_L1, now * 1000}});
}

void GatewayConnection::checkAlive() {
    if (!socket_ || disposed_) return;
    // Counts as a beat, so that the next tick does not take the time in the background for a stall
    // and stretch the 3 s limit below back to 5 s. The first frame heard restores the usual limit
    // through onFrame().
    lastBeatMs_ = clock_.nowMs();
    arm(resumeSilenceLimit);
    send(u"ping"_s, {{"t"_L1, clock_.nowMs() * 1000}});
}

// Relies on start() replacing the time still left, so that each new sign of life pushes the
// deadline back.
void GatewayConnection::arm(std::chrono::milliseconds duration) { watchdog_->start(duration); }

void GatewayConnection::stopHeartbeat() {
    heartbeat_->stop();
    watchdog_->stop();
    // A timeout that still arrives after this finds no handler and does nothing.
    onSilence_ = {};
}

// ---- the end ----

std::unique_ptr<AppSocket> GatewayConnection::endLink(AppSocket* from, std::optional<std::pair<int, QString>> error,
                                                      bool silent) {
    // Only the current socket can end the link. Once socket_ has been moved out, a second call for
    // the same socket gets null and reports nothing.
    if (!from || from != socket_.get()) return nullptr;
    stopHeartbeat();
    // Emptied before anyone is told, so that isOpen() is already false when `ended` reaches its
    // subscribers.
    std::unique_ptr<AppSocket> socket = std::move(socket_);
    socket->disconnect(this);

    GatewayEnd end;
    end.code = socket->closeCode();
    end.reason = socket->closeReason().value_or(QString());
    end.silent = silent;
    end.errorCode = lastErrorCode_;
    end.errorMessage = lastErrorMessage_;

    if (!answer_->isFinished()) {
        // The first match decides what negotiate() throws: a final end or code 1008 goes before
        // 4401, and the socket's own error counts when neither applies.
        std::exception_ptr failure;
        if (end.isFinal() || end.code == 1008) failure = std::make_exception_ptr(GatewayEnded(end));
        else if (end.code == 4401) failure = std::make_exception_ptr(GatewayTicketExpired());
        else if (error) failure = std::make_exception_ptr(AppSocketError(error->first, error->second));
        else failure = std::make_exception_ptr(GatewayStateError("gateway connection closed"));
        answer_->fail(failure);
    }
    // The last use of a member: a subscriber may delete this object, and after the signal only the
    // local socket is touched.
    if (!disposed_) emit ended(end);
    return socket;
}

void GatewayConnection::closeLater(std::unique_ptr<AppSocket> socket, const QString& reason) {
    // The coroutine owns the socket and the shortened reason, so it can finish after this object
    // is gone. The clock is passed by reference and has to outlive the delay.
    detach(closeAfter(clock_, closeDelay, std::move(socket), 4000, cutReason(reason)), u"gateway"_s);
}

QCoro::Task<> GatewayConnection::dispose(QString reason, bool handOver) {
    // Set before all else, so that a dial resumed by the steps below, a late frame or a further
    // send() finds the link finished.
    disposed_ = true;
    stopHeartbeat();
    // A gateway that never answers the upgrade would otherwise keep the dial, and its socket,
    // going up to the dial's own time limit, or for ever once the event loop has stopped.
    dialStop_->stop();
    // With socket_ empty, endLink() no longer matches this socket, so a deliberate close is not
    // reported through `ended`.
    std::unique_ptr<AppSocket> socket = std::move(socket_);
    // Late waiters of the answer still learn why, even when this object is gone by then.
    const std::shared_ptr<SharedCompletion<QString>> answer = answer_;
    if (socket) {
        socket->disconnect(this);
        if (handOver) {
            closeLater(std::move(socket), reason);
        } else {
            // This object may be deleted during the await, so the code after it uses locals alone.
            co_await socket->close(1000, cutReason(reason));
        }
    }
    // Tested after the close, as a second dispose() may have finished the answer during the wait.
    if (!answer->isFinished()) answer->fail(std::make_exception_ptr(GatewayStateError("gateway disposed")));
}

QString GatewayConnection::cutReason(const QString& reason) {
    QString cut = reason.left(closeReasonLimit);
    // left() counts UTF-16 units and can cut a surrogate pair in two. A first half left at the end
    // is dropped, which makes 119 units out of 120.
    if (!cut.isEmpty() && cut.back().isHighSurrogate()) cut.chop(1);
    // A websocket control frame holds 125 bytes, and the close code takes 2 of them. A reason of
    // 120 euro signs, at 3 bytes each, is 360 bytes long and is shortened to 41 signs, or 123
    // bytes.
    while (cut.toUtf8().size() > 123) {
        const qsizetype last = cut.size() - 1;
        // A surrogate pair is removed as a whole; taking one unit would leave half a character
        // behind.
        cut.chop(last > 0 && cut.at(last).isLowSurrogate() && cut.at(last - 1).isHighSurrogate() ? 2 : 1);
    }
    return cut;
}

// ---- static helpers ----

StreamMedia GatewayConnection::mediaForAnswer(const QString& sdp) {
    // The port has to be 0 by itself: "m=video 0 " matches, "m=video 9 " does not. The pattern is
    // in lower case because it is run on the lowered text.
    static const QRegularExpression disabledVideo(u"m=video\\s+0\\s"_s);
    const QString lower = sdp.toLower();
    if (lower.contains("m=video"_L1) && !disabledVideo.match(lower).hasMatch() && lower.contains("h264"_L1)) {
        return StreamMedia::videoTrack;
    }
    return StreamMedia::pngFrames;
}

namespace {

// False when the list is missing or is not an array. Entries are compared as whole strings, with
// case, so a longer name that contains this one does not count.
bool capability(const QJsonObject& payload, QLatin1StringView name) {
    const QJsonValue list = payload.value("capabilities"_L1);
    return list.isArray() && list.toArray().contains(QJsonValue(name));
}

}  // namespace

bool GatewayConnection::multiTouchFrom(const QJsonObject& payload) { return capability(payload, "multi_touch"_L1); }
bool GatewayConnection::setRotationFrom(const QJsonObject& payload) { return capability(payload, "set_rotation"_L1); }
