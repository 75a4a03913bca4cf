// The viewer's build: how the picture, the navigation keys, the handles, the tray, the panel
// slot and the side panel share the view; the pinch's zoom and back.
#include "viewer/viewer_screen.h"

#include "models/rozor_odive.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "state/preferences_area.h"
#include "theme/breakpoint.h"
#include "viewer/control_handles.h"
#include "viewer/control_tray.h"
#include "viewer/device_keyboard_field.h"
#include "viewer/nav_keys.h"
#include "viewer/picture_box.h"
#include "viewer/preview_loading.h"
#include "viewer/stats_box.h"
#include "viewer/viewer_overlays.h"
#include "viewer/viewer_panel.h"
#include "viewer/viewer_tour.h"
#include "viewer/viewer_side_panel.h"
#include "widgets/toast.h"

#include <QPainter>

#include <algorithm>

// ---- Sharing the width

ViewerScreen::ChromeLayout ViewerScreen::chromeLayoutFor(int width, ViewerChrome chrome, bool compact, bool panelExpanded,
                                                         bool sideOpen, bool phoneKnown) {
    ChromeLayout layout;
    layout.inWindow = chrome == ViewerChrome::window;
    layout.wide = layout.inWindow || !compact;
    if (phoneKnown) layout.panelWidth = layout.inWindow && !panelExpanded ? collapsedPanelWidth : expandedPanelWidth;
    layout.panelSpace = layout.wide && width - layout.panelWidth >= leastPictureWidth ? layout.panelWidth : 0;
    layout.sideSpace = sideOpen && width - layout.panelSpace - sidePanelWidth >= leastPictureWidth ? sidePanelWidth : 0;
    layout.reservedRight = layout.panelSpace + layout.sideSpace;
    return layout;
}

bool ViewerScreen::compact() const { return Breakpoint::forWidth(width()) == Breakpoint::compact; }

ViewerScreen::ChromeLayout ViewerScreen::chromeLayout() const {
    return chromeLayoutFor(width(), chrome_, compact(), columns_->panelExpanded(), columns_->side().has_value(), phoneAsKnown() != nullptr);
}

int ViewerScreen::reservedRight() const { return chromeLayout().reservedRight; }

QRect ViewerScreen::pictureAreaRect() const {
    const int right = reservedRight() + areaMargin;
    const int bottom = navStrip + areaBottomGap;
    return QRect(areaMargin, areaMargin, std::max(0, width() - areaMargin - right), std::max(0, height() - areaMargin - bottom));
}

QRect ViewerScreen::freeArea() const {
    int right = width();
    for (const QWidget* column : {static_cast<const QWidget*>(columns_->panel()), static_cast<const QWidget*>(columns_->sidePanel())}) {
        if (column && column->isVisibleTo(this)) right = std::min(right, column->x());
    }
    return QRect(0, 0, std::max(0, right), height());
}

QRect ViewerScreen::hintArea() const {
    QRect area = freeArea();
    // A side panel over a narrow viewer leaves no room for a message beside it.
    if (area.width() < leastHintWidth) area = rect();
    int bottom = pictureAreaRect().bottom();
    // The tray is where it comes to rest, not where its slide has got to.
    if (ControlTray* tray = controlTray()) bottom = std::min(bottom, height() - trayMargin - tray->height() - 1);
    area.setBottom(std::max(area.top(), bottom));
    return QRect(mapToGlobal(area.topLeft()), area.size());
}

QWidget* ViewerScreen::pictureArea() const { return area_; }
NavKeys* ViewerScreen::navKeys() const { return navKeys_; }
FloatingLabel* ViewerScreen::zoomLabel() const { return windowControl_->zoomLabel(); }
QWidget* ViewerScreen::panelSlot() const { return viewerPanel(); }

BackAction ViewerScreen::backAction() const {
    if (!app_) return BackAction::controlsThenExit;
    const Preferences& prefs = app_->preferences().preferences();
    return prefs.controlStyle == ControlStyle::hidden ? BackAction(BackAction::controlsThenExit) : prefs.backAction;
}

bool ViewerScreen::canLeave() const {
    if (touring() || keys_->typing()) return false;
    if (backAction() == BackAction::exit) return true;
    return trayOpen();
}

// ---- The build

void ViewerScreen::rebuildChrome() {
    if (!started_) return;
    const ChromeLayout layout = chromeLayout();

    windowControl_->followShape();

    if (!navKeys_) {
        navKeys_ = new NavKeys(life_.guard([this](const QString& key) { pressKey(key); }), this);
    }
    navKeys_->show();

    if (app_) windowControl_->applyKeepAwake(app_->preferences().preferences().keepAwake);

    // The viewer panel's column while the layout is wide, then the tour that points at it.
    columns_->rebuildPanel(layout.wide, controlFacts());
    tour_->rebuild();

    windowControl_->rebuildZoomLabel();

    tray_->rebuild();
    placeChrome();
}

void ViewerScreen::placeChrome() {
    if (!started_) return;
    const ChromeLayout layout = chromeLayout();
    const QRect area = pictureAreaRect();
    if (area_) area_->setGeometry(area);
    // The largest area, while no keyboard takes part of the view.
    if (keyboardLink_->viewInsetBottom() == 0 && !area.isEmpty()) windowControl_->notePictureArea(area.size());

    if (navKeys_) navKeys_->setGeometry(areaMargin, height() - navBottom - navStrip, std::max(0, width() - 2 * areaMargin - layout.reservedRight), navStrip);
    windowControl_->placeZoomLabel();
    if (QWidget* slot = columns_->panel()) {
        const int panel = std::min(layout.panelWidth, width());
        slot->setGeometry(width() - layout.sideSpace - panel, 0, panel, height());
    }
    if (DeviceKeyboardField* field = keys_->keyboardField()) field->setGeometry(0, height() - 1, 1, 1);
    tray_->place(overlayInset);
    tour_->place();
    // A message over the picture follows the columns beside it.
    Toast::refit();

    // Bottom to top: picture, keys, zoom label, chips, statistics, tab, orb, keyboard field,
    // tray, panel, side panel, tour: the tour lies over the whole viewer, the columns that hold
    // the controls it names included. A new layer comes in on top; only then is the stack put
    // right, since each raise repaints what the layer covers.
    const std::initializer_list<QWidget*> layers{area_, navKeys_, windowControl_->zoomLayer(), tray_->cameraLayer(), tray_->micLayer(),
                                                 statsBox_, tray_->tabLayer(), tray_->orbLayer(), keys_->keyboardField(),
                                                 tray_->catcherLayer(), tray_->trayLayer(), columns_->panel(), columns_->sidePanel(), tour_->layer()};
    const QObjectList& stack = children();
    qsizetype below = -1;
    bool inOrder = true;
    for (QWidget* layer : layers) {
        if (!layer) continue;
        const qsizetype at = stack.indexOf(layer);
        if (at < below) {
            inOrder = false;
            break;
        }
        below = at;
    }
    if (inOrder) return;
    for (QWidget* layer : layers) {
        if (layer) layer->raise();
    }
}

// ---- Zoom

// Each pinch counts from its own start; a phone that takes several fingers gets them instead.
void ViewerScreen::onPinch(double scale) {
    if (touch_.multiTouch()) return;
    setZoom(scale);
}

// ---- Back

void ViewerScreen::pressKey(const QString& key) {
    tick(HapticImpact::selection);
    sendInput(StreamInput::key(key));
}

bool ViewerScreen::holdBack() {
    if (canLeave()) leave();
    else dismissOne();
    return true;
}
