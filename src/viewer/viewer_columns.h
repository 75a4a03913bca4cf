#pragma once

#include "util/lifetime.h"
#include "viewer/viewer_controls.h"
#include "viewer/viewer_side.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class QWidget;
class ViewerPanel;
class ViewerSidePanel;

// The columns at the viewer's right: the viewer panel with the phone's facts and actions (a
// phone window's folds to its rail), and the side panel with the phone's files or settings
// while the stream keeps running. In a phone window the window widens and narrows with them,
// so the picture keeps its size. The viewer lays them out; this keeps what they show.
class ViewerColumns : public QObject {
public:
    static constexpr int sidePanelWidth = 480;
    static constexpr int expandedPanelWidth = 320;
    static constexpr int collapsedPanelWidth = 56;

    struct Hooks {
        std::function<void()> changed;    // the viewer redraws from the new state
        std::function<void()> takeKeys;   // the picture has the keys again
    };

    // `viewer` holds the columns; the side panel is made at once, being the viewer's focus scope.
    ViewerColumns(QString deviceId, bool inWindow, ViewerActions actions, Hooks hooks, QWidget* viewer);

    std::optional<ViewerSide> side() const { return side_; }
    const QSet<ViewerSide>& sidesBuilt() const { return sidesBuilt_; }
    const std::optional<QString>& filesPath() const { return filesPath_; }
    bool panelExpanded() const { return panelExpanded_; }
    ViewerSidePanel* sidePanel() const;
    // The viewer panel, shown or not; none before the first wide layout.
    ViewerPanel* panel() const;

    void openSide(ViewerSide side, std::optional<QString> browsePath = std::nullopt);
    void closeSide();
    // Closes the side panel when `side` is the page shown, else shows it.
    void toggleSide(ViewerSide side);
    // A phone window's panel: folded to its rail, or expanded.
    void togglePanel();

    // The side panel over everything at the right edge; pages dropped on closing start afresh.
    void rebuildSide();
    // The viewer panel while the layout is wide and the phone known; hidden otherwise.
    void rebuildPanel(bool wide, const ViewerFacts& facts);
    // Nothing acts once the viewer is leaving.
    void stop() { live_ = false; }

private:
    friend class ViewerScreenProbe;

    const QString deviceId_;
    const bool inWindow_;
    const ViewerActions actions_;
    const Hooks hooks_;
    QWidget* const viewer_;
    bool live_ = true;

    std::optional<ViewerSide> side_;
    QSet<ViewerSide> sidesBuilt_;
    std::optional<QString> filesPath_;
    int filesVisit_ = 0;
    bool panelExpanded_ = false;
    bool proxyPrimed_ = false;
    QPointer<ViewerSidePanel> sidePanel_;
    QPointer<ViewerPanel> panel_;
    Lifetime life_;   // last: it ends before what its callbacks touch
};
