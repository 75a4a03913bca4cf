/*
 * Runs the two columns beside the phone's picture: a side with files or settings, and the panel of
 * controls. Opening, closing and toggling only change the state here, call the changed hook and,
 * where the window has to follow, resize it by the difference. rebuildSide() and rebuildPanel()
 * then bring the widgets in line with that state. Handlers given to the widgets go through
 * life_.guard().
 */
#include "viewer/viewer_columns.h"

#include "desktop/window_channel.h"
#include "files/files_screen.h"
#include "models/rozor_odive.h"
#include "phones/device_settings.h"
#include "phones/stream_sizes.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "state/stream_settings_area.h"
#include "stream/stream_input.h"
#include "util/detach.h"
#include "viewer/viewer_panel.h"
#include "viewer/viewer_proxy_switch.h"
#include "viewer/viewer_side_panel.h"

#include <QWidget>

#include <algorithm>

namespace {

const QString sideArea = QStringLiteral("viewer[side panel]");
const QString viewerPanelArea = QStringLiteral("viewer[panel]");
const QString viewerActionsArea = QStringLiteral("viewer[actions]");

}  // namespace

ViewerColumns::ViewerColumns(QString deviceId, bool inWindow, ViewerActions actions, Hooks hooks, QWidget* viewer)
    : QObject(viewer), deviceId_(std::move(deviceId)), inWindow_(inWindow), actions_(std::move(actions)),
      hooks_(std::move(hooks)), viewer_(viewer), sidePanel_(new ViewerSidePanel(viewer)) {
    sidePanel_->hide();
}

ViewerSidePanel* ViewerColumns::sidePanel() const { return sidePanel_; }
ViewerPanel* ViewerColumns::panel() const { return panel_; }

// ---- The side panel

void ViewerColumns::openSide(ViewerSide side, std::optional<QString> browsePath) {
    if (!live_) return;
    // Read before side_ changes: the window widens only when no side was open, so going from files
    // to settings keeps its width.
    const bool grow = inWindow_ && !side_;
    const bool collapse = grow && panelExpanded_;
    if (collapse) panelExpanded_ = false;
    side_ = side;
    sidesBuilt_.insert(side);
    if (side == ViewerSide::files && browsePath) {
        // A new count gives the files page a new key in rebuildSide(), such as files-2 after
        // files-1; opening without a path leaves path and count alone.
        filesPath_ = std::move(browsePath);
        ++filesVisit_;
    }
    hooks_.changed();
    if (grow) {
        // An expanded panel gives up its extra width to the side. With a side of 400 and a panel
        // of 300 or 60, say, the window grows by 400 - (300 - 60) = 160. closeSide() later takes
        // off the full 400, which leaves the window 240 narrower than at first, as fits the panel
        // that stays collapsed.
        const int widen = collapse ? sidePanelWidth - (expandedPanelWidth - collapsedPanelWidth) : sidePanelWidth;
        detach(WindowChannel::resizeBy(widen), sideArea);
    }
}

void ViewerColumns::closeSide() {
    if (!live_ || !side_) return;
    side_.reset();
    // Pages visited since the side opened stay in this set while the user switches between them;
    // closing forgets them, so the next rebuildSide() passes no key for either.
    sidesBuilt_.clear();
    hooks_.changed();
    hooks_.takeKeys();
    if (inWindow_) detach(WindowChannel::resizeBy(-sidePanelWidth), sideArea);
}

void ViewerColumns::toggleSide(ViewerSide side) {
    if (side_ == side) closeSide();
    else openSide(side);
}

void ViewerColumns::rebuildSide() {
    if (!sidePanel_) return;
    const auto close = life_.guard([this] { closeSide(); });
    const QString id = deviceId_;
    const auto built = [this](ViewerSide side) { return sidesBuilt_.contains(side); };
    const std::optional<QString> browsePath = filesPath_;
    sidePanel_->keep(ViewerSide::files,
                     built(ViewerSide::files) ? std::optional(QStringLiteral("files-%1").arg(filesVisit_)) : std::nullopt,
                     [id, browsePath](QWidget* parent) { return new FilesScreen(id, browsePath, parent); }, close);
    sidePanel_->keep(ViewerSide::settings, built(ViewerSide::settings) ? std::optional(QStringLiteral("settings")) : std::nullopt,
                     [id](QWidget* parent) { return new DeviceSettingsScreen(id, parent); }, close);
    sidePanel_->showOnly(side_);
    if (!side_) {
        sidePanel_->hide();
        return;
    }
    // A viewer narrower than the side is covered whole: at 300 wide, the side gets 300 at x = 0.
    const int panel = std::min(sidePanelWidth, viewer_->width());
    sidePanel_->setGeometry(viewer_->width() - panel, 0, panel, viewer_->height());
    sidePanel_->show();
    sidePanel_->raise();
}

// ---- The viewer panel

void ViewerColumns::togglePanel() {
    if (!live_) return;
    // Flipped first, since the sign of the resize follows the new state.
    panelExpanded_ = !panelExpanded_;
    hooks_.changed();
    const int change = expandedPanelWidth - collapsedPanelWidth;
    detach(WindowChannel::resizeBy(panelExpanded_ ? change : -change), viewerActionsArea);
}

void ViewerColumns::rebuildPanel(bool wide, const ViewerFacts& facts) {
    const RozorOdive* shown = facts.phone;
    if (!wide || !shown || !facts.app) {
        if (panel_) panel_->hide();
        return;
    }
    ViewerProxySwitch* proxy = actions_.proxy();
    // The wide layout reads the proxy once, as the tray does each time it opens.
    if (proxy && !proxyPrimed_) {
        // Raised only once there is a switch, so a rebuild without one leaves the first read for
        // later.
        proxyPrimed_ = true;
        detach(proxy->refresh(), viewerPanelArea);
    }
    // The member is looked up and live_ tested at the click, not here, so a handler the panel
    // still holds does nothing once live_ is down.
    const auto act = [this](ViewerActions::Action ViewerActions::*action) {
        return life_.guard([this, action] {
            if (live_) (actions_.*action)();
        });
    };
    const auto own = [this](void (ViewerColumns::*member)()) {
        return life_.guard([this, member] {
            if (live_) (this->*member)();
        });
    };
    // Filled from scratch at each rebuild: a handler not set below, such as renew for a shared
    // phone, is empty in the new inputs even if an earlier rebuild had set it.
    ViewerPanel::Inputs inputs;
    inputs.name = shown->name;
    inputs.model = shown->model;
    inputs.codeLabel = shown->deviceCode.isEmpty() ? shown->region.code.toUpper() : shown->deviceCode;
    inputs.androidLabel = shown->androidLabel;
    inputs.latencyMs = facts.latencyMs;
    inputs.quality = facts.quality;
    inputs.fullscreen = facts.fullscreen;
    inputs.compact = inWindow_ && !panelExpanded_;
    inputs.filesOpen = side_ == ViewerSide::files;
    inputs.settingsOpen = side_ == ViewerSide::settings;
    inputs.hasSound = facts.hasSound;
    inputs.muted = facts.muted;
    inputs.qualityMode = facts.app->streamSettings().streamQualityMode(deviceId_);
    inputs.currentQuality = facts.gatewayQuality ? facts.gatewayQuality : shown->stream.quality;
    inputs.sizes = quickStreamSizes();
    inputs.streamWidth = shown->stream.width;
    inputs.proxy = proxy;
    inputs.volumeUp = life_.guard([this] { actions_.send(StreamInput::key(QStringLiteral("volume_up"))); });
    inputs.volumeDown = life_.guard([this] { actions_.send(StreamInput::key(QStringLiteral("volume_down"))); });
    inputs.toggleSound = act(&ViewerActions::toggleSound);
    inputs.rotate = act(&ViewerActions::rotate);
    inputs.toggleFullscreen = act(&ViewerActions::toggleFullscreen);
    inputs.paste = act(&ViewerActions::paste);
    inputs.screenshot = act(&ViewerActions::screenshot);
    inputs.files = life_.guard([this] { toggleSide(ViewerSide::files); });
    inputs.installApk = act(&ViewerActions::installApk);
    inputs.pickQuality = life_.guard([this](StreamQualityChoice choice) { actions_.pickQuality(choice); });
    const QString id = deviceId_;
    const QPointer<AppState> app = facts.app;
    // The state is held weakly because the panel may keep this callback longer than the state
    // lives. A choice of 720 by 1280 is sent with the label 720p.
    inputs.pickResolution = life_.guard([this, app, id](int shortSide, int longSide) {
        if (!app) return;
        detach(setDeviceResolution(viewer_, *app, id, StreamSize{QStringLiteral("%1p").arg(shortSide), shortSide, longSide}),
               viewerPanelArea);
    });
    inputs.toggleProxy = act(&ViewerActions::toggleProxy);
    inputs.settings = life_.guard([this] { toggleSide(ViewerSide::settings); });
    inputs.report = act(&ViewerActions::report);
    inputs.disconnect = act(&ViewerActions::disconnect);
    if (!inWindow_ && facts.app->phones().devices().size() >= 2) inputs.switchPhone = act(&ViewerActions::switchPhone);
    if (!shown->sharedFrom) inputs.renew = act(&ViewerActions::renew);
    if (inWindow_) {
        inputs.hideControls = own(&ViewerColumns::togglePanel);
        inputs.showControls = own(&ViewerColumns::togglePanel);
    }

    if (panel_) panel_->setInputs(std::move(inputs));
    else panel_ = new ViewerPanel(std::move(inputs), viewer_);
    panel_->show();
}
