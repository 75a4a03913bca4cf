// What the viewer does when an attempt is retried, and the start in data saver.
#include "viewer/viewer_screen.h"

#include "models/rozor_odive.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "state/stream_settings_area.h"
#include "util/clock.h"
#include "util/detach.h"

#include <QDebug>

// ---- Retrying

QCoro::Task<> ViewerScreen::retryStream(QString reason, bool asked, bool reconnecting) {
    return stream_->retry(std::move(reason), asked, reconnecting);
}

// The stream takes the attempt away for a new one: the picture, its loader and what came over
// the old link start again.
void ViewerScreen::onRetrying(bool asked) {
    if (loaderFade_) loaderFade_->stop();
    openWatchMs_ = stream_->clock().nowMs();
    measureOpen_ = true;
    openIsReconnect_ = !asked;
    expectedOpen_.reset();
    loaderFading_ = false;
    ++loaderKey_;
    keyboardLink_->pause();
    audioReady_ = false;
    unwatchRenderer();
    videoShown_ = false;
    pngFrame_.reset();
    touch_.setMultiTouch(false);
}

// ---- Saver

bool ViewerScreen::canPickQuality(const RozorOdive* shown) const {
    if (!shown || shown->sharedFrom || !app_) return false;
    return app_->phones().streamSettingsStored();
}

namespace {

// A refusal leaves the quality as it was: the retry goes ahead all the same.
QCoro::Task<> askForSaver(QPointer<AppState> app, QString deviceId) {
    if (!app) co_return;
    try {
        co_await app->streamSettings().setStreamQualityMode(deviceId, StreamQualityChoice::dataSaver);
    } catch (...) {
        qDebug().noquote() << QStringLiteral("viewer[quality]: saver refused (") + describeException(std::current_exception()) + u')';
    }
}

}  // namespace

void ViewerScreen::startInSaver() {
    const QString area = QStringLiteral("viewer[quality]");
    life_.start(askForSaver(app_, deviceId_), area, [this, area] {
        if (mounted_) detach(retryStream(QStringLiteral("start in saver"), true), area);
    });
}
