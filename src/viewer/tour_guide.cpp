/*
 * Decides once per viewer whether the getting-started overlay appears, and keeps it in step with
 * one flag. consider() waits for the preferences, show() and finish() flip the flag and report the
 * change, and rebuild() makes, updates or hides the overlay to match. Neither show() nor finish()
 * touches the widget itself, so nothing changes on screen until rebuild() runs.
 */
#include "viewer/tour_guide.h"

#include "state/app_state.h"
#include "state/preferences_area.h"
#include "util/detach.h"
#include "viewer/viewer_tour.h"

#include <QWidget>

namespace {

const QString tourArea = QStringLiteral("viewer[tour]");

QCoro::Task<> preferencesReady(QPointer<AppState> app, bool askService) {
    if (askService && app) co_await app->preferences().ensurePreferences();
}

}  // namespace

TourGuide::TourGuide(Hooks hooks, QWidget* viewer) : QObject(viewer), hooks_(std::move(hooks)), viewer_(viewer) {}

ViewerTour* TourGuide::tour() const { return tour_ && tour_->isVisible() ? tour_.data() : nullptr; }
ViewerTour* TourGuide::layer() const { return tour_; }

// The tour itself raises its flag when it shows; only the tour lowers it.
void TourGuide::consider(AppState& app, bool askService) {
    app_ = &app;
    if (considered_ || !live_) return;
    // Set before the wait, so a second call while the preferences load starts nothing; it still
    // renews app_.
    considered_ = true;
    const QPointer<AppState> state = app_;
    life_.start(preferencesReady(state, askService), tourArea, [this, state] {
        if (live_ && state && !state->preferences().viewerTourSeen()) show();
    });
}

void TourGuide::show() {
    if (!live_ || touring_) return;
    touring_ = true;
    hooks_.changed();
}

void TourGuide::finish() {
    if (!touring_) return;
    // Lowered before the hook, so a rebuild() it triggers hides the overlay, and a repeated
    // finish() stops above.
    touring_ = false;
    hooks_.changed();
    if (app_) detach(app_->preferences().markViewerTourSeen(), tourArea);
}

void TourGuide::rebuild() {
    if (!touring_ || !app_) {
        if (tour_) tour_->hide();
        return;
    }
    const Preferences& preferences = app_->preferences().preferences();
    if (!tour_) {
        const QPointer self(this);
        tour_ = new ViewerTour(preferences, [self](const TourStep& step) -> QWidget* {
            // With hidden controls there is no widget to point at.
            if (!self || (self->app_ && self->app_->preferences().preferences().controlStyle == ControlStyle::hidden)) return nullptr;
            return self->hooks_.control(step.aboutMoving);
        }, life_.guard([this] { finish(); }), viewer_);
    } else {
        tour_->setPreferences(preferences);
    }
    place();
    tour_->show();
}

void TourGuide::place() {
    if (!tour_) return;
    tour_->setGeometry(viewer_->rect());
    tour_->setFreeArea(hooks_.freeArea());
}
