#pragma once

#include "models/device_filter.h"
#include "models/rozor_odive.h"
#include "phones/phone_choice.h"
#include "platform/life_cycle.h"
#include "state/device_list_view.h"
#include "util/lifetime.h"
#include "widgets/shortcut_bus.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

class AddPhoneTile;
class AddPillSwitch;
class AppShell;
class AppState;
class ChosenFrame;
class ClockTimer;
class DevicesBanners;
class DevicesGrid;
class DevicesToolbar;
class DraggableDevice;
class FocusHandle;
class GlobalShortcuts;
class GridDeviceTile;
class LoadingAnnouncer;
class MarqueeSelection;
class QScrollArea;
class SharedText;
class StateChange;
struct DevicesToolbarState;

// The Devices section: the account's phones as tiles, filtered, searched and sorted by the
// shell's shared list view, shown by group, refreshed while the application is in front (every
// 4 s while a phone is changing, else every 15 s), and announced when the first load ends.
// The pane holds phone ids only and reads the records afresh from the application state.
class DevicesScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds busyPoll{4};
    static constexpr std::chrono::seconds idlePoll{15};

    // The floating add pill's distance from the pane's right and bottom edges.
    static constexpr int pillInset = 20;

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
    // How many times the list was built (filtered, sorted and laid out) since the pane was made.
    int listBuilds() const { return listBuilds_; }

    // ---- Choosing (the chosen set, choosing mode and the anchor of Shift ranges)
    const PhoneChoice& choice() const { return choice_; }
    void startChoosing();
    void stopChoosing();
    void selectAll(const QStringList& visibleIds);
    // A click on a phone's tile with the modifiers held.
    void clickTile(const QString& phoneId, Qt::KeyboardModifiers modifiers);
    // A right click on a phone's tile at the global position.
    void tileMenu(const QString& phoneId, const QPoint& globalPosition);
    // The "Actions" button's menu, under `anchor`.
    void chosenMenu(QWidget* anchor);
    // The key handler of the grid; whether it took the key.
    bool onGridKey(QKeyCombination key);
    // Selects the store, as "New phone" does.
    void newPhone();

    // ---- The body's parts
    DevicesToolbar* toolbar() const { return toolbar_; }
    DevicesBanners* banners() const { return banners_; }
    DevicesGrid* grid() const { return grid_; }
    QScrollArea* scrollArea() const { return scroll_; }
    MarqueeSelection* marquee() const { return marquee_; }
    AddPillSwitch* pillSwitch() const { return pill_; }
    // Whether at least half of the add tile shows in the scroll view, as last checked.
    bool addInView() const { return addInView_; }
    // The check itself, on window rectangles; false when the add tile is not built.
    bool addOnScreen() const;
    bool addCheckPending() const { return addCheckPending_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setUp();
    void attachScopes();
    void onView();
    void onSharedSearch();
    void schedulePoll();
    void pollTick();
    void onLifeCycle(LifeCycle::State state);
    // Reads the sort kept from an earlier run, unless one is known by then; true when it did.
    static QCoro::Task<bool> readStoredSort();
    QCoro::Task<> refreshOnReturn();
    bool covered() const;
    AppState& state() const;
    void rebuild();
    // A change of the state: the whole pane, or for changed phone records only their tiles.
    void follow(const StateChange& change);
    // The records of `ids` changed in place: their tiles follow, unless the list's rules may
    // place them elsewhere now; whether they did. `banners` tells whether the banners may read
    // any of them, before or after the change; `statuses` whether any of their statuses moved.
    bool refreshPhones(const QSet<QString>& ids, bool& banners, bool& statuses);
    // The body under the toolbar for this build, updated in place.
    void content();
    // Notes the list's rules as the user now sees them: whether they differ from those last seen.
    bool noteListRules();
    // The pane's key bindings, published while the pane lives.
    ShortcutBindings shortcuts();
    void clearFilters();
    QString countLabel(int count) const;
    // The grid's tile for a cell: the add tile, or a phone's tile in its chosen frame.
    QWidget* cellFor(const QString& key, qreal width);
    ChosenFrame* chooseable(const RozorOdive& phone, qreal width);
    void refreshChosenMarks();
    void pruneTiles(const QList<RozorOdive>& devices);
    void clearFilterValues();
    void showShownRect();
    // Schedules one add-tile check after the next frame; one at a time.
    void checkAddInView();
    void refreshPill();
    void placePill();
    // The toolbar's state for this build.
    DevicesToolbarState toolbarState(const AppState& app) const;
    void moreMenu(QWidget* anchor);
    void pickFilters();
    void focusSearch();
    QCoro::Task<> pullRefresh();
    // What the "more" menu's pick does.
    void moreChosen(const QVariant& chosen);
    QStringList visibleIdsNow();

    // The view when there is no shell to share one with.
    std::optional<DeviceListView> ownView_;
    QPointer<AppShell> viewShell_;    // the shell whose list view is ours
    QPointer<AppShell> groupShell_;   // the shell whose open group is ours
    QMetaObject::Connection viewLink_;
    QMetaObject::Connection groupLink_;
    QPointer<SharedText> search_;     // the shell's shared search text
    QPointer<AppState> watchedState_; // the state whose changes rebuild us
    std::optional<QString> ownGroupId_;
    FocusHandle* searchFocus_;
    FocusHandle* gridFocus_;
    QHash<QString, GridDeviceTile*> tileKeys_;
    ClockTimer* pollTimer_ = nullptr;
    bool foreground_ = true;
    bool started_ = false;          // set up, from the first show on
    bool holdRebuild_ = false;      // while several changes land that would each rebuild
    std::optional<qreal> lastWidth_;
    QPointer<QObject> backShell_;     // the shell our back handler is registered with
    std::optional<int> backHandler_;

    LoadingAnnouncer* announcer_ = nullptr;
    GlobalShortcuts* keys_ = nullptr;
    MarqueeSelection* marquee_ = nullptr;
    DevicesToolbar* toolbar_ = nullptr;
    SharedText* ownSearchText_ = nullptr;   // what the toolbar's field edits without a shell
    QScrollArea* scroll_ = nullptr;
    QWidget* body_ = nullptr;      // inside the scroll area
    DevicesBanners* banners_ = nullptr;
    QWidget* shownCase_ = nullptr; // the body case on show
    int shownKind_ = -1;
    DevicesGrid* grid_ = nullptr;
    AddPhoneTile* addTile_ = nullptr;
    QWidget* addCell_ = nullptr;                  // the add tile in the grid's cell
    QHash<QString, ChosenFrame*> frames_;         // each phone's tile in its chosen frame, by id
    QHash<QString, DraggableDevice*> drags_;
    // The search, filters, sort and group of the last list the user saw.
    std::optional<DeviceListView> listedRules_;
    QList<RozorOdive> shown_;                     // the phones of this build, in order
    QHash<QString, qsizetype> shownAt_;           // their places, by id
    QStringList visibleIds_;                      // their ids
    qsizetype listedCount_ = 0;                   // the account's phones at this build
    int listBuilds_ = 0;
    AddPillSwitch* pill_ = nullptr;
    bool unfiltered_ = false;
    bool addInView_ = true;         // a fresh pane shows no pill before its first check
    bool addCheckPending_ = false;
    PhoneChoice choice_;
    // The modifiers of the mouse release that is running a tile's tap, if one is.
    std::optional<Qt::KeyboardModifiers> clickModifiers_;

    static inline std::optional<DeviceSort> storedSort_;
    Lifetime life_;   // last: it ends before what its callbacks touch
};
