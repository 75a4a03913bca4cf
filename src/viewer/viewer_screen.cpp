// The viewer's start, its demo mode and its dispose.
#include "viewer/viewer_screen.h"

#include "desktop/phone_window_scope.h"
#include "desktop/window_channel.h"
#include "state/local_flags_area.h"
#include "util/named_channel.h"
#include "models/rozor_odive.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/open_times.h"
#include "state/phones_area.h"
#include "state/preferences_area.h"
#include "state/previews_area.h"
#include "platform/volume_keys.h"
#include "viewer/viewer_proxy_switch.h"
#include "stream/adaptive_quality.h"
#include "stream/gateway_connection.h"
#include "stream/stream_reconnector.h"
#include "stream/stream_service.h"
#include "stream/stream_session_calls.h"
#include "stream/stream_ticket_keeper.h"
#include "stream/typing_bridge.h"
#include "stream/webrtc_session.h"
#include "util/clock.h"
#include "util/detach.h"
#include "util/shared_completion.h"
#include "viewer/device_keyboard_field.h"
#include "widgets/after_frame.h"
#include "widgets/app_shortcuts.h"

#include <QApplication>
#include <QDebug>
#include <QShowEvent>
#include <QVariantMap>

namespace {

const QString lifecycleArea = QStringLiteral("viewer[lifecycle]");

}  // namespace

ViewerScreen::ViewerScreen(QString deviceId, ViewerChrome chrome, OnClose onClose, QWidget* parent)
    : QWidget(parent), deviceId_(std::move(deviceId)), chrome_(chrome), onClose_(std::move(onClose)),
      stream_(new PhoneStream(Clock::current(), this)) {
    connect(stream_, &PhoneStream::reconnectDue, this, &ViewerScreen::autoReconnect);
    connect(stream_, &PhoneStream::retryDue, this, &ViewerScreen::onRetryDue);
    connect(stream_, &PhoneStream::mediaFailed, this, [this] {
        if (mounted_) changed();
    });
    setAccessibleName(QStringLiteral("Phone screen"));
    setFocusPolicy(Qt::StrongFocus);
    openWatchMs_ = stream_->clock().nowMs();
    buildKeys();
}

ViewerScreen::~ViewerScreen() {
    dispose();
    // The keys were taken in the constructor; a viewer disposed of early or never shown
    // must not leave a filter or key holder behind.
    qApp->removeEventFilter(this);
    AppShortcuts::removeKeyHolder(this);
}

bool ViewerScreen::demo() const { return app_ && !service_; }

void ViewerScreen::log(const QString& area, const QString& text) {
    qInfo().noquote() << QStringLiteral("viewer[") + area + QStringLiteral("]: ") + PhoneStream::withoutQueries(text);
}

ClockTimer* ViewerScreen::timer(bool singleShot) {
    ClockTimer* made = stream_->clock().createTimer(this);
    made->setSingleShot(singleShot);
    return made;
}

void ViewerScreen::start() {
    if (started_ || !mounted_) return;
    started_ = true;
    lifeCycleWatch_ = connect(&LifeCycle::current(), &LifeCycle::stateChanged, this, &ViewerScreen::onLifeCycle);
    // Taken now: when the viewer goes with its window, the scopes above it are half torn down.
    if (const PhoneWindowScope* window = PhoneWindowScope::of(this)) holdExit_ = window->exitHolder();
    detach(OpenTimes::shared().load(), lifecycleArea);
    lastScreenTick_ = timer(false);
    connect(lastScreenTick_, &ClockTimer::timeout, this, [this] { detach(keepLastScreen(), QStringLiteral("viewer[last screen]")); });
    lastScreenTick_->start(lastScreenPeriod);
    applySystemUi();
    demoPing_ = timer(false);
    connect(demoPing_, &ClockTimer::timeout, this, &ViewerScreen::demoPingTick);
    demoPing_->start(demoPingPeriod);
    VolumeKeys::capture(true, [self = QPointer(this)](const QString& key) {
        if (self) self->onVolumeKey(key);
    });
    // Keys go to the phone from the start.
    setFocus(Qt::OtherFocusReason);
    rebuildSurface();
    afterNextFrame(this, [self = QPointer(this)] {
        if (self) self->afterFirstFrame();
    });
    update();
}

void ViewerScreen::afterFirstFrame() {
    if (!mounted_) return;
    AppState& app = AppScope::read(this);
    app_ = &app;
    if (!app.demoMode()) service_ = StreamSessionCalls::serviceOf(app.api());
    app.viewerOpen(true);
    viewerCounted_ = true;
    applyKeepAwake(app.preferences().preferences().keepAwake);
    // Read once: a phone opened full screen stays so until the user says otherwise.
    fullscreenPhone_ = app.flags().fullscreenPhone();
    if (fullscreenPhone_) detach(setFullscreen(true), QStringLiteral("viewer[window]"));
    detach(considerTour(), QStringLiteral("viewer[tour]"));
    if (service_) detach(connectStream(), QStringLiteral("viewer[session]"));
    changed();
}

// The latency pill of the demo cycles through 18 to 34 ms.
void ViewerScreen::demoPingTick() {
    if (!mounted_) return;
    const int second = Clock::current().now().time().second();
    setPill(18 + 4 * (second % 5));
    statsChanged();
}

// Once per viewer. The tour itself raises its flag when it shows; only the tour lowers it.
QCoro::Task<> ViewerScreen::considerTour() {
    if (tourConsidered_ || !mounted_ || !app_) co_return;
    tourConsidered_ = true;
    QPointer self(this);
    QPointer<AppState> app = app_;
    // The demo has no service to ask: it goes by what is held.
    if (service_) co_await app->preferences().ensurePreferences();
    if (!self || !self->mounted_ || !app) co_return;
    if (!app->preferences().viewerTourSeen()) showTour();
}

void ViewerScreen::changed() {
    if (keyboardField_) keyboardField_->follow(ime_);
    rebuildSurface();
    rebuildStats();
    rebuildSide();
    rebuildChrome();
    emit stateChanged();
}

const RozorOdive* ViewerScreen::phone() const {
    return app_ ? app_->phones().deviceOrNull(deviceId_) : nullptr;
}

StreamTicketKeeper& ViewerScreen::tickets() {
    if (!ticketKeeper_) ticketKeeper_ = new StreamTicketKeeper(app_->api(), stream_->clock(), this);
    return *ticketKeeper_;
}

StreamReconnector& ViewerScreen::reconnector() { return stream_->reconnector(); }

void ViewerScreen::dispose() {
    if (!mounted_) return;
    mounted_ = false;
    for (ClockTimer* tick : {lastScreenTick_, loaderFade_, sizeSave_}) {
        if (tick) tick->stop();
    }
    applyKeepAwake(false);
    // The window does not stay full screen for a viewer that is gone.
    if (fullscreen_) {
        // The answer is of no use to a viewer that is closing; the window is told at once.
        detach(setFullscreen(false), lifecycleArea);
        WindowChannel::setFullscreen(false);
    }
    VolumeKeys::capture(false);
    disposeKeys();
    disconnect(lifeCycleWatch_);
    for (ClockTimer* tick : {demoPing_, statsTick_}) {
        if (tick) tick->stop();
    }
    stream_->stopWaits();
    if (ticketKeeper_) ticketKeeper_->forget();
    if (app_ && viewerCounted_) app_->viewerOpen(false);
    cancelAttemptSubscriptions();
    cancelLinkSubscriptions();
    for (ClockTimer* tick : {viewersFallback_, iceGrace_, timingDelay_}) {
        if (tick) tick->stop();
    }
    // A wake still waiting ends here, so its connect sees the viewer gone.
    if (auto waking = waking_.lock()) waking->complete(false);
    // The phone's own keyboard inset is not left raised; a phone shared with the user is not ours to reset.
    if (gateway_ && sentKeyboardInset_ && *sentKeyboardInset_ > 0) {
        const RozorOdive* shown = phone();
        if (!shown || !shown->sharedFrom) gateway_->setKeyboardInset(0);
    }
    unwatchRenderer();
    if (proxySwitch_) proxySwitch_->dispose();
    retire(QStringLiteral("viewer closed"), false);

    // The session closes through the client alone: in a phone window the process lets the
    // close leave before it ends.
    const auto hold = [this](QCoro::Task<> close) {
        if (holdExit_) holdExit_(std::move(close));
        else detach(std::move(close), QStringLiteral("viewer[session]"));
    };
    const QString closed = sessionId_.value_or(QString());
    if (sessionId_) {
        if (service_) hold(service_->closeSession(*sessionId_));
        if (app_) app_->previews().previewSyncAfterStream(deviceId_);
    }
    if (pendingSession_ && service_) hold(closeWhenArrives(service_, *std::exchange(pendingSession_, std::nullopt), closed));
}

// The viewer starts once shown, where it stands under the application state.
void ViewerScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    start();
}
