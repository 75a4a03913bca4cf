// The viewer panel that fills the panel's column, and the first-open tour over the viewer.
#include "viewer/viewer_screen.h"

#include "models/rozor_odive.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "state/preferences_area.h"
#include "state/stream_settings_area.h"
#include "stream/stream_input.h"
#include "util/detach.h"
#include "viewer/control_handles.h"
#include "viewer/viewer_panel.h"
#include "viewer/viewer_panel_rows.h"
#include "viewer/viewer_proxy_switch.h"
#include "viewer/viewer_tour.h"

#include "phones/stream_sizes.h"

namespace {

const QString viewerPanelArea = QStringLiteral("viewer[panel]");

}  // namespace

// A hidden panel counts as none. rebuildPanel keeps the widget and only hides it, so the pointer
// alone doesn't tell whether there is a panel on screen.
ViewerPanel* ViewerScreen::viewerPanel() const {
    return panelSlot_ && panelSlot_->isVisible() ? panelSlot_.data() : nullptr;
}

ViewerTour* ViewerScreen::tour() const { return tour_ && tour_->isVisible() ? tour_.data() : nullptr; }

// The orb comes first, then the edge tab, then the show-controls icon on the panel's rail. A step
// about moving gets the orb or the tab only, and null when neither is there.
QWidget* ViewerScreen::controlsWidget(bool aboutMoving) const {
    if (QWidget* orb = controlOrb()) return orb;
    if (QWidget* tab = edgeTab()) return tab;
    ViewerPanel* panel = viewerPanel();
    if (!panel || aboutMoving) return nullptr;
    return panel->railIcon(ViewerPanel::showControlsKey);
}

// Runs again whenever the panel's facts may have changed: the values below are read once, so the
// panel shows them as they were at this call. Without a wide layout, a known phone or the app
// state, an existing panel is hidden and kept for the next rebuild.
void ViewerScreen::rebuildPanel() {
    const ChromeLayout layout = chromeLayout();
    const RozorOdive* shown = phone();
    if (!layout.wide || !shown || !app_) {
        if (panelSlot_) panelSlot_->hide();
        return;
    }
    ViewerProxySwitch* proxy = proxyFor();
    // The wide layout reads the proxy once, as the tray does each time it opens.
    if (proxy && !proxyPrimed_) {
        // Set before the refresh starts, so a rebuild that comes while it runs doesn't start
        // another.
        proxyPrimed_ = true;
        detach(proxy->refresh(), viewerPanelArea);
    }
    const QPointer self(this);
    // Wraps a member without arguments for the panel. The viewer and its mounted state are checked
    // at the click, not here, because the panel may hold the callback for longer than either
    // lasts.
    const auto act = [self](void (ViewerScreen::*member)()) {
        return [self, member] {
            if (self && self->mounted_) (self.data()->*member)();
        };
    };
    const bool inWindow = chrome_ == ViewerChrome::window;
    ViewerPanel::Inputs inputs;
    inputs.name = shown->name;
    inputs.model = shown->model;
    // A phone without a device code shows its region instead: region code "de" gives "DE".
    inputs.codeLabel = shown->deviceCode.isEmpty() ? shown->region.code.toUpper() : shown->deviceCode;
    inputs.androidLabel = shown->androidLabel;
    inputs.latencyMs = conn().pill.ms;
    inputs.quality = conn().pill.quality;
    inputs.fullscreen = fullscreen_;
    // Only a window's panel can be compact, the same condition by which chromeLayoutFor picks the
    // collapsed width. The two have to agree, or the content won't fit its column.
    inputs.compact = inWindow && !panelExpanded_;
    inputs.filesOpen = side_ == ViewerSide::files;
    inputs.settingsOpen = side_ == ViewerSide::settings;
    inputs.hasSound = audioReady_;
    inputs.muted = mutedForThisDevice();
    inputs.qualityMode = app_->streamSettings().streamQualityMode(deviceId_);
    // The gateway's value wins while there is one; the phone's own record is the fallback.
    inputs.currentQuality = gatewayQuality_ ? gatewayQuality_ : shown->stream.quality;
    inputs.sizes = quickStreamSizes();
    inputs.streamWidth = shown->stream.width;
    inputs.proxy = proxy;
    inputs.volumeUp = [self] {
        if (self) self->sendInput(StreamInput::key(QStringLiteral("volume_up")));
    };
    inputs.volumeDown = [self] {
        if (self) self->sendInput(StreamInput::key(QStringLiteral("volume_down")));
    };
    inputs.toggleSound = act(&ViewerScreen::toggleAudio);
    inputs.rotate = act(&ViewerScreen::rotateStep);
    inputs.toggleFullscreen = act(&ViewerScreen::toggleFullscreen);
    inputs.paste = act(&ViewerScreen::pasteText);
    inputs.screenshot = act(&ViewerScreen::screenshot);
    inputs.files = [self] {
        if (self) self->toggleSide(ViewerSide::files);
    };
    inputs.installApk = act(&ViewerScreen::installApk);
    inputs.pickQuality = [self](StreamQualityChoice choice) {
        if (self) self->pickQuality(choice);
    };
    // Copied, so the chosen size goes to the phone this panel was built for, whatever the viewer
    // holds at the click.
    const QString id = deviceId_;
    inputs.pickResolution = [self, id](int shortSide, int longSide) {
        if (!self || !self->app_) return;
        // The label is made from the short side: 720 by 1280 becomes "720p".
        detach(setDeviceResolution(self, *self->app_, id, StreamSize{QStringLiteral("%1p").arg(shortSide), shortSide, longSide}),
               viewerPanelArea);
    };
    inputs.toggleProxy = act(&ViewerScreen::toggleProxy);
    inputs.settings = [self] {
        if (self) self->toggleSide(ViewerSide::settings);
    };
    inputs.report = act(&ViewerScreen::reportProblem);
    inputs.disconnect = act(&ViewerScreen::disconnectPhone);
    // With a single phone, or in a window, the callback stays empty.
    if (!inWindow && app_->phones().devices().size() >= 2) inputs.switchPhone = act(&ViewerScreen::switchPhone);
    if (!shown->sharedFrom) inputs.renew = act(&ViewerScreen::renew);
    if (inWindow) {
        inputs.hideControls = act(&ViewerScreen::togglePanel);
        inputs.showControls = act(&ViewerScreen::togglePanel);
    }

    // The same widget takes the new inputs, so a rebuild doesn't replace it. A new one is owned by
    // the viewer as its parent.
    if (panelSlot_) panelSlot_->setInputs(std::move(inputs));
    else panelSlot_ = new ViewerPanel(std::move(inputs), this);
    panelSlot_->show();
}

// ---- The tour

void ViewerScreen::showTour() {
    // A second call during a tour changes nothing. The tour's widget is made later, by
    // rebuildTour.
    if (!mounted_ || touring_) return;
    touring_ = true;
    changed();
}

void ViewerScreen::rebuildTour() {
    if (!touring_ || !app_) {
        if (tour_) tour_->hide();
        return;
    }
    const Preferences& preferences = app_->preferences().preferences();
    if (!tour_) {
        const QPointer self(this);
        tour_ = new ViewerTour(preferences, [self](const TourStep& step) -> QWidget* {
            // Looked up each time the tour asks, so a step follows the controls from orb to tab or
            // panel. With the controls hidden by preference there is nothing to point at.
            if (!self || (self->app_ && self->app_->preferences().preferences().controlStyle == ControlStyle::hidden)) return nullptr;
            return self->controlsWidget(step.aboutMoving);
        }, [self] {
            if (self) self->finishTour();
        }, this);
    } else {
        tour_->setPreferences(preferences);
    }
    tour_->setGeometry(rect());
    // freeArea measures from where the visible columns stand now; when one moves, the value has to
    // be set again.
    tour_->setFreeArea(freeArea());
    tour_->show();
}

ViewerProxySwitch* ViewerScreen::proxySwitch() const { return proxySwitch_; }
