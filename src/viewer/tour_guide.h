#pragma once

#include "util/lifetime.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <qcoro/qcorotask.h>

#include <functional>

class AppState;
class QWidget;
class ViewerTour;

// The getting-started tour over one viewer: considered once, shown while the preferences say
// it was never seen, pointed at the controls its steps name, and ended for good by its last
// step or Esc. The viewer places it; the tour keeps the keys from the phone while it shows.
class TourGuide : public QObject {
public:
    struct Hooks {
        std::function<void()> changed;   // the viewer redraws from the new state
        // The control a step names, or none; `aboutMoving`: the step speaks of moving it.
        std::function<QWidget*(bool aboutMoving)> control;
        // What the viewer's columns leave free: the card keeps to it.
        std::function<QRect()> freeArea;
    };

    TourGuide(Hooks hooks, QWidget* viewer);

    bool touring() const { return touring_; }
    // The tour while it shows.
    ViewerTour* tour() const;
    // The tour's layer, shown or not.
    ViewerTour* layer() const;

    // Once per viewer, with the viewer's state; `askService`: the preferences are first made
    // sure of (the demo has no service and goes by what is held).
    void consider(AppState& app, bool askService);
    void show();
    void finish();
    void rebuild();
    void place();
    // Nothing new shows once the viewer is leaving.
    void stop() { live_ = false; }

private:
    friend class ViewerScreenProbe;

    const Hooks hooks_;
    QWidget* const viewer_;
    QPointer<AppState> app_;
    bool live_ = true;
    bool considered_ = false;
    bool touring_ = false;
    QPointer<ViewerTour> tour_;
    Lifetime life_;   // last: it ends before what its callbacks touch
};
