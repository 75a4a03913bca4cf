// The viewer's side panel: the phone's files or settings in a column at the right while the
// stream keeps running. In a phone window the window widens for it, so the picture keeps its
// size.
#include "viewer/viewer_screen.h"

#include "desktop/window_channel.h"
#include "files/files_screen.h"
#include "phones/device_settings.h"
#include "util/detach.h"
#include "viewer/viewer_side_panel.h"

namespace {

const QString sideArea = QStringLiteral("viewer[side panel]");

}  // namespace

ViewerSidePanel* ViewerScreen::sidePanel() const { return sideFocus_; }
QWidget* ViewerScreen::sideFocus() const { return sideFocus_; }

void ViewerScreen::openSide(ViewerSide side, std::optional<QString> browsePath) {
    if (!mounted_) return;
    const bool grow = chrome_ == ViewerChrome::window && !side_;
    const bool collapse = grow && panelExpanded_;
    if (collapse) panelExpanded_ = false;
    side_ = side;
    sidesBuilt_.insert(side);
    if (side == ViewerSide::files && browsePath) {
        filesPath_ = std::move(browsePath);
        ++filesVisit_;
    }
    changed();
    if (grow) {
        const int widen = collapse ? sidePanelWidth - (expandedPanelWidth - collapsedPanelWidth) : sidePanelWidth;
        detach(WindowChannel::resizeBy(widen), sideArea);
    }
}

void ViewerScreen::closeSide() {
    if (!mounted_ || !side_) return;
    side_.reset();
    sidesBuilt_.clear();
    changed();
    if (isVisible() && isEnabled()) setFocus(Qt::OtherFocusReason);
    if (chrome_ == ViewerChrome::window) detach(WindowChannel::resizeBy(-sidePanelWidth), sideArea);
}

void ViewerScreen::toggleSide(ViewerSide side) {
    if (side_ == side) closeSide();
    else openSide(side);
}

// Layer 12: the column over everything at the right edge; the pages dropped on closing start
// afresh next time.
void ViewerScreen::rebuildSide() {
    if (!sideFocus_) return;
    const QPointer self(this);
    const auto close = [self] {
        if (self) self->closeSide();
    };
    const QString id = deviceId_;
    const auto built = [this](ViewerSide side) { return sidesBuilt_.contains(side); };
    const std::optional<QString> browsePath = filesPath_;
    sideFocus_->keep(ViewerSide::files,
                     built(ViewerSide::files) ? std::optional(QStringLiteral("files-%1").arg(filesVisit_)) : std::nullopt,
                     [id, browsePath](QWidget* parent) { return new FilesScreen(id, browsePath, parent); }, close);
    sideFocus_->keep(ViewerSide::settings, built(ViewerSide::settings) ? std::optional(QStringLiteral("settings")) : std::nullopt,
                     [id](QWidget* parent) { return new DeviceSettingsScreen(id, parent); }, close);
    sideFocus_->showOnly(side_);
    if (!side_) {
        sideFocus_->hide();
        return;
    }
    const int panel = std::min(sidePanelWidth, width());
    sideFocus_->setGeometry(width() - panel, 0, panel, height());
    sideFocus_->show();
    sideFocus_->raise();
}
