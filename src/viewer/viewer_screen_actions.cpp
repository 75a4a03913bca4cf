// The viewer's actions that the tray, the panel and keys reach: screenshot, quality, switching
// phones, renewing, the proxy switch, reporting a problem, disconnecting, the phone's details
// and installing an APK; what the controls are handed of them and of the stream.
#include "viewer/viewer_screen.h"

#include "api/api_exception.h"
#include "billing/subscription_screen.h"
#include "desktop/window_channel.h"
#include "files/install_apk_sheet.h"
#include "models/rozor_odive.h"
#include "phones/device_detail_screen.h"
#include "records/api_screenshot.h"
#include "state/app_state.h"
#include "state/previews_area.h"
#include "state/stream_settings_area.h"
#include "stream/stream_input.h"
#include "support/report_streaming_problem.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "util/detach.h"
#include "util/shared_completion.h"
#include "viewer/control_handles.h"
#include "viewer/device_stage.h"
#include "viewer/open_phone.h"
#include "viewer/viewer_panel.h"
#include "viewer/viewer_proxy_switch.h"
#include "viewer/viewer_side_panel.h"
#include "widgets/modal_route.h"
#include "widgets/navigator.h"
#include "widgets/page_opening.h"
#include "widgets/phone_picker_sheet.h"
#include "widgets/toast.h"

#include <qcoro/qcorofuture.h>

#include <memory>

namespace {

const QString screenActionsArea = QStringLiteral("viewer[actions]");
const QString screenshotPicturesFolder = QStringLiteral("/sdcard/Pictures");

// The folder of a path on the phone: what comes before its last "/", unless that is the first
// character.
QString screenshotParentOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash > 0 ? path.left(slash) : QString();
}

}  // namespace

// ---- Screenshot

void ViewerScreen::screenshot() {
    if (screenshotBusy_ || !mounted_ || !app_) return;
    // Busy before the request leaves, so that a second press in the same turn is ignored.
    screenshotBusy_ = true;
    detach(takeScreenshot(), screenActionsArea);
}

QCoro::Task<> ViewerScreen::takeScreenshot() {
    QPointer self(this);
    const QPointer<AppState> app = app_;
    tick(HapticImpact::medium);
    changed();
    std::exception_ptr other;
    try {
        const ApiScreenshot shot = co_await app->previews().takeScreenshot(deviceId_);
        if (self && self->mounted_) {
            const QString folder = screenshotParentOf(shot.path());
            ToastOptions options;
            options.actionLabel = QStringLiteral("View");
            options.onAction = [self, folder] {
                if (self) self->openFiles(folder.isEmpty() ? screenshotPicturesFolder : folder);
            };
            self->showToast(QStringLiteral("Screenshot saved to Pictures"), options);
        }
    } catch (const ApiException& error) {
        if (self && self->mounted_) {
            const QString text = error.isDeviceNotRunning() ? QStringLiteral("The phone is not running")
                                                            : QStringLiteral("Screenshot failed: ") + userMessage(std::current_exception());
            self->showToast(text, ToastOptions::warning());
        }
    } catch (...) {
        other = std::current_exception();
    }
    if (self) {
        self->screenshotBusy_ = false;
        if (self->mounted_) self->changed();
    }
    if (other) std::rethrow_exception(other);
}

// ---- Quality

void ViewerScreen::pickQuality(StreamQualityChoice choice) {
    if (!app_ || !mounted_) return;
    // Re-armed from the phone's stored quality, also after the service refused a change.
    if (choice == StreamQualityChoice::automatic) stream_->stats().rearmAutoQuality();
    detach(applyQuality(choice), screenActionsArea);
}

QCoro::Task<> ViewerScreen::applyQuality(StreamQualityChoice choice) {
    QPointer self(this);
    const QPointer<AppState> app = app_;
    QString failure;
    try {
        co_await app->streamSettings().setStreamQualityMode(deviceId_, choice);
    } catch (const ApiException& error) {
        failure = error.isForbidden() ? QStringLiteral("This phone's owner sets what it streams at")
                                        : QStringLiteral("Couldn't change the quality");
    } catch (...) {
        failure = QStringLiteral("Couldn't change the quality");
    }
    if (!failure.isEmpty() && self && self->mounted_) self->showToast(failure, ToastOptions::warning());
}

// ---- Switching phones, renewing, details

void ViewerScreen::switchPhone() {
    if (mounted_) detach(pickAndSwitch(), screenActionsArea);
}

QCoro::Task<> ViewerScreen::pickAndSwitch() {
    QPointer self(this);
    // The task runs up to the sheet's opening at once, so the route on top now is the picker's.
    QCoro::Task<std::optional<QString>> picking = pickOtherPhone(this, deviceId_);
    const QPointer<ModalRoute> picker(ModalRoute::topOf(this));
    const std::optional<QString> chosen = co_await std::move(picking);
    if (!chosen || !self || !self->mounted_) co_return;
    if (DeviceStageScope* stage = DeviceStageScope::maybeOf(this); stage && stage->openPhone()) {
        const DeviceStageScope::OpenPhone open = stage->openPhone();   // the shell may replace the stage
        co_await open(*chosen);
        co_return;
    }
    const QPointer<Navigator> root(Navigator::rootOf(this));
    const QPointer<Navigator> own(Navigator::of(this));
    // The sheet answers as it starts to close and leaves the navigator once its exit ends: the
    // pop waits for that, so that it takes the viewer and not the sheet. Only the picker is
    // waited for; another element over the viewer is not ours to outlast.
    const auto pickerStays = [&own, &picker] {
        if (!own || !picker) return false;
        for (int i = 0; i < own->depth(); ++i) {
            if (own->pageAt(i) == picker) return true;
        }
        return false;
    };
    while (pickerStays()) {
        auto left = std::make_shared<SharedCompletion<void>>();
        const QList<QMetaObject::Connection> watches{
            connect(own, &Navigator::popped, this, [left] { left->complete(); }),
            connect(own, &Navigator::removed, this, [left] { left->complete(); }),
            connect(own, &QObject::destroyed, this, [left] { left->complete(); }),
            connect(picker, &QObject::destroyed, this, [left] { left->complete(); })};
        co_await left->future();
        if (!self) co_return;
        for (const QMetaObject::Connection& watch : watches) disconnect(watch);
    }
    if (!self || !self->mounted_) co_return;
    // It pops only itself: an element still over it is not the user's choice to close.
    QWidget* top = own ? own->top() : nullptr;
    if (top && (top == this || top->isAncestorOf(this))) own->maybePop();
    if (root) co_await openPhone(root, *chosen);
}

void ViewerScreen::renew() {
    if (mounted_) detach(pushScreen(this, new SubscriptionScreen(deviceId_)), screenActionsArea);
}

void ViewerScreen::showDetails() {
    if (!mounted_) return;
    const QPointer<Navigator> navigator(Navigator::of(this));
    if (!navigator) return;
    const QString id = deviceId_;
    navigator->maybePop();   // takes the viewer away
    if (navigator) navigator->push(new DeviceDetailScreen(id));
}

void ViewerScreen::installApk() {
    if (mounted_) detach(showInstallApkSheet(this, deviceId_), screenActionsArea);
}

// ---- Proxy

ViewerProxySwitch* ViewerScreen::proxyFor() {
    if (proxySwitch_) return proxySwitch_;
    const RozorOdive* shown = phone();
    if (!app_ || !mounted_ || !shown || shown->sharedFrom) return nullptr;
    proxySwitch_ = new ViewerProxySwitch(*app_, deviceId_, this);
    connect(proxySwitch_, &ViewerProxySwitch::changed, this, [this] {
        if (mounted_) changed();
    });
    return proxySwitch_;
}

void ViewerScreen::toggleProxy() {
    if (!proxySwitch_ || !mounted_) return;
    const QPointer self(this);
    detach(proxySwitch_->toggle(this, [self] {
        if (self) self->closeTray();
    }), screenActionsArea);
}

// ---- Reporting, leaving, the panel

void ViewerScreen::reportProblem() {
    if (mounted_) detach(sendReport(), screenActionsArea);
}

QCoro::Task<> ViewerScreen::sendReport() {
    QPointer self(this);
    std::optional<QByteArray> picture = pngFrame_;
    if (!picture) picture = co_await stream_->captureFrame();
    if (!self || !self->mounted_) co_return;
    co_await reportStreamingProblem(this, deviceId_, picture);
}

// Leaving keeps the last screen first, at most 1500 ms on the clock; the phone keeps running.
void ViewerScreen::disconnectPhone() { leave(); }

// ---- What the controls reach and show

ViewerActions ViewerScreen::controlActions() {
    const QPointer self(this);
    const auto call = [self](void (ViewerScreen::*member)()) {
        return [self, member] {
            if (self) (self.data()->*member)();
        };
    };
    ViewerActions actions;
    actions.send = [self](const StreamInput& input) {
        if (self) self->sendInput(input);
    };
    actions.screenshot = call(&ViewerScreen::screenshot);
    actions.toggleSound = call(&ViewerScreen::toggleAudio);
    actions.toggleFullscreen = call(&ViewerScreen::toggleFullscreen);
    actions.rotate = call(&ViewerScreen::rotateStep);
    actions.paste = call(&ViewerScreen::pasteText);
    actions.installApk = call(&ViewerScreen::installApk);
    actions.toggleProxy = call(&ViewerScreen::toggleProxy);
    actions.report = call(&ViewerScreen::reportProblem);
    actions.disconnect = call(&ViewerScreen::disconnectPhone);
    actions.switchPhone = call(&ViewerScreen::switchPhone);
    actions.renew = call(&ViewerScreen::renew);
    actions.details = call(&ViewerScreen::showDetails);
    actions.pickQuality = [self](StreamQualityChoice choice) {
        if (self) self->pickQuality(choice);
    };
    actions.proxy = [self] { return self ? self->proxyFor() : nullptr; };
    return actions;
}

ViewerFacts ViewerScreen::controlFacts() const {
    ViewerFacts facts;
    facts.phone = phone();
    facts.app = app_;
    facts.latencyMs = conn().pill.ms;
    facts.quality = conn().pill.quality;
    facts.loading = conn().loading;
    facts.gatewayQuality = stream_->stats().gatewayQuality();
    facts.fullscreen = windowControl_->fullscreen();
    facts.hasSound = audioReady_;
    facts.muted = mutedForThisDevice();
    return facts;
}

ViewerPanel* ViewerScreen::viewerPanel() const {
    ViewerPanel* panel = columns_->panel();
    return panel && panel->isVisible() ? panel : nullptr;
}

QWidget* ViewerScreen::sideFocus() const { return columns_->sidePanel(); }
ViewerTour* ViewerScreen::tour() const { return tour_->tour(); }
ViewerProxySwitch* ViewerScreen::proxySwitch() const { return proxySwitch_; }

QWidget* ViewerScreen::controlsWidget(bool aboutMoving) const {
    if (QWidget* orb = controlOrb()) return orb;
    if (QWidget* tab = edgeTab()) return tab;
    ViewerPanel* panel = viewerPanel();
    if (!panel || aboutMoving) return nullptr;
    return panel->railIcon(ViewerPanel::showControlsKey);
}
