#pragma once

#include "models/rozor_odive.h"
#include "phones/grid_action.h"
#include "state/screen_action.h"
#include "util/lifetime.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

class AppIconButton;
class AppState;
class PaneToolbar;
class PressScale;
class QBoxLayout;
class QScrollArea;
class StatusDot;
class StyledText;
class ToolbarButton;
namespace detail {
class DetailBar;
class PhonePanel;
}

// The page of one rented phone: what it is, its main action by state (open, start, renew or
// pay), restart and power off while it runs, and the tiles and the "More" sheet that lead to
// every other screen about it. It holds only the phone's id and reads the record at every
// change; when the phone leaves the account it leaves once (leaveGonePhone) or stays empty.
class DeviceDetailScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int wideFrom = 760;    // content this wide puts the tiles beside the panel
    static constexpr int contentMax = 960;
    static constexpr int panelWidth = 320;
    static constexpr int gridCell = 120;

    explicit DeviceDetailScreen(const QString& phoneId, QWidget* parent = nullptr);
    ~DeviceDetailScreen() override;

    const QString& phoneId() const { return phoneId_; }

    // The primary action's label and whether it can run, by the phone's state.
    static QString primaryLabel(const RozorOdive& phone);
    static bool primaryEnabled(const RozorOdive& phone);

    // The tiles beside the panel (true) or under it.
    bool isWide() const;
    // The scrolling content: empty while the phone is not known.
    QWidget* content() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class Content;

    void rebuild();
    void build(const RozorOdive& phone);
    void place(const RozorOdive& phone);
    const RozorOdive* phone() const;
    void followPhone(const RozorOdive& phone);

    // What the bar, the panel and the tiles run; all of them read the record afresh.
    void primaryAction();
    void refreshPreview();
    void rename();
    void restart();
    void powerOff();
    void report();
    void leave();
    // The tiles for `phone`, less the proxy tile, which goes in at `proxyAt` on an own phone.
    QList<GridAction::Spec> gridSpecs(const RozorOdive& phone, qsizetype* proxyAt);
    // Which tiles there are: the grid is made again only when this changes.
    static QStringList gridShape(const QList<GridAction::Spec>& specs);
    QWidget* actionGrid(const QList<GridAction::Spec>& specs, qsizetype proxyAt, bool own);
    // The grid's tiles take the values and reasons of `specs` in place.
    void showInGrid(const QList<GridAction::Spec>& specs);
    void offerStart();
    void showMore();
    void moreChosen(const QVariant& chosen);

    const QString phoneId_;
    detail::DetailBar* bar_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    Content* content_ = nullptr;
    detail::PhonePanel* panel_ = nullptr;
    QWidget* grid_ = nullptr;
    QStringList gridShape_;          // the tiles the grid was made with
    QPointer<QWidget> proxyTile_;   // stateful: kept across the grid's rebuilds
    ScreenAction previewAction_;
    Lifetime life_;   // last: it ends before what its callbacks touch
};
