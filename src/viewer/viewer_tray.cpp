/*
 * Runs the viewer's control tray with the orb or edge tab that opens it, the layer that closes it
 * on a tap, and the capture chips. A tween between 0 and 1 drives the tray: onMoved() derives a
 * status from it, passes on the picture's fade, and then either reports a changed status or just
 * moves the card. The rebuild functions decide what shows and the place functions give it
 * geometry. Widgets are made when first needed and later hidden instead of deleted. The handles
 * show only while the status is closed, the card only while it is not.
 */
#include "viewer/viewer_tray.h"

#include "files/install_apk_sheet.h"
#include "models/rozor_odive.h"
#include "phones/stream_sizes.h"
#include "site.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "state/preferences_area.h"
#include "state/stream_settings_area.h"
#include "theme/curves.h"
#include "util/detach.h"
#include "viewer/clock_tween.h"
#include "viewer/control_handles.h"
#include "viewer/control_tray.h"
#include "viewer/snapshot_fade_effect.h"
#include "viewer/viewer_overlays.h"
#include "viewer/viewer_proxy_switch.h"
#include "widgets/clock_run.h"
#include "widgets/open_article.h"

#include <QEasingCurve>
#include <QMouseEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

const QString trayArea = QStringLiteral("viewer[tray]");

// The transparent layer over the view whose tap closes the tray.
class TapCatcher final : public QWidget {
public:
    TapCatcher(std::function<void()> tap, QWidget* parent) : QWidget(parent), tap_(std::move(tap)) {
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    // Accepting the press makes this layer receive the release too, and keeps the press from the
    // view beneath.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        event->accept();
        // A press that slides off the layer before it ends does not count as a tap.
        if (rect().contains(event->position().toPoint()) && tap_) tap_();
    }

private:
    std::function<void()> tap_;
};

}  // namespace

// The viewer is the QObject parent and deletes the tray along with itself, so viewer_ is used
// without a check.
ViewerTray::ViewerTray(QString deviceId, bool inWindow, Hooks hooks, QWidget* viewer)
    : QObject(viewer), deviceId_(std::move(deviceId)), inWindow_(inWindow), hooks_(std::move(hooks)), viewer_(viewer) {}

// ---- The tray's state

bool ViewerTray::trayOpen() const { return tray_ && (tray_->value() != 0 || tray_->isRunning()); }
double ViewerTray::trayValue() const { return tray_ ? tray_->value() : 0; }
ControlTray* ViewerTray::controlTray() const { return card_ && card_->isVisible() ? card_.data() : nullptr; }

// The layer getters hand out a widget even while it is hidden, and null before it is first made.
// controlTray(), controlOrb() and edgeTab() give only a visible one.
QWidget* ViewerTray::catcherLayer() const { return catcher_; }
QWidget* ViewerTray::trayLayer() const { return card_; }
QWidget* ViewerTray::orbLayer() const { return orb_; }
QWidget* ViewerTray::tabLayer() const { return tab_; }
QWidget* ViewerTray::cameraLayer() const { return cameraChip_; }
QWidget* ViewerTray::micLayer() const { return micChip_; }

void ViewerTray::open() {
    // The target is tested, not the value: a second open() on the way up does nothing, while one
    // during closing turns the tray round.
    if (!hooks_.mounted() || (tray_ && tray_->target() == 1)) return;
    hooks_.opening();
    hooks_.tick(HapticImpact::light);
    if (!tray_) {
        tray_ = new ClockTween(0, trayOpenTime, Curves::linear(), this);
        connect(tray_, &ClockTween::changed, this, &ViewerTray::onMoved);
        // finished is connected as well, because the status can settle to open or closed only once
        // the tween no longer runs.
        connect(tray_, &ClockTween::finished, this, &ViewerTray::onMoved);
    }
    tray_->animateTo(1, trayOpenTime);
    // Works out the status at once instead of waiting for the tween's first step.
    onMoved();
}

void ViewerTray::close() {
    if (!tray_ || tray_->target() == 0) return;
    tray_->animateTo(0, trayCloseTime);
    onMoved();
}

// Each step moves the tray and the picture's fade; a change of status rebuilds.
void ViewerTray::onMoved() {
    if (!hooks_.mounted()) return;
    const Status status = !tray_->isRunning() ? (tray_->value() == 0 ? Status::closed : Status::open)
                                              : (tray_->target() == 1 ? Status::opening : Status::closing);
    // A phone window has no tray: the picture keeps its look there.
    hooks_.shade(inWindow_ ? 1.0 : 1.0 - (1.0 - trayDim) * trayValue());
    if (status != status_) {
        // Stored before the hook runs, because the rebuild functions read status_ to decide what
        // shows. This path does not place the tray itself.
        status_ = status;
        hooks_.changed();
        return;
    }
    placeTray();
}

// Brings the widgets in line with the hooks and the status. It sets no geometry for the chips,
// handles or card, so place() has to follow for new ones to get their spot.
void ViewerTray::rebuild() {
    rebuildChips();
    rebuildHandles();
    rebuildTray();
}

void ViewerTray::place(int inset) {
    int chipTop = inset;
    for (CaptureOnChip* chip : {cameraChip_.data(), micChip_.data()}) {
        // isHidden() is the chip's own flag, so chips are placed even before the viewer is on
        // screen, when isVisible() would still be false. A hidden chip takes no room: the
        // microphone chip then moves up to the inset.
        if (!chip || chip->isHidden()) continue;
        const QSize size = chip->sizeHint();
        chip->setGeometry(viewer_->width() - inset - size.width(), chipTop, size.width(), size.height());
        chipTop += size.height() + chipGap;
    }
    placeHandles();
    placeTray();
}

void ViewerTray::showFigures() {
    const ViewerFacts facts = hooks_.facts();
    if (orb_ && orb_->isVisible()) orb_->setState(facts.quality, facts.latencyMs, facts.loading);
    if (tab_ && tab_->isVisible()) tab_->setState(facts.quality, facts.latencyMs, facts.loading);
    // The card takes its figures as part of its inputs, so an open card is filled again as a
    // whole.
    if (card_ && card_->isVisible()) rebuildTray();
}

void ViewerTray::rebuildTray() {
    const ViewerFacts facts = hooks_.facts();
    const RozorOdive* shown = facts.phone;
    AppState* app = facts.app;
    // With the tray closed, or without room, a phone or the app state, the card and its tap layer
    // are hidden but kept for the next opening.
    if (status_ == Status::closed || !hooks_.room() || !shown || !app) {
        if (card_) card_->hide();
        if (catcher_) catcher_->hide();
        return;
    }
    const ViewerActions& actions = hooks_.actions;
    // Actions that leave the tray for something else close it first.
    const auto closing = [this](std::function<void()> then) {
        return life_.guard([this, then] {
            // close() only starts the tween, so the action runs while the tray is still on its way
            // down.
            close();
            then();
        });
    };
    ControlTray::Inputs inputs;
    inputs.name = shown->name;
    inputs.streamLabel = hooks_.streamLabel();
    inputs.latencyMs = facts.latencyMs;
    inputs.quality = facts.quality;
    inputs.path = hooks_.path();
    inputs.qualityMode = app->streamSettings().streamQualityMode(deviceId_);
    // The gateway's quality wins when there is one; otherwise the phone's own stream setting is
    // shown.
    inputs.currentQuality = facts.gatewayQuality ? facts.gatewayQuality : shown->stream.quality;
    inputs.pickQuality = actions.pickQuality;
    inputs.sizes = quickStreamSizes();
    inputs.streamWidth = shown->stream.width;
    // The functions below are kept by the card and may run much later. They hold guarded pointers
    // and a copy of the id, so a call after the viewer or the state is gone does nothing.
    const QPointer<QWidget> viewer(viewer_);
    const QPointer<AppState> state(app);
    const QString id = deviceId_;
    inputs.resolution = [viewer, state, id](int shortSide, int longSide) {
        if (!viewer || !state) return;
        // Sides of 1080 and 1920 become a size labelled "1080p".
        detach(setDeviceResolution(viewer, *state, id, StreamSize{QStringLiteral("%1p").arg(shortSide), shortSide, longSide}), trayArea);
    };
    // A missing or unsupported switch leaves the proxy input empty. Until the switch has loaded,
    // "on" keeps its initial value, so a state not yet known is not passed on as an answer.
    if (ViewerProxySwitch* proxy = actions.proxy(); proxy && !proxy->unsupported()) {
        inputs.proxy = ControlTray::Proxy{};
        if (proxy->loaded()) inputs.proxy->on = proxy->on();
        inputs.proxy->busy = proxy->working();
    }
    // Not wrapped in closing(), like the sound and quality actions, so the tap does not close the
    // tray from here.
    inputs.toggleProxy = actions.toggleProxy;
    inputs.screenshot = closing(actions.screenshot);
    inputs.files = closing(hooks_.files);
    inputs.installApk = closing([viewer, id] {
        if (viewer) detach(showInstallApkSheet(viewer, id), trayArea);
    });
    inputs.hasSound = facts.hasSound;
    inputs.muted = facts.muted;
    inputs.toggleSound = actions.toggleSound;
    // renew stays unset for a phone shared from someone else, and switchPhone in a phone window or
    // with fewer than two phones.
    if (!shown->sharedFrom) inputs.renew = closing(actions.renew);
    if (!inWindow_ && app->phones().devices().size() >= 2) inputs.switchPhone = closing(actions.switchPhone);
    inputs.disconnect = actions.disconnect;
    inputs.report = closing(actions.report);
    inputs.details = closing(actions.details);
    inputs.help = [viewer] {
        if (viewer) detach(openArticle(viewer, Site::kbArticle(ControlTray::helpPath)), trayArea);
    };

    // Made before the card: a later child of the same parent starts out above the earlier ones, so
    // taps on the card do not land on this layer.
    if (!catcher_) {
        catcher_ = new TapCatcher(life_.guard([this] { close(); }), viewer_);
        catcher_->setAccessibleName(QStringLiteral("Close the controls"));
    }
    if (!card_) {
        card_ = new ControlTray(std::move(inputs), viewer_);
        card_->setGraphicsEffect(new SnapshotFadeEffect(card_));
    } else {
        card_->setInputs(std::move(inputs));
        // The effect from the first build is still attached and has to hear that the card's
        // contents changed.
        if (auto* fade = qobject_cast<SnapshotFadeEffect*>(card_->graphicsEffect())) fade->invalidate();
    }
    catcher_->show();
    card_->show();
}

// 14 from the sides and the bottom; it slides up from 1.1 of its height below, eased out
// cubically, and fades in.
void ViewerTray::placeTray() {
    if (catcher_) catcher_->setGeometry(viewer_->rect());
    if (!card_ || card_->isHidden()) return;
    const int width = std::max(0, viewer_->width() - 2 * trayMargin);
    // A card taller than the view is cut down to the height between the two margins.
    const int height = std::min(card_->heightForWidth(width), std::max(0, viewer_->height() - 2 * trayMargin));
    const double shown = Curves::easeOutCubic().valueForProgress(trayValue());
    const int rest = viewer_->height() - trayMargin - height;
    // In a view 700 high a card of 300 rests at 700 - 14 - 300 = 386. At value 0 it is moved down
    // by 330 to 716, just out of view.
    const int top = rest + int(std::round((1 - shown) * 1.1 * height));
    card_->setGeometry(trayMargin, top, width, height);
    if (auto* fade = qobject_cast<SnapshotFadeEffect*>(card_->graphicsEffect())) {
        // The opacity follows the plain tray value, not the eased one. The comparison keeps a call
        // that only changes geometry from reporting a fade.
        if (fade->opacity() != trayValue()) {
            fade->setOpacity(trayValue());
            card_->fadeChanged();
        }
    }
}

// ---- Orb and edge tab

ControlOrb* ViewerTray::controlOrb() const { return orb_ && orb_->isVisible() ? orb_.data() : nullptr; }
EdgeTab* ViewerTray::edgeTab() const { return tab_ && tab_->isVisible() ? tab_.data() : nullptr; }

// The handle's place as an alignment: -1 is the left or top end, 0 the middle, 1 the right or
// bottom end. Once a drag has set orbAlignment_, it wins over the saved preferences.
QPointF ViewerTray::orbAt() const {
    if (orbAlignment_) return *orbAlignment_;
    const AppState* app = hooks_.facts().app;
    if (!app) return {1, -0.1};
    const Preferences& prefs = app->preferences().preferences();
    return {prefs.controlSide == ControlSide::left ? -1.0 : 1.0, prefs.controlOffset()};
}

// An x of exactly 0 counts as right, and settleOrb() decides the same way.
ControlSide ViewerTray::tabSide() const { return orbAt().x() >= 0 ? ControlSide::right : ControlSide::left; }

double ViewerTray::tabStretch() const {
    if (tabSettle_ && tabSettle_->isRunning()) {
        if (!tabRelaxFrom_) return 0;
        QEasingCurve spring(QEasingCurve::OutElastic);
        spring.setPeriod(tabSpringPeriod);
        // The elastic curve can pass 1, which makes the stretch negative for a moment: from 0.5, a
        // curve value of 1.1 gives -0.05.
        return *tabRelaxFrom_ * (1 - spring.valueForProgress(tabSettle_->progress()));
    }
    return tabPull_;
}

void ViewerTray::rebuildHandles() {
    const ViewerFacts facts = hooks_.facts();
    // A handle needs the tray fully closed, so it goes as soon as opening starts and comes back
    // once closing has ended. The style picks the orb or the tab, and the hidden style shows
    // neither.
    const bool room = hooks_.room() && status_ == Status::closed && facts.app && facts.phone;
    const ControlStyle style = facts.app ? facts.app->preferences().preferences().controlStyle : ControlStyle(ControlStyle::floating);
    const auto tap = life_.guard([this] { open(); });
    if (room && style == ControlStyle::floating) {
        if (!orb_) {
            ControlHandle::Drag drag;
            drag.start = life_.guard([this] {
                orbDragging_ = true;
                if (orb_) orb_->setDragging(true);
            });
            drag.update = life_.guard([this](QPointF delta) { dragOrb(delta); });
            drag.end = life_.guard([this] { settleOrb(); });
            orb_ = new ControlOrb(tap, drag, viewer_);
        }
        orb_->setState(facts.quality, facts.latencyMs, facts.loading);
        // A rebuild may come in the middle of a drag, so the look is restored from orbDragging_.
        orb_->setDragging(orbDragging_);
        orb_->show();
    } else if (orb_) {
        orb_->hide();
    }
    if (room && style == ControlStyle::edgeTab) {
        if (!tab_) {
            ControlHandle::Drag drag;
            drag.update = life_.guard([this](QPointF delta) { dragTab(delta); });
            drag.end = life_.guard([this] { releaseTab(); });
            tab_ = new EdgeTab(tap, drag, viewer_);
        }
        tab_->setState(facts.quality, facts.latencyMs, facts.loading);
        tab_->setSide(tabSide());
        tab_->setStretch(tabStretch());
        tab_->show();
    } else if (tab_) {
        tab_->hide();
    }
}

void ViewerTray::placeHandles() {
    const QPointF at = orbAt();
    const int viewWidth = viewer_->width();
    const int viewHeight = viewer_->height();
    const auto place = [&](QWidget* handle, int padding, double x) {
        // The alignment is spread over the room the handle leaves. In a view 400 wide with a
        // padding of 10 and a handle of 60 the span is 320, so x = -1 gives 10 and x = 1 gives
        // 330.
        const double spanX = std::max(0, viewWidth - 2 * padding - handle->width());
        const double spanY = std::max(0, viewHeight - handle->height());
        handle->move(int(std::round(padding + (x + 1) / 2 * spanX)), int(std::round((at.y() + 1) / 2 * spanY)));
    };
    // The orb's glow reaches past its disc: its disc keeps 20 from the edge.
    if (orb_ && !orb_->isHidden()) place(orb_, orbPadding - ControlOrb::glow, at.x());
    if (tab_ && !tab_->isHidden()) {
        // Side and stretch are set before place(), which reads the tab's size.
        tab_->setSide(tabSide());
        tab_->setStretch(tabStretch());
        place(tab_, 0, tabSide() == ControlSide::right ? 1.0 : -1.0);
        // Placed as the tab at rest, so its middle stays put while it stretches and flattens.
        const int rest = tab_->sizeFor(0).height();
        // In a view 800 high with y at 0, a tab of 100 at rest starts at 350. Flattened to 80 it
        // starts at 360, and its middle stays at 400.
        const int top = int(std::round((at.y() + 1) / 2 * std::max(0, viewHeight - rest))) + (rest - tab_->height()) / 2;
        tab_->move(tab_->x(), top);
    }
}

void ViewerTray::dragOrb(QPointF delta) {
    const QPointF a = orbAt();
    const double w = std::max(1, viewer_->width());
    const double h = std::max(1, viewer_->height());
    // Half the view counts as 1 on either axis: in a view 400 wide, 20 to the right adds 0.1.
    orbAlignment_ = QPointF(std::clamp(a.x() + delta.x() / (w / 2), -1.0, 1.0), std::clamp(a.y() + delta.y() / (h / 2), -orbYLimit, orbYLimit));
    placeHandles();
}

// Ends a drag of the orb and, through releaseTab(), of the tab: x snaps to the nearer side, and
// the place is saved only if it differs from the preferences.
void ViewerTray::settleOrb() {
    const QPointF a = orbAt();
    const ControlSide side = a.x() >= 0 ? ControlSide::right : ControlSide::left;
    // In the thousandths the preferences keep, so a drag back to the same place saves nothing.
    const double y = std::round(a.y() * 1000) / 1000;
    orbDragging_ = false;
    orbAlignment_ = QPointF(side == ControlSide::right ? 1.0 : -1.0, y);
    if (orb_) orb_->setDragging(false);
    placeHandles();
    const AppState* app = hooks_.facts().app;
    if (!app) return;
    const Preferences& prefs = app->preferences().preferences();
    if (side == prefs.controlSide && y == prefs.controlOffset()) return;
    savePosition(side, y);
}

// An empty argument leaves that preference as it is. A tab that changes sides saves only the side
// while the drag goes on; its height is saved at release.
void ViewerTray::savePosition(std::optional<ControlSide> side, std::optional<double> offset) {
    AppState* app = hooks_.facts().app;
    if (!app) return;
    auto change = [side, offset](Preferences& prefs) {
        if (side) prefs.controlSide = *side;
        if (offset) prefs.setControlOffset(*offset);
    };
    // Fire and forget: the handle keeps its live place whatever the service says.
    detach(app->preferences().updatePreferences(change), QStringLiteral("viewer[controls]"));
}

void ViewerTray::dragTab(QPointF delta) {
    const double w = std::max(1, viewer_->width());
    const double h = std::max(1, viewer_->height());
    const QPointF a = orbAt();
    ControlSide side = tabSide();
    // Positive towards the middle of the view on either side. The pull adds up as a share of the
    // width, so 40 inward in a view 400 wide adds 0.1, and pushing outward stops at 0.
    const double inward = side == ControlSide::right ? -delta.x() : delta.x();
    double pull = std::clamp(tabPull_ + inward / w, 0.0, 1.0);
    double x = a.x();
    // The tab changes sides within the same drag. The pull starts again from 0, so going back
    // takes a full pull the other way.
    if (pull >= tabFlipPull) {
        side = side == ControlSide::right ? ControlSide::left : ControlSide::right;
        x = side == ControlSide::right ? 1.0 : -1.0;
        pull = 0;
        hooks_.tick(HapticImpact::medium);
        // The spring starts from a fixed 0.5 whatever the pull was. While it runs, tabStretch()
        // leaves tabPull_ aside, so further pulling shows only once it has settled.
        relaxTab(0.5);
        savePosition(side, std::nullopt);
    }
    tabPull_ = pull;
    orbAlignment_ = QPointF(x, std::clamp(a.y() + delta.y() / (h / 2), -orbYLimit, orbYLimit));
    placeHandles();
}

void ViewerTray::releaseTab() {
    // The spring takes over the pull before it is cleared, and settleOrb() places the tab only
    // after that, so the stretch does not drop to 0 at once.
    if (tabPull_ > 0) relaxTab(tabPull_);
    tabPull_ = 0;
    settleOrb();
}

void ViewerTray::relaxTab(double from) {
    tabRelaxFrom_ = from;
    if (!tabSettle_) {
        tabSettle_ = new ClockRun(tabSettleTime, this);
        // Each step places the handles again, and that reads the spring's current value through
        // tabStretch().
        connect(tabSettle_, &ClockRun::changed, this, &ViewerTray::placeHandles);
    }
    tabSettle_->start();
}

// ---- Capture chips

QList<CaptureOnChip*> ViewerTray::captureChips() const {
    QList<CaptureOnChip*> shown;
    for (CaptureOnChip* chip : {cameraChip_.data(), micChip_.data()}) {
        if (chip && chip->isVisible()) shown.append(chip);
    }
    return shown;
}

void ViewerTray::rebuildChips() {
    // The label and the stop function are used only when a chip is first made; later calls just
    // show or hide it. held refers to the member itself, so the new chip is kept there.
    const auto chip = [&](QPointer<CaptureOnChip>& held, bool live, const QString& label, const std::function<void()>& stop) {
        if (!live) {
            if (held) held->hide();
            return;
        }
        if (!held) held = new CaptureOnChip(label, stop, viewer_);
        held->show();
    };
    chip(cameraChip_, hooks_.cameraLive(), cameraOnText, hooks_.stopCamera);
    chip(micChip_, hooks_.micLive(), micOnText, hooks_.stopMic);
}
