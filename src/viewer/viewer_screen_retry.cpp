// What the viewer does when an attempt fails, when it is retried, and when it holds.
#include "viewer/viewer_screen.h"

#include "api/api_exception.h"
#include "models/device_filter.h"
#include "models/rozor_odive.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "state/stream_settings_area.h"
#include "stream/adaptive_quality.h"
#include "stream/gateway_connection.h"
#include "stream/gateway_end.h"
#include "stream/stream_reconnector.h"
#include "stream/stream_ticket_keeper.h"
#include "stream/webrtc_session.h"
#include "util/clock.h"
#include "util/detach.h"
#include "viewer/clipboard_bridge.h"
#include "viewer/device_stage.h"

#include <QDebug>
#include <QRegularExpression>

namespace {

// Disposed without anyone waiting; the object goes once its disposal is done.
QCoro::Task<> retireSession(std::unique_ptr<WebRtcSession> session) { co_await session->dispose(); }

QCoro::Task<> retireLink(std::unique_ptr<GatewayConnection> link, QString reason, bool handOver) {
    co_await link->dispose(std::move(reason), handOver);
}

QString stageText(const QString& stage, const QString& host) {
    if (stage == u"dial") return QStringLiteral("Could not reach ") + (host.isEmpty() ? QStringLiteral("the gateway") : host);
    if (stage == u"webrtc") return QStringLiteral("Stream handshake failed");
    return QStringLiteral("Could not start a stream session");
}

}  // namespace

// ---- Texts

QString ViewerScreen::cause(const QString& text) {
    QString line = text.section(QRegularExpression(QStringLiteral("[\r\n]")), 0, 0).trimmed();
    line = withoutQueries(line);
    // Counted and cut in characters: a pair of surrogates is one and is never split.
    int count = 0;
    qsizetype cutAt = -1;
    for (qsizetype at = 0; at < line.size(); ++count) {
        if (count == causeLimit - 1) cutAt = at;
        const bool pair = line.at(at).isHighSurrogate() && at + 1 < line.size() && line.at(at + 1).isLowSurrogate();
        at += pair ? 2 : 1;
    }
    if (count <= causeLimit) return line;
    return line.left(cutAt) + QStringLiteral("…");
}

QString ViewerScreen::cause(std::exception_ptr error) { return cause(describeException(error)); }

QString ViewerScreen::withoutQueries(QString text) {
    static const QRegularExpression query(QStringLiteral(R"(([A-Za-z][A-Za-z0-9+.\-]*://[^\s?#"'<>()]*)\?[^\s#"'<>()]*)"));
    static const QRegularExpression ticket(QStringLiteral(R"(\b(ticket|token)=[^\s&#"'<>]+)"));
    text.replace(query, QStringLiteral("\\1"));
    text.replace(ticket, QStringLiteral("\\1=***"));
    return text;
}

// ---- Failures of a connect

void ViewerScreen::spendTicket() {
    if (ticketKeeper_) ticketKeeper_->spend();
}

void ViewerScreen::handleFailure(std::exception_ptr error, bool retried, bool& retryExpired) {
    // A link that ends before the offer goes out fails the negotiation without saying why; its
    // end does.
    try {
        std::rethrow_exception(error);
    } catch (const GatewayStateError&) {
        if (linkEnd_ && (linkEnd_->isFinal() || linkEnd_->code == 1008)) error = std::make_exception_ptr(GatewayEnded(*linkEnd_));
        else if (linkEnd_ && linkEnd_->code == 4401) error = std::make_exception_ptr(GatewayTicketExpired());
    } catch (...) {
    }
    try {
        std::rethrow_exception(error);
    } catch (const GatewayEnded& ended) {
        log(stage_, ended.end().toString());
        hold(ended.end().message());
    } catch (const GatewayTicketExpired&) {
        // The ticket in hand is spent: one more connect with a fresh pick, once per connect.
        spendTicket();
        if (!retried && mounted_) {
            retryExpired = true;
            return;
        }
        reconnector().succeeded();
        if (!mounted_) return;
        loading_ = false;
        reconnecting_ = false;
        message_ = ticketExpiredText;
    } catch (const ApiException& e) {
        log(stage_, QString::number(e.status()) + u' ' + e.code() + u' ' + e.message());
        spendTicket();
        const QString message = e.message().isEmpty() ? fallbackServiceMessage : e.message();
        if (e.isDeviceNotReady()) return waitForReady();
        if (e.isDeviceInUse()) {
            if (inUseRetries_ < inUseRetryLimit && retryAfterFailure(QStringLiteral("device in use, likely our own session"))) {
                ++inUseRetries_;
                return;
            }
            return hold(message);
        }
        if ((e.isNetwork() || e.status() >= 500) && retryAfterFailure(stage_ + QStringLiteral(": ") + e.code())) return;
        if (!mounted_) return;
        loading_ = false;
        reconnecting_ = false;
        message_ = message;
    } catch (...) {
        if (held_) return;
        const std::exception_ptr any = std::current_exception();
        log(stage_, describeException(any) + QStringLiteral(" (gateway ") + gatewayHost_ + u')');
        spendTicket();
        if (retryAfterFailure(stage_ + QStringLiteral(" failed"))) return;
        if (!mounted_) return;
        loading_ = false;
        reconnecting_ = false;
        message_ = stageText(stage_, gatewayHost_) + QStringLiteral(" (") + cause(any) + u')';
    }
}

bool ViewerScreen::retryAfterFailure(const QString& reason) {
    if (!mounted_ || held_ || !reconnecting_ || !reconnector().active()) return false;
    if (!reconnector().failed(reason)) return false;
    loading_ = false;
    message_.reset();
    return true;
}

void ViewerScreen::waitForReady() {
    if (!mounted_) return;
    if (notReadyRetry_) notReadyRetry_->stop();
    loading_ = false;
    reconnecting_ = false;
    message_.reset();
    note_ = notReadyNote(phone());
    if (!notReadyRetry_) {
        notReadyRetry_ = timer(true);
        connect(notReadyRetry_, &ClockTimer::timeout, this, [this] {
            if (mounted_) detach(retryStream(QStringLiteral("phone not ready")), QStringLiteral("viewer[retry]"));
        });
    }
    notReadyRetry_->start(notReadyWait);
}

void ViewerScreen::dropAttempt() { retire(QStringLiteral("reconnecting"), true); }

// The attempt's session and link leave the viewer first, so their late events find nothing.
// The link's ended, viewers and phoneBusy stay subscribed until the next connect replaces them.
void ViewerScreen::retire(const QString& reason, bool handOver) {
    if (iceGrace_) iceGrace_->stop();
    cancelAttemptSubscriptions();
    retireRtc();
    if (std::unique_ptr<GatewayConnection> link = std::move(gateway_))
        detach(retireLink(std::move(link), reason, handOver), QStringLiteral("viewer[gateway]"));
}

// The session leaves the viewer at once and is disposed of in the background.
void ViewerScreen::retireRtc() {
    if (std::unique_ptr<WebRtcSession> session = std::move(rtc_)) {
        session->disconnect(this);
        detach(retireSession(std::move(session)), QStringLiteral("viewer[webrtc]"));
    }
}

void ViewerScreen::hold(const QString& message) {
    if (held_ && message_ == message) return;
    if (mediaWatchdog_) mediaWatchdog_->stop();
    if (iceGrace_) iceGrace_->stop();
    held_ = true;
    reconnector().succeeded();
    reconnectOnResume_ = false;
    // Unlike a failed connect, a hold leaves no live session: the next attempt takes a new one.
    if (ticketKeeper_) ticketKeeper_->gone();
    retireRtc();
    if (!mounted_) return;
    loading_ = false;
    reconnecting_ = false;
    message_ = message;
    ime_.reset();
    changed();
}

void ViewerScreen::cancelAttemptSubscriptions() {
    for (const auto& subscription : std::as_const(attemptSubscriptions_)) disconnect(subscription);
    attemptSubscriptions_.clear();
}

void ViewerScreen::cancelLinkSubscriptions() {
    for (const auto& subscription : std::as_const(linkSubscriptions_)) disconnect(subscription);
    linkSubscriptions_.clear();
}

// ---- Retrying

QCoro::Task<> ViewerScreen::retryStream(QString reason, bool asked, bool reconnecting) {
    if (held_ && !asked) {
        log(QStringLiteral("retry"), QStringLiteral("held, not retrying (") + reason + u')');
        co_return;
    }
    held_ = false;
    if (asked) reconnector().succeeded();
    if (mounted_ && reconnecting) reconnecting_ = true;
    if (loading_) {
        changed();
        co_return;
    }
    reconnector().cancel();
    if (mediaWatchdog_) mediaWatchdog_->stop();
    if (loaderFade_) loaderFade_->stop();
    openWatchMs_ = Clock::current().nowMs();
    measureOpen_ = true;
    openIsReconnect_ = !asked;
    expectedOpen_.reset();

    message_.reset();
    loading_ = true;
    loaderFading_ = false;
    ++loaderKey_;
    phoneBusy_ = false;
    if (reason != u"phone not ready") note_.reset();

    std::optional<SessionFuture> ticket;
    const RozorOdive* shown = phone();
    if (api_ && shown && DeviceFilter(DeviceFilter::running).matches(shown->status))
        ticket = ticketFor(asked);

    cancelAttemptSubscriptions();
    if (clipboard_) clipboard_->setOn(false);
    if (copyDelay_) copyDelay_->stop();
    ime_.reset();
    audioReady_ = false;
    if (statsTick_) statsTick_->stop();
    timing_.reset();
    unwatchRenderer();
    aspect_.reset();
    videoShown_ = false;
    pngFrame_.reset();

    log(QStringLiteral("retry"), reason);
    if (ticketKeeper_) ticketKeeper_->closed();
    retire(QStringLiteral("reconnecting: ") + reason, true);
    touch_.setMultiTouch(false);
    changed();

    if (mounted_) {
        co_await connectStream(false, ticket);
    } else if (ticket) {
        detach(closeWhenArrives(api_, *ticket, {}), QStringLiteral("viewer[session]"));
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
