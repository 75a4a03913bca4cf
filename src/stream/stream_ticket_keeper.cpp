/*
 * Keeps the session a stream holds, and its ticket, ready for another attach. hold() stores both,
 * opened() and closed() track the socket, and live() and reusable() judge from the recorded times
 * whether the session and ticket still serve. While the socket is open, a timer renews the ticket
 * through reissue(), whose answer goes back into hold(). An empty result means that no new ticket
 * was obtained; an ApiException leaves reissue() when the phone is not found or not running.
 */
#include "stream/stream_ticket_keeper.h"

#include "api/api_exception.h"
#include "stream/stream_service.h"
#include "util/clock.h"
#include "util/detach.h"
#include "util/shared_completion.h"

#include <QDebug>
#include <QPointer>

using namespace Qt::Literals::StringLiterals;

namespace {

void logLine(const QString& text) { qInfo().noquote() << u"viewer[ticket]: "_s + text; }

QString statusAndCode(const ApiException& error) { return QString::number(error.status()) + u' ' + error.code(); }

}  // namespace

StreamTicketKeeper::StreamTicketKeeper(std::shared_ptr<StreamService> service, QObject* parent)
    : StreamTicketKeeper(std::move(service), Clock::current(), parent) {}

StreamTicketKeeper::StreamTicketKeeper(std::shared_ptr<StreamService> service, Clock& clock, QObject* parent)
    : QObject(parent),
      service_(std::move(service)),
      clock_(clock),
      inFlight_(std::make_unique<SingleFlight<std::optional<ApiStreamSession>>>()) {}

StreamTicketKeeper::~StreamTicketKeeper() = default;

void StreamTicketKeeper::hold(const ApiStreamSession& session) {
    const qint64 now = clock_.nowMs();
    if (!held_ || held_->sessionId() != session.sessionId()) {
        // Counts holdings instead of relying on the id, so that a session forgotten and then held
        // again differs from its earlier holding. A renewed ticket for the same session changes
        // neither the count nor the socket state.
        ++holding_;
        socketOpen_ = false;
        // A new session counts as closed just now, which gives it the full liveAfterClose window
        // to open its first socket.
        closedAtMs_ = now;
    }
    held_ = session;
    ticketAtMs_ = now;
}

void StreamTicketKeeper::opened() { socketOpen_ = true; }

void StreamTicketKeeper::closed() {
    // A repeated close must not move the closing time, or it would prolong the window in which the
    // session counts as live.
    if (!socketOpen_) return;
    socketOpen_ = false;
    closedAtMs_ = clock_.nowMs();
}

void StreamTicketKeeper::gone() {
    socketOpen_ = false;
    // With no closing time and no open socket, live() is false although held_ stays, so neither
    // reuse nor re-issue is possible until another session is held.
    closedAtMs_.reset();
    ticketAtMs_.reset();
    stopRefresh();
}

// Only the ticket is used up: reusable() returns nothing from here on, but a live session can
// still be given a fresh ticket.
void StreamTicketKeeper::spend() { ticketAtMs_.reset(); }

void StreamTicketKeeper::forget() {
    stopRefresh();
    // Makes an answer still on its way belong to an older holding, so reissueOnce() discards it
    // instead of bringing the session back.
    ++holding_;
    held_.reset();
    ticketAtMs_.reset();
    closedAtMs_.reset();
    socketOpen_ = false;
}

bool StreamTicketKeeper::live() const {
    if (!held_) return false;
    return socketOpen_ || (closedAtMs_ && sinceMs(*closedAtMs_) < std::chrono::milliseconds(liveAfterClose).count());
}

std::optional<ApiStreamSession> StreamTicketKeeper::reusable() const {
    // The ticket's age and the session's life are separate limits, and both must hold. A ticket
    // exactly ticketLifetime old is already refused.
    if (!ticketAtMs_ || !live() || sinceMs(*ticketAtMs_) >= std::chrono::milliseconds(ticketLifetime).count())
        return std::nullopt;
    return held_;
}

void StreamTicketKeeper::startRefresh(std::function<bool()> shouldRefresh) {
    stopRefresh();
    if (service_->reissueUnsupported()) return;
    shouldRefresh_ = std::move(shouldRefresh);
    if (!refresh_) {
        refresh_ = clock_.createTimer(this);
        connect(refresh_, &ClockTimer::timeout, this, [this] { detach(refreshTick(), u"viewer[ticket]"_s); });
    }
    refresh_->start(refreshPeriod);
}

void StreamTicketKeeper::stopRefresh() {
    if (refresh_) refresh_->stop();
}

bool StreamTicketKeeper::refreshing() const { return refresh_ && refresh_->isActive(); }

QCoro::Task<> StreamTicketKeeper::refreshTick() {
    if (service_->reissueUnsupported()) {
        stopRefresh();
        co_return;
    }
    // Skips this tick only; the timer runs on, so renewal resumes once the socket is open and the
    // condition holds.
    if (!socketOpen_ || (shouldRefresh_ && !shouldRefresh_())) co_return;
    try {
        co_await reissue();
    } catch (const ApiException&) {
        // reissue() stopped the refresh; the viewer learns of a lost phone on its own.
    }
}

QCoro::Task<std::optional<ApiStreamSession>> StreamTicketKeeper::reissue() {
    co_return co_await inFlight_->run([this] { return reissueOnce(); });
}

QCoro::Task<std::optional<ApiStreamSession>> StreamTicketKeeper::reissueOnce() {
    if (!held_ || service_->reissueUnsupported() || !live()) co_return std::nullopt;
    const quint64 holding = holding_;
    const QString sessionId = held_->sessionId();
    QPointer guard(this);
    std::optional<ApiException> failure;
    try {
        ApiStreamSession fresh = co_await service_->reissueTicket(sessionId);
        fresh.ticket();   // an answer without a ticket is a failed re-issue, found here rather than at reattach
        // During the await the keeper may have been destroyed or another session held; storing the
        // answer then would overwrite the newer one.
        if (!guard || holding != holding_) co_return std::nullopt;
        hold(fresh);
        co_return fresh;
    } catch (const ApiException& error) {
        failure = error;
    } catch (const std::exception& error) {
        if (guard) logLine(u"re-issue failed ("_s + QString::fromUtf8(error.what()) + u')');
        co_return std::nullopt;
    }
    if (!guard) co_return std::nullopt;
    const ApiException& error = *failure;
    // A refusal concerns the session it was asked for; one taken meanwhile keeps its ticket.
    const bool same = holding == holding_;
    // Not tied to the holding, unlike the refusals below, because it concerns the service as a
    // whole.
    if (error.isUnsupported()) {
        logLine(u"no ticket re-issue here, new sessions only from now on"_s);
        service_->setReissueUnsupported();
        stopRefresh();
        co_return std::nullopt;
    }
    if (error.isNotFound() || error.isDeviceNotRunning()) {
        // The timer stops before the error leaves, so the refresh does not keep asking for a phone
        // that is lost.
        if (same) stopRefresh();
        throw error;
    }
    // Passing troubles: the ticket, the session and the timer stay as they are, and the next tick
    // tries again.
    if (error.isDeviceNotReady() || error.isNetwork() || error.isServerError()) {
        logLine(u"re-issue failed ("_s + statusAndCode(error) + u')');
        co_return std::nullopt;
    }
    logLine(u"re-issue refused ("_s + statusAndCode(error) + u"), a new session instead"_s);
    // After gone() the session is no longer live, so later calls return empty without asking the
    // service.
    if (same) gone();
    co_return std::nullopt;
}

qint64 StreamTicketKeeper::sinceMs(qint64 thenMs) const { return clock_.nowMs() - thenMs; }
