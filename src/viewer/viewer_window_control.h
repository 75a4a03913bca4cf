#pragma once

#include "util/lifetime.h"

#include <QObject>
#include <QPointer>
#include <QSize>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class FloatingLabel;
class QWidget;

// The viewer's dealings with its window and display: zoom and its label, full screen,
// keep-awake, and a phone window that follows the picture's shape (its aspect lock, and its
// size when the picture turns). Window calls never fail towards the viewer.
class ViewerWindowControl : public QObject {
public:
    static constexpr double zoomMax = 2.5;
    static constexpr double zoomLabelAbove = 1.02;
    static constexpr int zoomLabelTop = 70;
    // A phone window is as wide as the picture, the columns and this; as high as the picture and
    // the chrome height (and the title bar's strip when the window has one).
    static constexpr int windowWidthExtra = 20;
    static constexpr int windowChromeHeight = 68;

    struct Hooks {
        std::function<void()> changed;   // full screen came or went
        std::function<void()> zoomed;    // the picture and the chrome follow the zoom
        // The picture's aspect once the stream told it, and the one to lock meanwhile.
        std::function<std::optional<double>()> aspect;
        std::function<double()> lockAspect;
        // The width of the viewer's columns beside the picture, as laid out now.
        std::function<int()> columnsWidth;
    };

    ViewerWindowControl(bool inWindow, Hooks hooks, QWidget* viewer);

    double zoom() const { return zoom_; }
    bool fullscreen() const { return fullscreen_; }
    // The zoom label while it shows, and its layer.
    FloatingLabel* zoomLabel() const;
    FloatingLabel* zoomLayer() const;

    // Held between 1 and zoomMax.
    void setZoom(double zoom);
    void applyKeepAwake(bool on);
    // The failure of the window's answer is logged under `area`.
    void setFullscreen(bool on, const QString& area);
    void toggleFullscreen();
    // Read once: a phone opened full screen stays so until the user says otherwise.
    void startFullscreen(bool asked);
    // The largest picture area, recorded while no keyboard takes part of the view.
    void notePictureArea(QSize size) { pictureSize_ = size; }
    // A phone window follows the picture's shape, after the frame that shows it.
    void followShape();
    void rebuildZoomLabel();
    void placeZoomLabel();
    // Keep-awake ends, and the window does not stay full screen for a viewer that is gone.
    void dispose();

private:
    void syncWindowShape(double extraWidth, double extraHeight);

    const bool inWindow_;
    const Hooks hooks_;
    QWidget* const viewer_;
    bool live_ = true;

    double zoom_ = 1.0;
    bool fullscreen_ = false;
    bool keepAwakeSent_ = false;
    std::optional<QSize> pictureSize_;
    struct AspectLock {
        double ratio = 0;
        double extraWidth = 0;
        double extraHeight = 0;
        friend bool operator==(const AspectLock&, const AspectLock&) = default;
    };
    std::optional<AspectLock> aspectLockSent_;
    std::optional<bool> shapedPortrait_;
    bool shapeQueued_ = false;
    QPointer<FloatingLabel> zoomLabel_;
    Lifetime life_;   // last: it ends before what its callbacks touch
};
