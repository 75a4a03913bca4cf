/*
 * Keeps one authenticated websocket open, turns its text frames into events and reconnects when it
 * ends. A single coroutine, run(), asks for a token, dials, reads frames and picks the next step
 * from the way the socket closed. Socket signals, the backoff timer and dispose() record what
 * happened and call wakeLoop(), which resumes that coroutine on the spot. Handlers and event
 * receivers may destroy the channel while it runs, so the coroutines hold a QPointer to it and
 * test that before going on.
 */
#include "stream/realtime_socket_channel.h"

#include "records/wire_rules.h"
#include "site.h"
#include "stream/app_socket.h"
#include "util/clock.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QRandomGenerator>

#include <algorithm>
#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int closeRefused = 4401;
constexpr int closeGoingAway = 1001;
constexpr int closeTryLater = 1013;
// Qt 6.4 turns a received code from 1012 to 2999 into 1002 and replaces the reason, so a
// service's 1013 arrives as 1002. Every 1002 therefore waits as a 1013 does; a restart (1012)
// or a real protocol fault then waits 30 s too, which only spares the service.
constexpr int closeAsReceivedTryLater = 1002;
constexpr int jitterMaxMs = 249;

// QJsonDocument takes only objects and arrays: a bare value is read as the one element of a list.
bool isBareJsonValue(const QByteArray& bytes) {
    QJsonParseError error{};
    const QJsonDocument wrapped = QJsonDocument::fromJson('[' + bytes + ']', &error);
    // The size check rejects text that only parses because of the added brackets: an empty frame
    // gives no element, and "1,2" gives two.
    return error.error == QJsonParseError::NoError && wrapped.array().size() == 1;
}

QString authFrame(const QString& token) {
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"type"_L1, "auth"_L1}, {"token"_L1, token}}).toJson(QJsonDocument::Compact));
}

}  // namespace

// Resumed straight from wakeLoop(), never through the event loop: a queued resumption could
// outlive the channel or arrive twice.
struct RealtimeSocketChannel::Pause {
    RealtimeSocketChannel* channel;
    bool await_ready() const noexcept { return false; }
    // One handle is enough: only readFrames() and waitBackoff() pause, both inside run(), and
    // connect() lets just one run() exist at a time.
    void await_suspend(std::coroutine_handle<> loop) const noexcept { channel->paused_ = loop; }
    void await_resume() const noexcept {}
};

RealtimeSocketChannel::Pause RealtimeSocketChannel::pause() { return Pause{this}; }

void RealtimeSocketChannel::wakeLoop() {
    // The handle is cleared before resuming, because the loop may pause again and store a new one
    // during resume(). A wake with nothing paused does nothing. The loop may also destroy the
    // channel, so no member is touched afterwards.
    if (const std::coroutine_handle<> loop = std::exchange(paused_, nullptr)) loop.resume();
}

// The default connector reads dialStop_ when it is called, not here, so it does not matter that
// dialStop_ is set later in this list.
RealtimeSocketChannel::RealtimeSocketChannel(Handlers handlers, Clock& clock, Random random, QObject* parent)
    : RealtimeChannel(std::move(handlers), parent),
      connector([this](QString url) { return AppSocket::connect(std::move(url), dialStop_); }),
      clock_(clock),
      random_(std::move(random)),
      dialStop_(new SocketDialStop(this)) {
    // bounded() excludes its upper end, hence the + 1 to keep `high` possible.
    if (!random_) random_ = [](int low, int high) { return QRandomGenerator::global()->bounded(low, high + 1); };
}

RealtimeSocketChannel::~RealtimeSocketChannel() {
    if (socket_) QObject::disconnect(socket_.get(), nullptr, this, nullptr);
    // A loop still waiting here ends now instead of waiting for ever, and quietly: the owner
    // may be part way through its own destruction, so no handler may be called from here.
    handlers_ = {};
    // The QPointer guards are still set during this destructor, so stopped_ is what makes the
    // woken loop leave; it must be set before wakeLoop().
    stopped_ = true;
    dialStop_->stop();
    wakeLoop();
}

QString RealtimeSocketChannel::endpoint() {
    QString url = Site::realtimeUrl();
    if (url.endsWith(u'/')) url.chop(1);
    return url;
}

// Pure decision table, tested from the most specific reason to the least. The reason is matched in
// lower case and by substring, and a close without a code falls through to the plain backoff.
RealtimeSocketChannel::CloseStep RealtimeSocketChannel::afterClose(std::optional<int> code,
                                                                   const std::optional<QString>& reason, bool queryMode,
                                                                   bool frameArrived, bool authConfirmed) {
    using Then = CloseStep::Then;
    const QString why = reason.value_or(QString()).toLower();
    if (code == closeRefused) {
        if (why.contains("revoked"_L1)) return {.then = Then::stop};
        // The service expects the token in the first frame, so query mode is switched off.
        // Confirming auth also keeps a later plain refusal from trying the query again.
        if (why.contains("first message"_L1)) return {.then = Then::atOnce, .queryToken = false, .confirmAuth = true};
        if (why.contains("authentication"_L1)) return {.then = Then::afterBackoff};
        // A fresh frame-mode socket refused before anything arrived may be a service that wants
        // the token in the URL; after that, a refusal means the token is bad.
        if (queryMode || frameArrived || authConfirmed) {
            return {.then = Then::afterBackoff, .refreshToken = true, .queryToken = false};
        }
        // Example: a 4401 with no known reason on a first frame-mode socket lands here; if the
        // query socket is refused the same way, the branch above refreshes the token and returns
        // to frame mode.
        return {.then = Then::atOnce, .queryToken = true};
    }
    if (code == closeGoingAway && why.contains("token expired"_L1)) return {.then = Then::atOnce, .refreshToken = true};
    if (code == closeTryLater || code == closeAsReceivedTryLater) return {.then = Then::afterBackoff, .atLeast = longestWait};
    return {.then = Then::afterBackoff};
}

std::chrono::milliseconds RealtimeSocketChannel::backoff(int failures, std::chrono::milliseconds atLeast, int jitterMs) {
    const int exponent = std::clamp(failures, 0, 5);
    // Doubles from 1 s: 0 failures give 1000 ms, 3 give 8000, and 5 would give 32000 but are cut
    // to 30000. The exponent is clamped first so that the shift cannot overflow.
    const std::chrono::milliseconds grown = std::min(longestWait, std::chrono::milliseconds(1000 << exponent));
    // Jitter is added after both limits, so a wait can reach 30249 ms.
    return std::max(atLeast, grown) + std::chrono::milliseconds(std::clamp(jitterMs, 0, jitterMaxMs));
}

QCoro::Task<> RealtimeSocketChannel::connect() {
    if (running_) co_return;
    stopped_ = false;
    running_ = true;
    const QPointer<RealtimeSocketChannel> guard(this);
    std::exception_ptr failure;
    try {
        co_await run();
    } catch (...) {
        // Held until running_ is reset; otherwise a failed run would make every later connect()
        // return at once.
        failure = std::current_exception();
    }
    if (guard) running_ = false;
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> RealtimeSocketChannel::dispose() {
    // Set before report(), whose handler may run other code, and before the loop is woken, so that
    // the loop ends instead of dialling again.
    stopped_ = true;
    const QPointer<RealtimeSocketChannel> guard(this);
    report(false);
    if (!guard) co_return;
    // A socket still being dialled would otherwise keep the loop, and the dial's own work,
    // running long after the channel is gone: up to the dial's time limit, or for ever once
    // the event loop has stopped.
    dialStop_->stop();
    // Moving the socket out leaves socket_ null, which readFrames() and run() take as the end of
    // the socket.
    if (std::unique_ptr<AppSocket> socket = std::move(socket_)) {
        QObject::disconnect(socket.get(), nullptr, this, nullptr);
        co_await socket->close();
        // The close may end inside the socket's own signal.
        socket.release()->deleteLater();
        if (!guard) co_return;
    }
    // A paused loop runs to its end inside this call, so eventsClosed() comes after its last
    // event.
    wakeLoop();
    if (!guard) co_return;
    emit eventsClosed();
}

QCoro::Task<> RealtimeSocketChannel::run() {
    const QPointer<RealtimeSocketChannel> guard(this);
    bool forceRefresh = false;
    while (!stopped_) {
        const std::optional<QString> token = co_await handlers_.token(forceRefresh);
        if (!guard || stopped_ || !token) co_return;
        forceRefresh = false;
        const bool queryMode = useQueryToken_;
        // Kept because readFrames() zeroes failures_ at the first frame, and an unreadable frame
        // has to undo that.
        const int failuresAtOpen = failures_;
        // Joined as it is; the address is never logged, nor is an error that could quote it.
        const QString url = queryMode ? endpoint() + "?token="_L1 + *token : endpoint();
        std::unique_ptr<AppSocket> opened;
        try {
            opened = co_await connector(url);
        } catch (const AppSocketError& error) {
            if (guard && !stopped_) {
                qInfo().noquote() << u"realtime: the socket did not open (%1)"_s.arg(QString::fromUtf8(error.what()));
            }
        }
        // The channel was destroyed or stopped during the dial: the new socket was never stored in
        // socket_, so it has to be closed here.
        if (!guard || (opened && stopped_)) {
            if (opened) co_await opened->close();
            co_return;
        }

        // The defaults, a plain backoff with the token and mode unchanged, also serve a failed
        // dial and an unreadable frame.
        CloseStep step;
        if (opened) {
            if (!queryMode) opened->add(authFrame(*token));
            socket_ = std::move(opened);
            inbox_.clear();
            socketEnded_ = false;
            QObject::connect(socket_.get(), &AppSocket::textReceived, this, [this](const QString& text) {
                inbox_.append(text);
                wakeLoop();
            });
            QObject::connect(socket_.get(), &AppSocket::binaryReceived, this, [this] {
                // A binary frame is queued as none: it is not parsed, yet it counts as a frame
                // that arrived and resets the failures.
                inbox_.append(std::nullopt);
                wakeLoop();
            });
            QObject::connect(socket_.get(), &AppSocket::failed, this, [](int, const QString& message) {
                qInfo().noquote() << u"realtime: the socket broke (%1)"_s.arg(message);
            });
            QObject::connect(socket_.get(), &AppSocket::done, this, [this] {
                socketEnded_ = true;
                wakeLoop();
            });
            socket_->listen();
            report(true);
            if (!guard) co_return;
            // connectedBefore_ is set only afterwards, so the first socket ever opened does not
            // count as a reconnection.
            if (connectedBefore_ && handlers_.onReconnected) handlers_.onReconnected();
            if (!guard) co_return;
            connectedBefore_ = true;

            bool frameArrived = false;
            bool unreadable = false;
            try {
                if (!co_await readFrames(frameArrived)) co_return;
            } catch (const DecodingFault& fault) {
                unreadable = true;
                qInfo().noquote() << u"realtime: a frame could not be read (%1); reconnecting"_s.arg(QString::fromUtf8(fault.what()));
            }
            if (unreadable && socket_) {
                AppSocket* socket = socket_.get();
                QObject::disconnect(socket, nullptr, this, nullptr);
                try {
                    co_await socket->close();
                } catch (...) {
                }
                if (!guard) co_return;
            }
            if (unreadable) {
                // A service that keeps sending one bad event must not cost a fast reconnect each
                // time: the frames of this socket do not count as a success.
                failures_ = failuresAtOpen;
            } else if (socket_) {
                step = afterClose(socket_->closeCode(), socket_->closeReason(), queryMode, frameArrived, authConfirmed_);
                if (socket_->closeCode()) {
                    qInfo().noquote() << u"realtime: closed (%1)"_s.arg(*socket_->closeCode());
                }
            }
            dropSocket();
        }

        if (step.then == CloseStep::Then::stop) {
            stopped_ = true;
            report(false);
            if (!guard) co_return;
            qInfo().noquote() << u"realtime: the session was revoked"_s;
            if (handlers_.onRevoked) handlers_.onRevoked();
            co_return;
        }
        // These settings outlive the socket: they shape the next pass of the loop, its token
        // request, its address and how a refusal is judged.
        if (step.queryToken) useQueryToken_ = *step.queryToken;
        if (step.confirmAuth) authConfirmed_ = true;
        forceRefresh = step.refreshToken;
        report(false);
        if (!guard || stopped_) co_return;
        if (step.then == CloseStep::Then::afterBackoff && !co_await waitBackoff(step.atLeast)) co_return;
    }
}

QCoro::Task<bool> RealtimeSocketChannel::readFrames(bool& frameArrived) {
    const QPointer<RealtimeSocketChannel> guard(this);
    while (true) {
        // Tested in a loop because a wake does not say why it came; the state decides.
        while (inbox_.isEmpty() && !socketEnded_ && !stopped_ && socket_) {
            co_await pause();
            if (!guard) co_return false;
        }
        // The end of the socket is not tested here, so frames queued before it are still
        // delivered. Stopping, in contrast, abandons them.
        if (inbox_.isEmpty() || stopped_ || !socket_) co_return true;
        // Taken off the queue before handling, since a receiver of the event may dispose or
        // destroy the channel.
        const std::optional<QString> frame = inbox_.takeFirst();
        failures_ = 0;
        frameArrived = true;
        if (frame) take(*frame);
        if (!guard) co_return false;
    }
}

void RealtimeSocketChannel::take(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        if (isBareJsonValue(bytes)) return;
        throw DecodingFault(u"a frame is not JSON: %1 at offset %2"_s.arg(error.errorString()).arg(error.offset));
    }
    // Valid JSON that is not an object is ignored; only broken JSON or a faulty event costs the
    // socket.
    if (!document.isObject()) return;
    const QJsonObject message = document.object();
    if (message.value("type"_L1) == "auth.ok"_L1) {
        authConfirmed_ = true;
        return;
    }
    const RealtimeEvent event = parseRealtimeEvent(message);
    if (isFresh(event)) emit eventReceived(event);
}

// State and progress events share one counter per device: after a state with seq 7, a progress
// with seq 6 or 7 is dropped. The counters survive a reconnect, so replayed events are dropped
// too. Metrics, billing and unknown events pass unchecked.
bool RealtimeSocketChannel::isFresh(const RealtimeEvent& event) {
    const auto sequenced = [this](const QString& deviceId, qint64 seq) {
        if (seq == 0) return true;
        qint64& last = lastSeq_[deviceId];
        if (seq <= last) return false;
        last = seq;
        return true;
    };
    if (const auto* state = std::get_if<DeviceStateEvent>(&event)) return sequenced(state->deviceId, state->seq);
    if (const auto* progress = std::get_if<DeviceProgressEvent>(&event)) return sequenced(progress->deviceId, progress->seq);
    if (const auto* notification = std::get_if<NotificationEvent>(&event)) {
        if (notification->notificationId.isEmpty()) return true;
        if (seenNotifications_.contains(notification->notificationId)) return false;
        seenNotifications_.insert(notification->notificationId);
        return true;
    }
    return true;
}

void RealtimeSocketChannel::report(bool connected) {
    if (connected == connected_) return;
    // Stored before the handler runs, so a nested report() of the same state is silent. The
    // handler comes last because it may destroy the channel; callers test their guard next.
    connected_ = connected;
    if (handlers_.onConnectionChanged) handlers_.onConnectionChanged(connected);
}

void RealtimeSocketChannel::dropSocket() {
    if (!socket_) return;
    QObject::disconnect(socket_.get(), nullptr, this, nullptr);
    // It may be ending from inside one of its own signals.
    socket_.release()->deleteLater();
    inbox_.clear();
    socketEnded_ = false;
}

QCoro::Task<bool> RealtimeSocketChannel::waitBackoff(std::chrono::milliseconds atLeast) {
    const QPointer<RealtimeSocketChannel> guard(this);
    const std::chrono::milliseconds delay = backoff(failures_, atLeast, random_(0, jitterMaxMs));
    // Counted after the delay is computed, so the first wait uses 0 failures and lasts 1000 to
    // 1249 ms.
    ++failures_;
    qInfo().noquote() << u"realtime: reconnecting in %1 ms"_s.arg(delay.count());
    bool due = false;
    const std::unique_ptr<ClockTimer> timer(clock_.createTimer());
    timer->setSingleShot(true);
    QObject::connect(timer.get(), &ClockTimer::timeout, this, [this, &due] {
        due = true;
        wakeLoop();
    });
    timer->start(delay);
    // dispose() also wakes this pause, which ends the wait early with false.
    while (!due && !stopped_) {
        co_await pause();
        if (!guard) co_return false;
    }
    co_return !stopped_;
}
