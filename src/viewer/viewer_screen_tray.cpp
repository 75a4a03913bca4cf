// The tray of controls, the orb and the edge tab that open it, and the capture chips.
#include "viewer/viewer_screen.h"

#include "files/install_apk_sheet.h"
#include "models/rozor_odive.h"
#include "phones/stream_sizes.h"
#include "site.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "state/preferences_area.h"
#include "state/stream_settings_area.h"
#include "stream/gateway_connection.h"
#include "stream/webrtc_session.h"
#include "theme/curves.h"
#include "util/detach.h"
#include "viewer/clock_tween.h"
#include "viewer/control_handles.h"
#include "viewer/control_tray.h"
#include "viewer/picture_box.h"
#include "viewer/viewer_overlays.h"
#include "viewer/viewer_proxy_switch.h"
#include "widgets/clock_run.h"
#include "widgets/open_article.h"
#include "viewer/snapshot_fade_effect.h"
#include "widgets/mock_android_home.h"

#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace {

// The tray's position is one tween, tray_, running between 0 (closed) and 1 (open). onTrayMoved
// turns its value and target into a status, and a new status goes through changed(), while the
// steps between just move and fade what is already built. The orb and the edge tab take the tray's
// place while that status is closed, and a tap on either opens it. Their place is held live in
// orbAlignment_, which wins over the saved preference once a drag has set it; the end of a drag
// writes it back. Callbacks handed to child widgets hold the viewer through a QPointer, as they
// may run after it is gone.
const QString trayArea = QStringLiteral("viewer[tray]");

// closed and open hold only while the tween is at rest; opening and closing tell which way a
// running one is headed. Unscoped, so a status converts to the int that onTrayMoved compares
// without a cast.
enum TrayStatus { closed, opening, open, closing };

// The transparent layer over the view whose tap closes the tray.
class TapCatcher final : public QWidget {
public:
    TapCatcher(std::function<void()> tap, QWidget* parent) : QWidget(parent), tap_(std::move(tap)) {
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    // Accepting the press keeps it from passing on to the viewer beneath, and makes this layer the
    // one that gets the release.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        event->accept();
        // A press that slides off the layer before the release is not a tap.
        if (rect().contains(event->position().toPoint()) && tap_) tap_();
    }

private:
    std::function<void()> tap_;
};

}  // namespace

// ---- The tray's state

bool ViewerScreen::trayOpen() const { return tray_ && (tray_->value() != 0 || tray_->isRunning()); }
// Before the first opening there is no tween, which counts as closed.
double ViewerScreen::trayValue() const { return tray_ ? tray_->value() : 0; }
ControlTray* ViewerScreen::controlTray() const { return trayCard_ && trayCard_->isVisible() ? trayCard_.data() : nullptr; }

void ViewerScreen::openTray() {
    // A target of 1 covers both opening and open, so a second call does nothing. A tray on its way
    // down has target 0 and can be turned round.
    if (!mounted_ || (tray_ && tray_->target() == 1)) return;
    if (gateway_ || rtc_) detach(readTiming(), QStringLiteral("viewer[stats]"));
    // The tray shows the phone's proxy as it is now.
    if (ViewerProxySwitch* proxy = proxyFor()) detach(proxy->refresh(), QStringLiteral("viewer[proxy]"));
    tick();
    if (!tray_) {
        // Made at the first opening and kept. It is linear because placeTray eases the slide
        // itself, while the fade uses the plain value.
        tray_ = new ClockTween(0, trayOpenTime, Curves::linear(), this);
        connect(tray_, &ClockTween::changed, this, &ViewerScreen::onTrayMoved);
        // The end is listened to as well as the steps: the statuses open and closed need a tween
        // that no longer runs.
        connect(tray_, &ClockTween::finished, this, &ViewerScreen::onTrayMoved);
    }
    tray_->animateTo(1, trayOpenTime);
    // Works out the status now instead of at the tween's first step, so the change to opening is
    // not delayed.
    onTrayMoved();
}

void ViewerScreen::closeTray() {
    if (!tray_ || tray_->target() == 0) return;
    tray_->animateTo(0, trayCloseTime);
    onTrayMoved();
}

// Each step moves the tray and the picture's fade; a change of status rebuilds.
void ViewerScreen::onTrayMoved() {
    if (!mounted_) return;
    // Whether the tween runs is asked before its value: at the very start of an opening the value
    // is still 0, yet the status must be opening, not closed.
    const int status = !tray_->isRunning() ? (tray_->value() == 0 ? closed : open) : (tray_->target() == 1 ? opening : closing);
    // A phone window has no tray: the picture keeps its look there.
    const double shade = chrome_ == ViewerChrome::window ? 1.0 : 1.0 - (1.0 - trayDim) * trayValue();
    // The shade goes from 1 with the tray closed to trayDim with it open; were trayDim 0.4,
    // halfway would give 0.7. The picture and the demo's home screen take the same shade, and
    // either may be absent.
    if (box_) box_->setOpacity(shade);
    if (demoHome_) demoHome_->setOpacity(shade);
    if (status != trayStatus_) {
        // Stored before changed(), because rebuildTray and rebuildHandles read it, and a nested
        // call then finds no difference to act on.
        trayStatus_ = status;
        changed();
        return;
    }
    placeTray();
}

void ViewerScreen::rebuildTray() {
    const ChromeLayout layout = chromeLayout();
    const RozorOdive* shown = phone();
    // Any status but closed keeps the card, so it stays in view while it slides away. The phone
    // and the app state are required here because the inputs below read both without checking
    // again.
    const bool wanted = trayStatus_ != closed && !layout.inWindow && layout.reservedRight == 0 && shown && app_;
    if (!wanted) {
        if (trayCard_) trayCard_->hide();
        if (trayCatcher_) trayCatcher_->hide();
        return;
    }
    const QPointer self(this);
    // Actions that leave the tray for something else close it first.
    const auto closing = [self](auto then) {
        // closeTray merely starts the slide, so the action runs while the tray is still on its way
        // down.
        return [self, then] {
            if (!self) return;
            self->closeTray();
            then(*self);
        };
    };
    ControlTray::Inputs inputs;
    inputs.name = shown->name;
    inputs.streamLabel = streamLabel(*shown);
    inputs.latencyMs = conn().pill.ms;
    inputs.quality = conn().pill.quality;
    if (timing_) inputs.path = timing_->path();
    inputs.qualityMode = app_->streamSettings().streamQualityMode(deviceId_);
    // The quality the gateway reported goes before the one in the phone's record, which is the
    // fallback.
    inputs.currentQuality = gatewayQuality_ ? gatewayQuality_ : shown->stream.quality;
    inputs.pickQuality = [self](StreamQualityChoice choice) {
        if (self) self->pickQuality(choice);
    };
    inputs.sizes = quickStreamSizes();
    inputs.streamWidth = shown->stream.width;
    const QString id = deviceId_;
    inputs.resolution = [self, id](int shortSide, int longSide) {
        if (!self || !self->app_) return;
        // The label is built from the short side: 720 gives "720p".
        detach(setDeviceResolution(self, *self->app_, id, StreamSize{QStringLiteral("%1p").arg(shortSide), shortSide, longSide}), trayArea);
    };
    // No proxy entry is given when there is no switch or it is unsupported. Until the switch has
    // loaded, its on value stays unset, which keeps "not known yet" apart from "off".
    if (ViewerProxySwitch* proxy = proxyFor(); proxy && !proxy->unsupported()) {
        inputs.proxy = ControlTray::Proxy{};
        if (proxy->loaded()) inputs.proxy->on = proxy->on();
        inputs.proxy->busy = proxy->working();
    }
    inputs.toggleProxy = [self] {
        if (self) self->toggleProxy();
    };
    inputs.screenshot = closing([](ViewerScreen& v) { v.screenshot(); });
    inputs.files = closing([](ViewerScreen& v) { v.openFiles(); });
    inputs.installApk = closing([id](ViewerScreen& v) { detach(showInstallApkSheet(&v, id), trayArea); });
    inputs.hasSound = audioReady_;
    inputs.muted = mutedForThisDevice();
    inputs.toggleSound = [self] {
        if (self) self->toggleAudio();
    };
    // Left empty for a phone shared by someone else, so there is no renewal to call.
    if (!shown->sharedFrom) inputs.renew = closing([](ViewerScreen& v) { v.renew(); });
    // Switching needs a second phone to go to, and applies only to the viewer inside the app.
    if (chrome_ == ViewerChrome::inApp && app_->phones().devices().size() >= 2)
        inputs.switchPhone = closing([](ViewerScreen& v) { v.switchPhone(); });
    // Not wrapped in closing, like the sound and proxy toggles: the callback itself leaves the
    // tray as it is.
    inputs.disconnect = [self] {
        if (self) self->disconnectPhone();
    };
    inputs.report = closing([](ViewerScreen& v) { v.reportProblem(); });
    inputs.details = closing([](ViewerScreen& v) { v.showDetails(); });
    inputs.help = [self] {
        if (self) detach(openArticle(self, Site::kbArticle(ControlTray::helpPath)), trayArea);
    };

    // Made before the card: a later child stacks above an earlier one, so the card starts out on
    // top and receives its own taps.
    if (!trayCatcher_) {
        trayCatcher_ = new TapCatcher([self] {
            if (self) self->closeTray();
        }, this);
        trayCatcher_->setAccessibleName(QStringLiteral("Close the controls"));
    }
    if (!trayCard_) {
        trayCard_ = new ControlTray(std::move(inputs), this);
        trayCard_->setGraphicsEffect(new SnapshotFadeEffect(trayCard_));
    } else {
        trayCard_->setInputs(std::move(inputs));
        // The effect must not go on showing the card as it was before these inputs.
        if (auto* fade = qobject_cast<SnapshotFadeEffect*>(trayCard_->graphicsEffect())) fade->invalidate();
    }
    trayCatcher_->show();
    trayCard_->show();
}

// 14 from the sides and the bottom; it slides up from 1.1 of its height below, eased out
// cubically, and fades in.
void ViewerScreen::placeTray() {
    if (trayCatcher_) trayCatcher_->setGeometry(rect());
    // isHidden() asks whether the card itself was hidden, so it is still placed while the viewer
    // as a whole is not on screen.
    if (!trayCard_ || trayCard_->isHidden()) return;
    const int width = std::max(0, this->width() - 2 * trayMargin);
    const int height = std::min(trayCard_->heightForWidth(width), std::max(0, this->height() - 2 * trayMargin));
    const double shown = Curves::easeOutCubic().valueForProgress(trayValue());
    const int rest = this->height() - trayMargin - height;
    // For a card 400 high, an eased value of 0 puts the top 440 below its rest, 26 past the view's
    // bottom edge with a margin of 14; 0.9 leaves 44 to go.
    const int top = rest + int(std::round((1 - shown) * 1.1 * height));
    trayCard_->setGeometry(trayMargin, top, width, height);
    if (auto* fade = qobject_cast<SnapshotFadeEffect*>(trayCard_->graphicsEffect())) {
        // The opacity follows the unrounded, uneased value. A mere change of layout leaves it
        // equal and skips the update.
        if (fade->opacity() != trayValue()) {
            fade->setOpacity(trayValue());
            trayCard_->fadeChanged();
        }
    }
}

// ---- Orb and edge tab

ControlOrb* ViewerScreen::controlOrb() const { return orb_ && orb_->isVisible() ? orb_.data() : nullptr; }
EdgeTab* ViewerScreen::edgeTab() const { return tab_ && tab_->isVisible() ? tab_.data() : nullptr; }

// Both axes run from -1 to 1: left to right, and top to bottom. The live place comes first, then
// the preferences; without app state it is the right edge, slightly above the middle.
QPointF ViewerScreen::orbAt() const {
    if (orbAlignment_) return *orbAlignment_;
    if (!app_) return {1, -0.1};
    const Preferences& prefs = app_->preferences().preferences();
    return {prefs.controlSide == ControlSide::left ? -1.0 : 1.0, prefs.controlOffset()};
}

ControlSide ViewerScreen::tabSide() const { return orbAt().x() >= 0 ? ControlSide::right : ControlSide::left; }

// While the settling run lasts it decides the stretch, and the pull is ignored. The elastic curve
// overshoots 1, so the result dips below zero on the way: from 0.5, a curve value of 1.1 gives
// -0.05, which flattens the tab.
double ViewerScreen::tabStretch() const {
    if (tabSettle_ && tabSettle_->isRunning()) {
        if (!tabRelaxFrom_) return 0;
        QEasingCurve spring(QEasingCurve::OutElastic);
        spring.setPeriod(tabSpringPeriod);
        return *tabRelaxFrom_ * (1 - spring.valueForProgress(tabSettle_->progress()));
    }
    return tabPull_;
}

void ViewerScreen::rebuildHandles() {
    const ChromeLayout layout = chromeLayout();
    // The handles need the tray fully closed, while rebuildTray shows the card for every other
    // status, so the two are never wanted together.
    const bool room = !layout.inWindow && layout.reservedRight == 0 && trayStatus_ == closed && app_ && phone();
    const ControlStyle style = app_ ? app_->preferences().preferences().controlStyle : ControlStyle(ControlStyle::floating);
    const QPointer self(this);
    const auto tap = [self] {
        if (self) self->openTray();
    };
    if (room && style == ControlStyle::floating) {
        if (!orb_) {
            ControlHandle::Drag drag;
            drag.start = [self] {
                if (!self) return;
                // Kept on the viewer as well as on the orb, so a rebuild in the middle of a drag
                // can set the same look again.
                self->orbDragging_ = true;
                if (self->orb_) self->orb_->setDragging(true);
            };
            drag.update = [self](QPointF delta) {
                if (self) self->dragOrb(delta);
            };
            drag.end = [self] {
                if (self) self->settleOrb();
            };
            orb_ = new ControlOrb(tap, drag, this);
        }
        orb_->setState(conn().pill.quality, conn().pill.ms, conn().loading);
        orb_->setDragging(orbDragging_);
        orb_->show();
    } else if (orb_) {
        // Hidden and kept: the next rebuild with room for it reuses the same orb and its
        // callbacks.
        orb_->hide();
    }
    if (room && style == ControlStyle::edgeTab) {
        if (!tab_) {
            ControlHandle::Drag drag;
            drag.update = [self](QPointF delta) {
                if (self) self->dragTab(delta);
            };
            drag.end = [self] {
                if (self) self->releaseTab();
            };
            tab_ = new EdgeTab(tap, drag, this);
        }
        tab_->setState(conn().pill.quality, conn().pill.ms, conn().loading);
        tab_->setSide(tabSide());
        tab_->setStretch(tabStretch());
        tab_->show();
    } else if (tab_) {
        tab_->hide();
    }
}

void ViewerScreen::placeHandles() {
    const QPointF at = orbAt();
    const auto place = [&](QWidget* handle, int padding, double x) {
        // The alignment is spread over the space the handle leaves free. With a width of 400, a
        // padding of 10 and a handle 60 wide, the span is 320: x = 1 gives 330 and x = 0 gives
        // 170. A view smaller than the handle has a span of 0.
        const double spanX = std::max(0, width() - 2 * padding - handle->width());
        const double spanY = std::max(0, height() - handle->height());
        handle->move(int(std::round(padding + (x + 1) / 2 * spanX)), int(std::round((at.y() + 1) / 2 * spanY)));
    };
    // The orb's glow reaches past its disc: its disc keeps 20 from the edge.
    if (orb_ && !orb_->isHidden()) place(orb_, orbPadding - ControlOrb::glow, at.x());
    if (tab_ && !tab_->isHidden()) {
        // Side and stretch are set before placing, since place() measures the widget as it then
        // is.
        tab_->setSide(tabSide());
        tab_->setStretch(tabStretch());
        place(tab_, 0, tabSide() == ControlSide::right ? 1.0 : -1.0);
        // Placed as the tab at rest, so its middle stays put while it stretches and flattens.
        const int rest = tab_->sizeFor(0).height();
        // In a view 800 high with y = 0, a tab 100 high at rest starts at 350. Flattened to 80 it
        // starts at 360, and its middle is 400 both times.
        const int top = int(std::round((at.y() + 1) / 2 * std::max(0, height() - rest))) + (rest - tab_->height()) / 2;
        tab_->move(tab_->x(), top);
    }
}

void ViewerScreen::dragOrb(QPointF delta) {
    const QPointF a = orbAt();
    const double w = std::max(1, width());
    const double h = std::max(1, height());
    // One unit of alignment is half the view, so 50 pixels in a width of 400 add 0.25. The floor
    // of 1 on both sizes keeps the division from zero.
    orbAlignment_ = QPointF(std::clamp(a.x() + delta.x() / (w / 2), -1.0, 1.0), std::clamp(a.y() + delta.y() / (h / 2), -orbYLimit, orbYLimit));
    placeHandles();
}

// Ends a drag of either handle: the place snaps to the nearer side, with the exact middle counting
// as right, and is saved if it differs from the preferences.
void ViewerScreen::settleOrb() {
    const QPointF a = orbAt();
    const ControlSide side = a.x() >= 0 ? ControlSide::right : ControlSide::left;
    // In the thousandths the preferences keep, so a drag back to the same place saves nothing.
    const double y = std::round(a.y() * 1000) / 1000;
    orbDragging_ = false;
    // Stays set after the drag, so the handle does not wait for the preferences to catch up.
    orbAlignment_ = QPointF(side == ControlSide::right ? 1.0 : -1.0, y);
    if (orb_) orb_->setDragging(false);
    placeHandles();
    if (!app_) return;
    const Preferences& prefs = app_->preferences().preferences();
    if (side == prefs.controlSide && y == prefs.controlOffset()) return;
    savePosition(side, y);
}

// An empty argument leaves that preference alone: a flip of the tab saves just its side, and the
// height follows on release.
void ViewerScreen::savePosition(std::optional<ControlSide> side, std::optional<double> offset) {
    if (!app_) return;
    auto change = [side, offset](Preferences& prefs) {
        if (side) prefs.controlSide = *side;
        if (offset) prefs.setControlOffset(*offset);
    };
    // Fire and forget: the handle keeps its live place whatever the service says.
    detach(app_->preferences().updatePreferences(change), QStringLiteral("viewer[controls]"));
}

void ViewerScreen::dragTab(QPointF delta) {
    const double w = std::max(1, width());
    const double h = std::max(1, height());
    const QPointF a = orbAt();
    ControlSide side = tabSide();
    // Positive means away from the tab's own edge, whichever side it is on.
    const double inward = side == ControlSide::right ? -delta.x() : delta.x();
    // The pull adds up as a share of the width: 40 pixels inward in a width of 400 add 0.1.
    // Stopping at 0 means a push against the edge builds no debt to be pulled back first.
    double pull = std::clamp(tabPull_ + inward / w, 0.0, 1.0);
    double x = a.x();
    if (pull >= tabFlipPull) {
        side = side == ControlSide::right ? ControlSide::left : ControlSide::right;
        x = side == ControlSide::right ? 1.0 : -1.0;
        // The pull starts again from the other side. Going on in the same direction now counts as
        // outward and stays at 0, so the tab does not flip straight back.
        pull = 0;
        tick(HapticImpact::medium);
        relaxTab(0.5);
        savePosition(side, std::nullopt);
    }
    tabPull_ = pull;
    orbAlignment_ = QPointF(x, std::clamp(a.y() + delta.y() / (h / 2), -orbYLimit, orbYLimit));
    placeHandles();
}

void ViewerScreen::releaseTab() {
    // Read before it is cleared below. After a flip the pull may be 0, and the spring that the
    // flip started is then left to run on.
    if (tabPull_ > 0) relaxTab(tabPull_);
    tabPull_ = 0;
    settleOrb();
}

void ViewerScreen::relaxTab(double from) {
    // Set before the run starts, because tabStretch reads it as soon as the run is under way. Each
    // step then calls placeHandles, which asks for the new stretch.
    tabRelaxFrom_ = from;
    if (!tabSettle_) {
        tabSettle_ = new ClockRun(tabSettleTime, this);
        connect(tabSettle_, &ClockRun::changed, this, &ViewerScreen::placeHandles);
    }
    tabSettle_->start();
}

// ---- Capture chips

QList<CaptureOnChip*> ViewerScreen::captureChips() const {
    QList<CaptureOnChip*> shown;
    for (CaptureOnChip* chip : {cameraChip_.data(), micChip_.data()}) {
        if (chip && chip->isVisible()) shown.append(chip);
    }
    return shown;
}

void ViewerScreen::rebuildChips() {
    const QPointer self(this);
    // A chip is made the first time its capture is live and hidden, not deleted, when it stops.
    // With no session, neither capture counts as live.
    const auto chip = [&](QPointer<CaptureOnChip>& held, bool live, const QString& label, Capture kind) {
        if (!live) {
            if (held) held->hide();
            return;
        }
        if (!held) held = new CaptureOnChip(label, [self, kind] {
            if (self) detach(self->stopCapture(kind), kind == Capture::camera ? QStringLiteral("viewer[camera]") : QStringLiteral("viewer[mic]"));
        }, this);
        held->show();
    };
    chip(cameraChip_, rtc_ && rtc_->cameraLive(), cameraOnText, Capture::camera);
    chip(micChip_, rtc_ && rtc_->micLive(), micOnText, Capture::mic);
}

QCoro::Task<> ViewerScreen::stopCapture(Capture kind) {
    QPointer self(this);
    nextCaptureTurn(kind);
    // A retry may retire the session while it stops: what follows reads only the viewer.
    if (const QPointer<WebRtcSession> session = rtc_.get()) {
        if (kind == Capture::camera) co_await session->stopCamera();
        else co_await session->stopMic();
    }
    // The viewer may have been destroyed or unmounted during the wait, so self is tested before
    // any member is touched.
    if (!self || !self->mounted_) co_return;
    // The gateway is looked up after the wait, not before, so the message goes over the link held
    // now, if there is one.
    if (self->gateway_) {
        if (kind == Capture::camera) self->gateway_->sendCameraState(QStringLiteral("stopped"), QStringLiteral("user"));
        else self->gateway_->sendMicState(QStringLiteral("stopped"), QStringLiteral("user"));
    }
    self->changed();
}
