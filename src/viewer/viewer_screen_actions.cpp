// What the viewer's controls show of the phone and its stream, the panel as shown, and the
// control a tour step names. What they run is ViewerActionSet's.
#include "viewer/viewer_screen.h"

#include "viewer/control_handles.h"
#include "viewer/viewer_panel.h"
#include "viewer/viewer_panel_rows.h"
#include "viewer/viewer_side_panel.h"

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

QWidget* ViewerScreen::controlsWidget(bool aboutMoving) const {
    if (QWidget* orb = controlOrb()) return orb;
    if (QWidget* tab = edgeTab()) return tab;
    ViewerPanel* panel = viewerPanel();
    if (!panel || aboutMoving) return nullptr;
    return panel->railIcon(ViewerPanel::showControlsKey);
}
