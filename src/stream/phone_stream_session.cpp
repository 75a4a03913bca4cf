// The stream's sessions and tickets: which one an attempt dials with, a new session, the close
// of one that arrives too late, and the socket warmed up for the gateway meanwhile.
#include "stream/phone_stream.h"

#include "stream/app_socket.h"
#include "stream/stream_service.h"
#include "stream/stream_session_calls.h"
#include "stream/stream_ticket_keeper.h"
#include "util/detach.h"
#include "util/shared_completion.h"
#include "util/time_bound.h"

#include <QHash>
#include <QUrl>

namespace {

// The last gateway each phone's sessions named, shared by every stream of the process.
QHash<QString, QString>& lastGatewayFor() {
    static QHash<QString, QString> table;
    return table;
}

// Settles `done` with what `work` gives, so that any number of waiters (or none) can have it.
QCoro::Task<> settleSession(QCoro::Task<ApiStreamSession> work, std::shared_ptr<SharedCompletion<ApiStreamSession>> done) {
    try {
        done->complete(co_await std::move(work));
    } catch (...) {
        done->fail(std::current_exception());
    }
}

// The stream's holder went while its session was asked for.
class StreamGone : public std::runtime_error {
public:
    StreamGone() : std::runtime_error("the viewer was closed") {}
};

}  // namespace

void PhoneStream::keepGateway(const QString& url) { lastGatewayFor().insert(deviceId_, url); }

void PhoneStream::forgetGateways() { lastGatewayFor().clear(); }

PhoneStream::SessionFuture PhoneStream::shared(QCoro::Task<ApiStreamSession> task) {
    auto done = std::make_shared<SharedCompletion<ApiStreamSession>>();
    detach(settleSession(std::move(task), done), QStringLiteral("viewer[session]"));
    return done->future();
}

QCoro::Task<> PhoneStream::closeWhenArrives(std::shared_ptr<StreamService> service, SessionFuture session,
                                             QString alreadyClosed) {
    try {
        const ApiStreamSession arrived = co_await SessionFuture(session);
        if (arrived.sessionId() != alreadyClosed) co_await service->closeSession(arrived.sessionId());
    } catch (...) {
        // No session came: nothing to close.
    }
}

PhoneStream::SessionFuture PhoneStream::ticketFor(bool asked) { return shared(pickTicket(asked)); }

PhoneStream::SessionFuture PhoneStream::newSession() { return shared(askNewSession()); }

QCoro::Task<ApiStreamSession> PhoneStream::pickTicket(bool asked) {
    if (!asked && ticketKeeper_ && ticketKeeper_->live()) {
        if (const auto reusable = ticketKeeper_->reusable()) {
            log(QStringLiteral("ticket"), QStringLiteral("reattaching with the ticket in hand"));
            update([](State& s) { s.ticket = Ticket::inHand; });
            co_return *reusable;
        }
        prewarmGateway();
        QPointer self(this);
        const auto fresh = co_await ticketKeeper_->reissue();
        if (!self || self->disposed_) throw StreamGone();
        if (fresh) {
            log(QStringLiteral("ticket"), QStringLiteral("reattaching with a renewed ticket"));
            update([](State& s) { s.ticket = Ticket::renewed; });
            co_return *fresh;
        }
    }
    co_return co_await askNewSession();
}

QCoro::Task<ApiStreamSession> PhoneStream::askNewSession() {
    QPointer self(this);
    const std::shared_ptr<StreamService> service = needs_.service ? needs_.service() : nullptr;
    if (!service) throw StreamGone();
    const QString id = deviceId_;
    prewarmGateway();
    std::optional<QString> liveOld;
    if (ticketKeeper_) {
        if (ticketKeeper_->held() && ticketKeeper_->live()) liveOld = ticketKeeper_->held()->sessionId();
        ticketKeeper_->forget();
    }
    sessionId_.reset();
    // An old session is closed first, but never holds the new one up for long.
    if (liveOld) co_await withinTime(service->closeSession(*liveOld), oldSessionCloseLimit);
    if (!self || self->disposed_) throw StreamGone();
    if (needs_.beforeSession) co_await needs_.beforeSession();
    if (!self || self->disposed_) throw StreamGone();
    update([](State& s) { s.ticket = Ticket::fresh; });
    co_return co_await service->createSession(id);
}

void PhoneStream::prewarmGateway() {
    QString url;
    if (ticketKeeper_ && ticketKeeper_->held()) url = StreamSessionCalls::gatewayUrl(*ticketKeeper_->held());
    if (url.isEmpty()) url = lastGatewayFor().value(deviceId_);
    QUrl target;
    if (!url.isEmpty()) {
        target = QUrl(url);
        if (target.isValid()) target.setPath(QStringLiteral("/ping"));
        else target.clear();
    } else if (needs_.probeUrl) {
        if (const QString probe = needs_.probeUrl(); !probe.isEmpty()) target = QUrl(probe);
    }
    if (target.isValid() && !target.host().isEmpty()) AppSocket::prewarm(target.toString());
}
