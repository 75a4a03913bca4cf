// What the viewer does when an attempt is retried, and the start in data saver.
#include "viewer/viewer_screen.h"

#include "models/device_filter.h"
#include "models/rozor_odive.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "state/stream_settings_area.h"
#include "stream/adaptive_quality.h"
#include "stream/stream_reconnector.h"
#include "stream/stream_ticket_keeper.h"
#include "util/clock.h"
#include "util/detach.h"
#include "viewer/clipboard_bridge.h"
#include "viewer/device_stage.h"

#include <QDebug>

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
        ticket = stream_->ticketFor(asked);

    stream_->cancelAttemptSubscriptions();
    if (clipboard_) clipboard_->setOn(false);
    if (copyDelay_) copyDelay_->stop();
    ime_.reset();
    audioReady_ = false;
    stream_->stats().reset();
    unwatchRenderer();
    stream_->update([](PhoneStream::State& s) { s.aspect.reset(); });
    videoShown_ = false;
    pngFrame_.reset();

    log(QStringLiteral("retry"), reason);
    if (stream_->ticketKeeper()) stream_->ticketKeeper()->closed();
    stream_->retire(QStringLiteral("reconnecting: ") + reason, true);
    touch_.setMultiTouch(false);
    changed();

    if (mounted_) {
        co_await stream_->start(false, ticket);
    } else if (ticket) {
        detach(PhoneStream::closeWhenArrives(service_, *ticket, {}), QStringLiteral("viewer[session]"));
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
