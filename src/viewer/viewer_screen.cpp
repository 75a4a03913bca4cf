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
#include "stream/stream_service.h"
#include "stream/stream_session_calls.h"
#include "util/clock.h"
#include "util/detach.h"
#include "viewer/device_keyboard_field.h"
#include "viewer/viewer_side_panel.h"
#include "widgets/after_frame.h"
#include "widgets/toast.h"
#include "viewer/clipboard_bridge.h"
#include "viewer/picture_box.h"
#include "viewer/pointer_input.h"
#include "widgets/mock_android_home.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QDebug>
#include <QShowEvent>
#include <QVariantMap>

namespace {

const QString lifecycleArea = QStringLiteral("viewer[lifecycle]");

}  // namespace

// Helpers are built in dependency order: actions_ comes before columns_, keys_ and tray_, because
// each of those is handed actions_->actions() straight away. The hooks are lambdas that read
// members only when called, so they may name helpers built further down, but a helper that called
// such a hook from its own constructor would meet a null pointer. app_ stays null here;
// afterFirstFrame() sets it.
ViewerScreen::ViewerScreen(QString deviceId, ViewerChrome chrome, OnClose onClose, QWidget* parent)
    : QWidget(parent), deviceId_(std::move(deviceId)), chrome_(chrome), onClose_(std::move(onClose)),
      stream_(new PhoneStream(deviceId_, Clock::current(), streamNeeds(), this)),
      keyboardLink_(new ViewerKeyboardLink(*stream_, keyboardLinkHooks(), this)) {
    subscribeStream();
    setAccessibleName(QStringLiteral("Phone screen"));
    setFocusPolicy(Qt::StrongFocus);
    // Read from the stream's clock at construction, so the time before the widget is first shown
    // counts too.
    openWatchMs_ = stream_->clock().nowMs();
    actions_ = new ViewerActionSet(deviceId_, *stream_,
                                   {.mounted = [this] { return mounted_; },
                                    .app = [this] { return app_.data(); },
                                    .phone = [this] { return phone(); },
                                    .changed = [this] { changed(); },
                                    .toast = [this](const QString& text, ToastOptions options) { showToast(text, std::move(options)); },
                                    .tick = [this](HapticImpact kind) { tick(kind); },
                                    .openFiles = [this](std::optional<QString> path) { openFiles(std::move(path)); },
                                    .closeTray = [this] { closeTray(); },
                                    .pngFrame = [this] { return pngFrame_; },
                                    .send = [this](const StreamInput& input) { sendInput(input); },
                                    .toggleSound = [this] { toggleAudio(); },
                                    .toggleFullscreen = [this] { toggleFullscreen(); },
                                    .rotate = [this] { rotateStep(); },
                                    .paste = [this] { pasteText(); },
                                    .leave = [this] { leave(); }},
                                   this);
    columns_ = new ViewerColumns(deviceId_, chrome_ == ViewerChrome::window, actions_->actions(),
                                 {.changed = [this] { changed(); },
                                  .takeKeys = [this] {
                                      // Qt remembers a setFocus() on a hidden widget and grants it
                                      // when the widget appears, so a hidden or disabled viewer
                                      // must not ask for the keys.
                                      if (isVisible() && isEnabled()) setFocus(Qt::OtherFocusReason);
                                  }},
                                 this);
    tour_ = new TourGuide({.changed = [this] { changed(); },
                           .control = [this](bool aboutMoving) { return controlsWidget(aboutMoving); },
                           .freeArea = [this] { return freeArea(); }},
                          this);
    // lockAspect has a value at any time: the stream's aspect, else the loading aspect, else 0.45,
    // which makes a picture 800 high 360 wide. columnsWidth counts the side panel only while one
    // of its pages is open.
    windowControl_ = new ViewerWindowControl(
        chrome_ == ViewerChrome::window,
        {.changed = [this] { changed(); },
         .zoomed = [this] {
             // A zoom step lays the surface out again and rebuilds the controls directly, without
             // the full round of changed().
             layoutSurface();
             rebuildChrome();
         },
         .aspect = [this] { return conn().aspect; },
         .lockAspect = [this] { return conn().aspect.value_or(loadingAspect().value_or(loadingAspectFallback)); },
         .columnsWidth = [this] { return chromeLayout().panelWidth + (columns_->side() ? sidePanelWidth : 0); }},
        this);
    // keyHooks() and trayHooks() read actions_ while they run, so these two lines must stay after
    // its creation.
    keys_ = new ViewerKeys(chrome_ == ViewerChrome::window, keyHooks(), this);
    tray_ = new ViewerTray(deviceId_, chrome_ == ViewerChrome::window, trayHooks(), this);
    captures_ = new ViewerCaptures(stream_->capture(),
                                   {.mounted = [this] { return mounted_; },
                                    .changed = [this] { changed(); },
                                    .toast = [this](const QString& text, ToastOptions options) { showToast(text, std::move(options)); },
                                    .phoneName = [this]() -> std::optional<QString> {
                                        const RozorOdive* shown = phone();
                                        return shown ? std::optional<QString>(shown->name) : std::nullopt;
                                    }},
                                   this);
    lastScreen_ = new LastScreenKeeper(deviceId_, *stream_,
                                       {.app = [this] { return app_.data(); },
                                        .mounted = [this] { return mounted_; },
                                        .pngFrame = [this] { return pngFrame_; },
                                        .box = [this]() -> const PictureBox* { return box_.data(); }},
                                       this);
}

// Runs while the members and child widgets still exist; QWidget's destructor deletes the children
// only later. If the viewer was already disposed, the call returns at once.
ViewerScreen::~ViewerScreen() { dispose(); }

// False until afterFirstFrame() has taken the application state, so before that a viewer counts as
// neither demo nor live for certain. Once app_ is set, the missing service is what marks the demo.
bool ViewerScreen::demo() const { return app_ && !service_; }

void ViewerScreen::log(const QString& area, const QString& text) { PhoneStream::log(area, text); }

// The timer comes from the stream's clock, so both run on the same time, and it has the viewer as
// its parent. It is returned without an interval; the caller gives one when starting it.
ClockTimer* ViewerScreen::timer(bool singleShot) {
    ClockTimer* made = stream_->clock().createTimer(this);
    made->setSingleShot(singleShot);
    return made;
}

void ViewerScreen::start() {
    // showEvent() calls this on each show, so hiding and showing the viewer again must not start
    // it twice, and a disposed viewer must not start at all.
    if (started_ || !mounted_) return;
    started_ = true;
    // The connection is kept so that dispose() can cut it by itself.
    lifeCycleWatch_ = connect(&LifeCycle::current(), &LifeCycle::stateChanged, this, &ViewerScreen::onLifeCycle);
    // Taken now: when the viewer goes with its window, the scopes above it are half torn down.
    if (const PhoneWindowScope* window = PhoneWindowScope::of(this)) holdExit_ = window->exitHolder();
    detach(OpenTimes::shared().load(), lifecycleArea);
    lastScreen_->start();
    applySystemUi();
    demoPing_ = timer(false);
    connect(demoPing_, &ClockTimer::timeout, this, &ViewerScreen::demoPingTick);
    demoPing_->start(demoPingPeriod);
    // This callback is held outside the viewer, so it is tied to life_; dispose() also gives the
    // volume keys back.
    VolumeKeys::capture(true, life_.guard([this](const QString& key) { onVolumeKey(key); }));
    // Keys go to the phone from the start.
    setFocus(Qt::OtherFocusReason);
    // Builds the surface once before app_ is set, so the first frame already has something to
    // show; the state and the stream follow after that frame.
    rebuildSurface();
    afterNextFrame(this, life_.guard([this] { afterFirstFrame(); }));
    update();
}

void ViewerScreen::afterFirstFrame() {
    // The viewer may have been disposed between start() and this frame.
    if (!mounted_) return;
    AppState& app = AppScope::read(this);
    app_ = &app;
    // In demo mode service_ stays null for good, and demo(), the tour and the stream's start below
    // all go by that.
    if (!app.demoMode()) service_ = StreamSessionCalls::serviceOf(app.api());
    app.viewerOpen(true);
    // Remembers that this viewer was counted as open. One disposed before its first frame never
    // was, and dispose() must not count it out.
    viewerCounted_ = true;
    windowControl_->applyKeepAwake(app.preferences().preferences().keepAwake);
    windowControl_->startFullscreen(app.flags().fullscreenPhone());
    // The demo has no service to ask: it goes by the preferences held.
    tour_->consider(app, service_ != nullptr);
    // A wake of the stream waits for the phone's record to say it runs.
    connect(&app, &AppState::changedIn, this, [this](const StateChange& change) {
        if (change.touches(StatePart::phones, deviceId_)) stream_->phoneChanged();
    });
    // Started after the connection above, so a change to the phone's record during the start
    // already reaches phoneChanged().
    if (service_) detach(stream_->start(), QStringLiteral("viewer[session]"));
    changed();
}

// The latency pill of the demo cycles through 18 to 34 ms.
void ViewerScreen::demoPingTick() {
    if (!mounted_) return;
    const int second = stream_->clock().now().time().second();
    // The remainder runs from 0 to 4, in steps of 4 ms. Ticks three seconds apart at seconds 0, 3,
    // 6, 9 and 12 give remainders 0, 3, 1, 4 and 2, so the pill reads 18, 30, 22, 34 and 26.
    stream_->stats().setPill(18 + 4 * (second % 5));
    statsChanged();
}

// The common redraw path that the helpers' changed hooks lead to. The parts are rebuilt first and
// stateChanged goes out last, so a listener finds them up to date.
void ViewerScreen::changed() {
    if (DeviceKeyboardField* field = keys_->keyboardField()) field->follow(keyboardLink_->ime());
    rebuildSurface();
    rebuildStats();
    columns_->rebuildSide();
    rebuildChrome();
    emit stateChanged();
}

// Null before the first frame, after the application state is gone, or when the account has no
// such phone. It is looked up afresh on each call, so check the result before use.
const RozorOdive* ViewerScreen::phone() const {
    return app_ ? app_->phones().deviceOrNull(deviceId_) : nullptr;
}


void ViewerScreen::dispose() {
    if (!mounted_) return;
    // Cleared before anything is stopped, so helpers that ask the mounted hook during the teardown
    // already get false, and a second call does nothing.
    mounted_ = false;
    columns_->stop();
    tour_->stop();
    lastScreen_->stop();
    // The fade timer, the pointer input and the ping timer are made after construction, so a
    // viewer closed early may lack them.
    if (loaderFade_) loaderFade_->stop();
    windowControl_->dispose();
    VolumeKeys::capture(false);
    keys_->dispose();
    keyboardLink_->stop();
    if (pointer_) pointer_->stop();
    disconnect(lifeCycleWatch_);
    if (demoPing_) demoPing_->stop();
    stream_->dispose();
    if (app_ && viewerCounted_) app_->viewerOpen(false);
    keyboardLink_->lowerInsetOnLeaving();
    unwatchRenderer();
    actions_->dispose();
    // In a phone window the process lets the session's close leave before it ends.
    const auto hold = [this](QCoro::Task<> close) {
        if (holdExit_) holdExit_(std::move(close));
        else detach(std::move(close), QStringLiteral("viewer[session]"));
    };
    // Read before leave(), which hands the session's closing over, so the answer does not depend
    // on what leave() does to the id.
    const bool hadSession = stream_->sessionId().has_value();
    stream_->leave(service_, hold);
    // Only a viewer that had a session asks for the preview sync.
    if (hadSession && app_) app_->previews().previewSyncAfterStream(deviceId_);
}

// The viewer starts once shown, where it stands under the application state.
void ViewerScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    start();
}

ViewerKeys::Hooks ViewerScreen::keyHooks() {
    ViewerKeys::Hooks hooks;
    hooks.actions = actions_->actions();
    hooks.changed = [this] { changed(); };
    hooks.toast = [this](const QString& text, ToastOptions options) { showToast(text, std::move(options)); };
    hooks.sidePanel = [this]() -> QWidget* { return columns_->sidePanel(); };
    hooks.touring = [this] { return touring(); };
    hooks.finishTour = [this] { tour_->finish(); };
    hooks.trayOpen = [this] { return trayOpen(); };
    hooks.openTray = [this] { openTray(); };
    hooks.closeTray = [this] { closeTray(); };
    // Haptics count as on until the preferences can be read.
    hooks.hapticsOn = [this] { return !app_ || app_->preferences().preferences().haptics; };
    hooks.linked = [this] { return stream_->link() != nullptr; };
    hooks.canSetRotation = [this] { return stream_->canSetRotation(); };
    // An unknown keyboard state counts as not shown.
    hooks.imeShown = [this] { return keyboardLink_->ime() && keyboardLink_->ime()->shown; };
    hooks.dismissIme = [this] { stream_->dismissIme(); };
    hooks.turned = [this](int turns) {
        pngTurns_ = turns;
        changed();
    };
    hooks.readClipboardSoon = [this] { keyboardLink_->readClipboardSoon(); };
    hooks.pasted = [this](QSet<QString> lines) { keyboardLink_->clipboard().setPasted(std::move(lines)); };
    hooks.typing = [this]() -> TypingBridge& { return keyboardLink_->typing(); };
    hooks.keepLastScreen = [this] { return lastScreen_->keepBeforeLeaving(); };
    hooks.close = onClose_;
    return hooks;
}

ViewerTray::Hooks ViewerScreen::trayHooks() {
    ViewerTray::Hooks hooks;
    hooks.actions = actions_->actions();
    hooks.facts = [this] { return controlFacts(); };
    hooks.mounted = [this] { return mounted_; };
    // True only for a viewer inside the main window whose panels keep no width at the right; a
    // phone window never has this room.
    hooks.room = [this] {
        const ChromeLayout layout = chromeLayout();
        return !layout.inWindow && layout.reservedRight == 0;
    };
    hooks.changed = [this] { changed(); };
    // The live picture and the demo's home screen are separate widgets, and either may not exist
    // yet.
    hooks.shade = [this](double opacity) {
        if (box_) box_->setOpacity(opacity);
        if (demoHome_) demoHome_->setOpacity(opacity);
    };
    hooks.opening = [this] {
        // Without a link or a session there are no figures to read.
        if (stream_->link() || stream_->session()) detach(stream_->stats().read(), QStringLiteral("viewer[stats]"));
        // The tray shows the phone's proxy as it is now.
        if (ViewerProxySwitch* proxy = actions_->proxyFor()) detach(proxy->refresh(), QStringLiteral("viewer[proxy]"));
    };
    hooks.tick = [this](HapticImpact kind) { tick(kind); };
    hooks.streamLabel = [this] {
        const RozorOdive* shown = phone();
        return shown ? streamLabel(*shown) : QString();
    };
    hooks.path = [this] {
        const std::optional<StreamTiming>& timing = stream_->stats().timing();
        return timing ? timing->path() : std::nullopt;
    };
    // Guarded by life_, as are the two stop hooks below, so a tap that arrives late does not reach
    // a viewer that has ended.
    hooks.files = life_.guard([this] { openFiles(); });
    hooks.cameraLive = [this] { return stream_->cameraLive(); };
    hooks.micLive = [this] { return stream_->micLive(); };
    hooks.stopCamera = life_.guard([this] { detach(captures_->stop(ViewerCaptures::Capture::camera), QStringLiteral("viewer[camera]")); });
    hooks.stopMic = life_.guard([this] { detach(captures_->stop(ViewerCaptures::Capture::mic), QStringLiteral("viewer[mic]")); });
    return hooks;
}

// ---- The viewer as its own key focus

DeviceKeyboardField* ViewerScreen::keyboardField() const { return keys_->keyboardField(); }

bool ViewerScreen::event(QEvent* event) {
    // Qt sends ShortcutOverride before it matches shortcuts. Accepting it makes the key arrive as
    // an ordinary press in keyPressEvent(); otherwise a matching application shortcut would take
    // it.
    if (event->type() == QEvent::ShortcutOverride && keys_->claims(static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

// Tab goes to the phone; the viewer's focus never steps on to another control. The side
// panel keeps its own order.
bool ViewerScreen::focusNextPrevChild(bool next) {
    if (keys_->sideFocused()) return QWidget::focusNextPrevChild(next);
    // On false, QWidget goes on to pass the Tab press to keyPressEvent(), which is how it gets to
    // keys_.
    return false;
}

void ViewerScreen::keyPressEvent(QKeyEvent* event) {
    if (keys_->onHardwareKey(event)) event->accept();
    else event->ignore();
}

void ViewerScreen::inputMethodEvent(QInputMethodEvent* event) {
    event->accept();
    // Only committed text is passed on; text still being composed is not forwarded.
    keys_->onCommit(event->commitString());
}

QVariant ViewerScreen::inputMethodQuery(Qt::InputMethodQuery query) const {
    switch (query) {
    // Without this, the platform's input method would not send composed text to a plain widget.
    case Qt::ImEnabled: return true;
    // Asks the input method not to predict words and not to store what is typed.
    case Qt::ImHints: return int(Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
    // Input methods place their candidate window by this rectangle. One pixel in the bottom left
    // corner, y 799 in a viewer 800 high, keeps it at the edge of the picture.
    case Qt::ImCursorRectangle: return QRect(0, height() - 1, 1, 1);
    default: return QWidget::inputMethodQuery(query);
    }
}

void ViewerScreen::showToast(const QString& text, ToastOptions options) {
    // Replaces any area the caller set. The area is worked out when the toast asks for it, so it
    // follows the layout, and the QPointer yields an empty rectangle once the viewer is gone.
    options.over = [self = QPointer(this)] { return self ? self->hintArea() : QRect(); };
    Toast::show(this, text, std::move(options));
}
