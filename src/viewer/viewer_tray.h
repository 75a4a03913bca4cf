#pragma once

#include "models/preference_choices.h"
#include "util/lifetime.h"
#include "viewer/viewer_controls.h"
#include "widgets/haptics.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class CaptureOnChip;
class ClockRun;
class ClockTween;
class ControlOrb;
class ControlTray;
class EdgeTab;
class QWidget;

// The viewer's tray of controls, the orb and the edge tab that open it (their drags, settling
// and spring, and the place they keep in the preferences), and the chips of a camera or
// microphone the phone is using. Its widgets are the viewer's children; the viewer places them
// in its stack of layers.
class ViewerTray : public QObject {
public:
    static constexpr double trayDim = 0.55;
    static constexpr std::chrono::milliseconds trayOpenTime{300};
    static constexpr std::chrono::milliseconds trayCloseTime{200};
    static constexpr int trayMargin = 14;
    static constexpr int chipGap = 6;
    static constexpr int orbPadding = 20;
    static constexpr double orbYLimit = 0.85;
    static constexpr std::chrono::milliseconds tabSettleTime{700};
    static constexpr double tabFlipPull = 0.6;
    // The elastic-out curve's period for the tab's spring back (Qt's default is 0.3).
    static constexpr double tabSpringPeriod = 0.4;
    static inline const QString cameraOnText = QStringLiteral("Camera on");
    static inline const QString micOnText = QStringLiteral("Microphone on");

    struct Hooks {
        ViewerActions actions;
        std::function<ViewerFacts()> facts;
        std::function<bool()> mounted;
        // Nothing shows while the columns keep room at the right, or in a phone window.
        std::function<bool()> room;
        // A change of the tray's status rebuilds the viewer.
        std::function<void()> changed;
        // The picture's opacity while the tray lies over it.
        std::function<void(double)> shade;
        // The tray is about to open: fresh figures and the phone's proxy as it is now.
        std::function<void()> opening;
        std::function<void(HapticImpact)> tick;
        std::function<QString()> streamLabel;
        std::function<std::optional<QString>()> path;
        std::function<void()> files;
        std::function<bool()> cameraLive;
        std::function<bool()> micLive;
        std::function<void()> stopCamera;
        std::function<void()> stopMic;
    };

    ViewerTray(QString deviceId, bool inWindow, Hooks hooks, QWidget* viewer);

    // The tray counts as open until it has come to rest closed.
    bool trayOpen() const;
    double trayValue() const;
    // The tray, orb, tab and chips while they show.
    ControlTray* controlTray() const;
    ControlOrb* controlOrb() const;
    EdgeTab* edgeTab() const;
    QList<CaptureOnChip*> captureChips() const;
    // The layers as made, shown or not, for the viewer's stack.
    QWidget* catcherLayer() const;
    QWidget* trayLayer() const;
    QWidget* orbLayer() const;
    QWidget* tabLayer() const;
    QWidget* cameraLayer() const;
    QWidget* micLayer() const;

    // The handle's place: x from -1 (left) to 1, y from -0.85 to 0.85 over the whole view.
    QPointF orbAt() const;
    std::optional<QPointF> orbAlignment() const { return orbAlignment_; }
    ControlSide tabSide() const;
    double tabPull() const { return tabPull_; }
    double tabStretch() const;

    void open();
    void close();
    void rebuild();
    // The chips at the top right, `inset` from the view's edges, one under the other.
    void place(int inset);
    // The handles and the tray show the figures: each repaints only itself.
    void showFigures();

private:
    void onMoved();
    void rebuildTray();
    void rebuildHandles();
    void rebuildChips();
    void placeTray();
    void placeHandles();
    void dragOrb(QPointF delta);
    void settleOrb();
    void dragTab(QPointF delta);
    void releaseTab();
    void relaxTab(double from);
    void savePosition(std::optional<ControlSide> side, std::optional<double> offset);

    const QString deviceId_;
    const bool inWindow_;
    const Hooks hooks_;
    QWidget* const viewer_;

    // Each change of status rebuilds.
    enum class Status { closed, opening, open, closing };
    ClockTween* tray_ = nullptr;
    Status status_ = Status::closed;
    QPointer<QWidget> catcher_;
    QPointer<ControlTray> card_;
    QPointer<ControlOrb> orb_;
    QPointer<EdgeTab> tab_;
    QPointer<CaptureOnChip> cameraChip_;
    QPointer<CaptureOnChip> micChip_;
    std::optional<QPointF> orbAlignment_;
    bool orbDragging_ = false;
    double tabPull_ = 0;
    ClockRun* tabSettle_ = nullptr;
    std::optional<double> tabRelaxFrom_;
    Lifetime life_;   // last: it ends before what its callbacks touch
};
