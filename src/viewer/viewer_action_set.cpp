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
    if (screenshotAction_.busy() || !mounted() || !hooks_.app()) return;
    const QPointer<AppState> app = hooks_.app();
    // Busy before the request leaves, so that a second press in the same turn is ignored.
    screenshotAction_.start(
        [this, app] {
            hooks_.tick(HapticImpact::medium);
            hooks_.changed();
            return app->previews().takeScreenshot(deviceId_);
        },
        [this](const ApiScreenshot& shot) {
            if (!mounted()) return;
            const QString folder = screenshotParentOf(shot.path());
            ToastOptions options;
            options.actionLabel = QStringLiteral("View");
            options.onAction = life_.guard([this, folder] { hooks_.openFiles(folder.isEmpty() ? screenshotPicturesFolder : folder); });
            hooks_.toast(QStringLiteral("Screenshot saved to Pictures"), options);
            hooks_.changed();
        },
        [this](const ActionFailure& failure) {
            if (!mounted()) return;
            // A fault that is not the service's is logged, not shown.
            if (failure.refusal) {
                hooks_.toast(failure.refusal->isDeviceNotRunning() ? QStringLiteral("The phone is not running")
                                                                   : QStringLiteral("Screenshot failed: ") + failure.message,
                             ToastOptions::warning());
            }
            hooks_.changed();
        });
}

// ---- Quality

void ViewerActionSet::pickQuality(StreamQualityChoice choice) {
    if (!hooks_.app() || !mounted()) return;
    // Re-armed from the phone's stored quality, also after the service refused a change.
    if (choice == StreamQualityChoice::automatic) stream_.stats().rearmAutoQuality();
    const QPointer<AppState> app = hooks_.app();
    qualityAction_.start([app, id = deviceId_, choice] { return app->streamSettings().setStreamQualityMode(id, choice); }, [] {},
                         [this](const ActionFailure& failure) {
                             if (!mounted()) return;
                             hooks_.toast(failure.refusal && failure.refusal->isForbidden()
                                              ? QStringLiteral("This phone's owner sets what it streams at")
                                              : QStringLiteral("Couldn't change the quality"),
                                          ToastOptions::warning());
                         });
}

// ---- Switching phones, renewing, details

namespace {

// The sheet answers as it starts to close and leaves the navigator once its exit ends: this
// ends once the picker has left `own`.
QCoro::Task<> pickerLeft(QPointer<Navigator> own, QPointer<ModalRoute> picker) {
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
            QObject::connect(own, &Navigator::popped, own, [left] { left->complete(); }),
            QObject::connect(own, &Navigator::removed, own, [left] { left->complete(); }),
            QObject::connect(own, &QObject::destroyed, [left] { left->complete(); }),
            QObject::connect(picker, &QObject::destroyed, [left] { left->complete(); })};
        co_await left->future();
        for (const QMetaObject::Connection& watch : watches) QObject::disconnect(watch);
    }
}

// Holds the shell's callback and the phone for as long as the opening runs.
QCoro::Task<> openThrough(DeviceStageScope::OpenPhone open, QString phoneId) { co_await open(phoneId); }

}  // namespace

void ViewerActionSet::switchPhone() {
    if (!mounted()) return;
    // The task runs up to the sheet's opening at once, so the route on top now is the picker's.
    QCoro::Task<std::optional<QString>> picking = pickOtherPhone(viewer_, deviceId_);
    const QPointer<ModalRoute> picker(ModalRoute::topOf(viewer_));
    life_.start(std::move(picking), actionSetArea, [this, picker](const std::optional<QString>& chosen) {
        if (chosen && mounted()) switchTo(*chosen, picker);
    });
}

void ViewerActionSet::switchTo(const QString& chosen, QPointer<ModalRoute> picker) {
    QWidget* viewer = viewer_;
    if (DeviceStageScope* stage = DeviceStageScope::maybeOf(viewer); stage && stage->openPhone()) {
        const DeviceStageScope::OpenPhone open = stage->openPhone();   // the shell may replace the stage
        detach(openThrough(open, chosen), actionSetArea);
        return;
    }
    const QPointer<Navigator> root(Navigator::rootOf(viewer));
    const QPointer<Navigator> own(Navigator::of(viewer));
    // The pop waits for the picker to leave, so that it takes the viewer and not the sheet. Only
    // the picker is waited for; another element over the viewer is not ours to outlast.
    life_.start(pickerLeft(own, picker), actionSetArea, [this, viewer, root, own, chosen] {
        if (!mounted()) return;
        // It pops only itself: an element still over it is not the user's choice to close.
        QWidget* top = own ? own->top() : nullptr;
        if (top && (top == viewer || top->isAncestorOf(viewer))) own->maybePop();
        if (root) detach(openPhone(root, chosen), actionSetArea);
    });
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
    detach(proxySwitch_->toggle(viewer_, life_.guard([this] { hooks_.closeTray(); })), actionSetArea);
}

// ---- Reporting

namespace {

// The PNG frame on screen, or else one taken from the stream.
QCoro::Task<std::optional<QByteArray>> reportPicture(std::optional<QByteArray> onScreen, PhoneStream& stream) {
    if (onScreen) co_return onScreen;
    co_return co_await stream.captureFrame();
}

}  // namespace

void ViewerActionSet::reportProblem() {
    if (!mounted()) return;
    life_.start(reportPicture(hooks_.pngFrame(), stream_), actionSetArea, [this](std::optional<QByteArray> picture) {
        if (mounted()) detach(reportStreamingProblem(viewer_, deviceId_, std::move(picture)), actionSetArea);
    });
}

// ---- What the controls reach

ViewerActions ViewerActionSet::actions() {
    const auto call = [this](void (ViewerActionSet::*member)()) {
        return life_.guard([this, member] { (this->*member)(); });
    };
    // The viewer's own steps: the hooks go with the set, which goes with the viewer.
    const auto hook = [this](ViewerActions::Action Hooks::*member) {
        return life_.guard([this, member] { (hooks_.*member)(); });
    };
    ViewerActions actions;
    actions.send = life_.guard([this](const StreamInput& input) { hooks_.send(input); });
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
    actions.pickQuality = life_.guard([this](StreamQualityChoice choice) { pickQuality(choice); });
    // A question, which a guard cannot answer for.
    actions.proxy = [self = QPointer(this)] { return self ? self->proxyFor() : nullptr; };
    return actions;
}
