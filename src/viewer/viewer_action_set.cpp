#include "viewer/viewer_action_set.h"

#include "api/api_exception.h"
#include "billing/subscription_screen.h"
#include "files/install_apk_sheet.h"
#include "models/rozor_odive.h"
#include "phones/device_detail_screen.h"
#include "records/api_screenshot.h"
#include "state/app_state.h"
#include "state/previews_area.h"
#include "state/stream_settings_area.h"
#include "stream/phone_stream.h"
#include "stream/stream_input.h"
#include "stream/stream_stats.h"
#include "support/report_streaming_problem.h"
#include "util/detach.h"
#include "util/shared_completion.h"
#include "viewer/device_stage.h"
#include "viewer/open_phone.h"
#include "viewer/viewer_proxy_switch.h"
#include "widgets/modal_route.h"
#include "widgets/navigator.h"
#include "widgets/page_opening.h"
#include "widgets/phone_picker_sheet.h"
#include "widgets/toast.h"

#include <QWidget>
#include <qcoro/qcorofuture.h>

#include <memory>

namespace {

const QString actionSetArea = QStringLiteral("viewer[actions]");
const QString screenshotPicturesFolder = QStringLiteral("/sdcard/Pictures");

// The folder of a path on the phone: what comes before its last "/", unless that is the first
// character.
QString screenshotParentOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash > 0 ? path.left(slash) : QString();
}

}  // namespace

ViewerActionSet::ViewerActionSet(QString deviceId, PhoneStream& stream, Hooks hooks, QWidget* viewer)
    : QObject(viewer), deviceId_(std::move(deviceId)), stream_(stream), hooks_(std::move(hooks)), viewer_(viewer) {}

void ViewerActionSet::dispose() {
    if (proxySwitch_) proxySwitch_->dispose();
}

// ---- Screenshot

void ViewerActionSet::screenshot() {
    if (screenshotBusy_ || !mounted() || !hooks_.app()) return;
    // Busy before the request leaves, so that a second press in the same turn is ignored.
    screenshotBusy_ = true;
    detach(takeScreenshot(), actionSetArea);
}

QCoro::Task<> ViewerActionSet::takeScreenshot() {
    QPointer self(this);
    const QPointer<AppState> app = hooks_.app();
    hooks_.tick(HapticImpact::medium);
    hooks_.changed();
    std::exception_ptr other;
    try {
        const ApiScreenshot shot = co_await app->previews().takeScreenshot(deviceId_);
        if (self && self->mounted()) {
            const QString folder = screenshotParentOf(shot.path());
            ToastOptions options;
            options.actionLabel = QStringLiteral("View");
            options.onAction = [self, folder] {
                if (self) self->hooks_.openFiles(folder.isEmpty() ? screenshotPicturesFolder : folder);
            };
            self->hooks_.toast(QStringLiteral("Screenshot saved to Pictures"), options);
        }
    } catch (const ApiException& error) {
        if (self && self->mounted()) {
            const QString text = error.isDeviceNotRunning() ? QStringLiteral("The phone is not running")
                                                            : QStringLiteral("Screenshot failed: ") + userMessage(std::current_exception());
            self->hooks_.toast(text, ToastOptions::warning());
        }
    } catch (...) {
        other = std::current_exception();
    }
    if (self) {
        self->screenshotBusy_ = false;
        if (self->mounted()) self->hooks_.changed();
    }
    if (other) std::rethrow_exception(other);
}

// ---- Quality

void ViewerActionSet::pickQuality(StreamQualityChoice choice) {
    if (!hooks_.app() || !mounted()) return;
    // Re-armed from the phone's stored quality, also after the service refused a change.
    if (choice == StreamQualityChoice::automatic) stream_.stats().rearmAutoQuality();
    detach(applyQuality(choice), actionSetArea);
}

QCoro::Task<> ViewerActionSet::applyQuality(StreamQualityChoice choice) {
    QPointer self(this);
    const QPointer<AppState> app = hooks_.app();
    QString failure;
    try {
        co_await app->streamSettings().setStreamQualityMode(deviceId_, choice);
    } catch (const ApiException& error) {
        failure = error.isForbidden() ? QStringLiteral("This phone's owner sets what it streams at")
                                        : QStringLiteral("Couldn't change the quality");
    } catch (...) {
        failure = QStringLiteral("Couldn't change the quality");
    }
    if (!failure.isEmpty() && self && self->mounted()) self->hooks_.toast(failure, ToastOptions::warning());
}

// ---- Switching phones, renewing, details

void ViewerActionSet::switchPhone() {
    if (mounted()) detach(pickAndSwitch(), actionSetArea);
}

QCoro::Task<> ViewerActionSet::pickAndSwitch() {
    QPointer self(this);
    QWidget* viewer = viewer_;
    // The task runs up to the sheet's opening at once, so the route on top now is the picker's.
    QCoro::Task<std::optional<QString>> picking = pickOtherPhone(viewer, deviceId_);
    const QPointer<ModalRoute> picker(ModalRoute::topOf(viewer));
    const std::optional<QString> chosen = co_await std::move(picking);
    if (!chosen || !self || !self->mounted()) co_return;
    if (DeviceStageScope* stage = DeviceStageScope::maybeOf(viewer); stage && stage->openPhone()) {
        const DeviceStageScope::OpenPhone open = stage->openPhone();   // the shell may replace the stage
        co_await open(*chosen);
        co_return;
    }
    const QPointer<Navigator> root(Navigator::rootOf(viewer));
    const QPointer<Navigator> own(Navigator::of(viewer));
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
    if (!self || !self->mounted()) co_return;
    // It pops only itself: an element still over it is not the user's choice to close.
    QWidget* top = own ? own->top() : nullptr;
    if (top && (top == viewer || top->isAncestorOf(viewer))) own->maybePop();
    if (root) co_await openPhone(root, *chosen);
}

void ViewerActionSet::renew() {
    if (mounted()) detach(pushScreen(viewer_, new SubscriptionScreen(deviceId_)), actionSetArea);
}

void ViewerActionSet::showDetails() {
    if (!mounted()) return;
    const QPointer<Navigator> navigator(Navigator::of(viewer_));
    if (!navigator) return;
    const QString id = deviceId_;
    navigator->maybePop();   // takes the viewer away
    if (navigator) navigator->push(new DeviceDetailScreen(id));
}

void ViewerActionSet::installApk() {
    if (mounted()) detach(showInstallApkSheet(viewer_, deviceId_), actionSetArea);
}

// ---- Proxy

ViewerProxySwitch* ViewerActionSet::proxySwitch() const { return proxySwitch_; }

ViewerProxySwitch* ViewerActionSet::proxyFor() {
    if (proxySwitch_) return proxySwitch_;
    const RozorOdive* shown = hooks_.phone();
    AppState* app = hooks_.app();
    if (!app || !mounted() || !shown || shown->sharedFrom) return nullptr;
    proxySwitch_ = new ViewerProxySwitch(*app, deviceId_, viewer_);
    connect(proxySwitch_, &ViewerProxySwitch::changed, this, [this] {
        if (mounted()) hooks_.changed();
    });
    return proxySwitch_;
}

void ViewerActionSet::toggleProxy() {
    if (!proxySwitch_ || !mounted()) return;
    const QPointer self(this);
    detach(proxySwitch_->toggle(viewer_, [self] {
        if (self) self->hooks_.closeTray();
    }), actionSetArea);
}

// ---- Reporting

void ViewerActionSet::reportProblem() {
    if (mounted()) detach(sendReport(), actionSetArea);
}

QCoro::Task<> ViewerActionSet::sendReport() {
    QPointer self(this);
    std::optional<QByteArray> picture = hooks_.pngFrame();
    if (!picture) picture = co_await stream_.captureFrame();
    if (!self || !self->mounted()) co_return;
    co_await reportStreamingProblem(viewer_, deviceId_, picture);
}

// ---- What the controls reach

ViewerActions ViewerActionSet::actions() {
    const QPointer self(this);
    const auto call = [self](void (ViewerActionSet::*member)()) {
        return [self, member] {
            if (self) (self.data()->*member)();
        };
    };
    // The viewer's own steps: the hooks go with the set, which goes with the viewer.
    const auto hook = [self](ViewerActions::Action Hooks::*member) {
        return [self, member] {
            if (self) (self->hooks_.*member)();
        };
    };
    ViewerActions actions;
    actions.send = [self](const StreamInput& input) {
        if (self) self->hooks_.send(input);
    };
    actions.screenshot = call(&ViewerActionSet::screenshot);
    actions.toggleSound = hook(&Hooks::toggleSound);
    actions.toggleFullscreen = hook(&Hooks::toggleFullscreen);
    actions.rotate = hook(&Hooks::rotate);
    actions.paste = hook(&Hooks::paste);
    actions.installApk = call(&ViewerActionSet::installApk);
    actions.toggleProxy = call(&ViewerActionSet::toggleProxy);
    actions.report = call(&ViewerActionSet::reportProblem);
    // Leaving keeps the last screen first, at most 1500 ms on the clock; the phone keeps running.
    actions.disconnect = hook(&Hooks::leave);
    actions.switchPhone = call(&ViewerActionSet::switchPhone);
    actions.renew = call(&ViewerActionSet::renew);
    actions.details = call(&ViewerActionSet::showDetails);
    actions.pickQuality = [self](StreamQualityChoice choice) {
        if (self) self->pickQuality(choice);
    };
    actions.proxy = [self] { return self ? self->proxyFor() : nullptr; };
    return actions;
}
