#pragma once

#include "models/device_filter.h"
#include "models/rozor_odive.h"
#include "platform/life_cycle.h"
#include "state/device_list_view.h"
#include "widgets/shortcut_bus.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

class AppShell;
class AppState;
class ClockTimer;
class FocusHandle;
class GlobalShortcuts;
class GridDeviceTile;
class LoadingAnnouncer;
class QScrollArea;
class SharedText;

// The Devices section: the account's phones as tiles, filtered, searched and sorted by the
// shell's shared list view, shown by group, refreshed while the application is in front (every
// 4 s while a phone is changing, else every 15 s), and announced when the first load ends.
// The pane holds phone ids only and reads the records afresh from the application state.
class DevicesScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds busyPoll{4};
    static constexpr std::chrono::seconds idlePoll{15};

    // The grid's measures: columns by the pane's width, the tile width between its bounds.
    static constexpr int sidePadding = 20;
    static constexpr int columnGap = 12;
    static constexpr int rowGap = 6;
    static constexpr int bottomSpace = 96;
    static constexpr qreal minTileWidth = 72;
    static constexpr qreal maxTileWidth = 168;
    static int columnsFor(qreal width);
    static qreal tileWidthFor(qreal width, int columns);

    explicit DevicesScreen(QWidget* parent = nullptr);
    ~DevicesScreen() override;

    // ---- The view in use: the shell's shared one, else the pane's own.
    DeviceListView view() const;
    QString query() const { return view().query(); }
    std::optional<DeviceFilter> statusFilter() const { return view().status(); }
    std::optional<QString> regionFilter() const { return view().region(); }
    // The view's sort, else the process's stored choice, else recently used.
    DeviceSort sort() const;
    // The shell's chosen group when there is a shell, else the pane's own; never the view's.
    std::optional<QString> groupId() const;
    // A status or region filter is set (search text and group do not count).
    bool filtered() const;

    void setView(const DeviceListView& view);
    void setQuery(const QString& query);
    void setStatusFilter(std::optional<DeviceFilter> status);
    void setRegionFilter(std::optional<QString> region);
    // Chooses the sort for this view, and remembers it for later panes and runs.
    void setSort(DeviceSort sort);
    // None shows every phone.
    void setGroup(std::optional<QString> groupId);

    // The phones to show, by group, search, status, region and sort, in that order.
    QList<RozorOdive> visible(const AppState& state) const;

    // The sort chosen in this process, read once from "devices_sort".
    static std::optional<DeviceSort> storedSort() { return storedSort_; }
    // A test's fresh process: nothing chosen and nothing read yet.
    static void resetStoredSortForTests() { storedSort_.reset(); }

    bool foreground() const { return foreground_; }
    bool pollPending() const;
    // The tile of a phone, made the first time the phone is shown and kept for the pane's life.
    GridDeviceTile* tileOf(const QString& phoneId) const { return tileKeys_.value(phoneId); }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setUp();
    void attachScopes();
    void onView();
    void onSharedSearch();
    void schedulePoll();
    QCoro::Task<> pollTick();
    void onLifeCycle(LifeCycle::State state);
    QCoro::Task<> readStoredSort();
    QCoro::Task<> refreshOnReturn();
    bool covered() const;
    AppState& state() const;
    void rebuild();
    // The body under the toolbar for this build, updated in place.
    void content();
    // The pane's key bindings, published while the pane lives.
    ShortcutBindings shortcuts();
    void clearFilters();
    void layoutTiles();
    QString countLabel(int count) const;

    // The view when there is no shell to share one with.
    std::optional<DeviceListView> ownView_;
    QPointer<AppShell> viewShell_;    // the shell whose list view is ours
    QPointer<AppShell> groupShell_;   // the shell whose open group is ours
    QPointer<SharedText> search_;     // the shell's shared search text
    std::optional<QString> ownGroupId_;
    QString ownSearch_;               // the pane's own search text without a shell
    FocusHandle* searchFocus_;
    FocusHandle* gridFocus_;
    QHash<QString, GridDeviceTile*> tileKeys_;
    ClockTimer* pollTimer_ = nullptr;
    bool foreground_ = true;
    bool started_ = false;
    std::optional<qreal> lastWidth_;
    QPointer<QObject> backShell_;     // the shell our back handler is registered with
    std::optional<int> backHandler_;

    LoadingAnnouncer* announcer_ = nullptr;
    GlobalShortcuts* keys_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* body_ = nullptr;      // inside the scroll area
    QWidget* shownCase_ = nullptr; // the body case on show
    int shownKind_ = -1;
    QWidget* grid_ = nullptr;
    QWidget* addTile_ = nullptr;
    QList<QWidget*> cells_;

    static inline std::optional<DeviceSort> storedSort_;
};
