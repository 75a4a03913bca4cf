/*
 * Runs the page that lists the phones: it holds the search, filters, sort and open group, lays out
 * the toolbar, banners and grid, and keeps the records fresh with a poll. A change of view goes
 * through setView() or setGroup() to the shell when there is one, and otherwise to the pane's own
 * copy; both ways end in rebuild(). Changes of the app state arrive in follow(), which updates
 * single parts where it can and rebuilds where it cannot. Neither rebuild() nor the poll does
 * anything before the first show, when started_ is set and setUp() runs.
 */
#include "phones/devices_screen.h"

#include "phones/add_pill_switch.h"
#include "phones/chosen_frame.h"
#include "phones/device_groups.h"
#include "phones/device_group_editor.h"
#include "phones/devices_banners.h"
#include "phones/devices_grid.h"
#include "phones/devices_grid_metrics.h"
#include "phones/devices_pane_parts.h"
#include "phones/devices_toolbar.h"
#include "phones/phone_menus.h"
#include "billing/subscription_screen.h"
#include "billing/top_up_sheet.h"
#include "support/notification_inbox.h"
#include "widgets/marquee_selection.h"
#include "widgets/page_opening.h"
#include "widgets/pull_to_refresh.h"
#include "widgets/sliver_pinned_toolbar.h"
#include "shell/app_shell.h"
#include "shell/device_scopes.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/phone_query.h"
#include "state/phones_area.h"
#include "state/preferences_area.h"
#include "state/previews_area.h"
#include "storage/local_store.h"
#include "util/clock.h"
#include "util/detach.h"
#include "widgets/focus_handle.h"
#include "widgets/global_shortcuts.h"
#include "widgets/loading_announcer.h"
#include "widgets/navigator.h"
#include "widgets/shared_text.h"

#include <QScrollArea>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int bodyTop = 12;   // between the toolbar and the banners or the grid
constexpr int bodyGap = 12;

}  // namespace

DevicesScreen::DevicesScreen(QWidget* parent)
    : QWidget(parent),
      searchFocus_(new FocusHandle(QStringLiteral("device search"), this)),
      gridFocus_(new FocusHandle(QStringLiteral("device grid"), this)) {
    setAccessibleName(QStringLiteral("Devices"));
    // For the lambdas that return a value or a task and so are not wrapped in life_.guard; each
    // tests it first and answers empty once the pane is gone.
    const QPointer<DevicesScreen> self(this);
    scroll_ = new QScrollArea;
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    body_ = new QWidget;
    auto* bodyLayout = new QVBoxLayout(body_);
    bodyLayout->setContentsMargins(0, bodyTop, 0, 0);
    bodyLayout->setSpacing(bodyGap);

    DevicesBannerActions banners;
    banners.openPhone = life_.guard([this](const QString& id) { deviceTap(this, id); });
    banners.openSubscription = life_.guard([this](const QString& id) {
        detach(pushScreen(this, new SubscriptionScreen(id)), QStringLiteral("phones"));
    });
    banners.addMoney = life_.guard([this](qint64 cents) { detach(showTopUpSheet(this, cents), QStringLiteral("phones")); });
    banners.openNotifications = life_.guard([this] { detach(openNotifications(this), QStringLiteral("phones")); });
    banners_ = new DevicesBanners(banners);
    bodyLayout->addWidget(banners_);
    // setWidget() turns the body's background fill on, so the calls that turn it off have to come
    // after it.
    scroll_->setWidget(body_);
    // The scroll area fills what it is given; the tiles' shelf shadows lie under it.
    body_->setAutoFillBackground(false);
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->viewport()->installEventFilter(this);
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        showShownRect();
        checkAddInView();
    });
    new PullToRefresh(scroll_, [self]() -> QCoro::Task<> {
        if (self) co_await self->pullRefresh();
    });

    ownSearchText_ = new SharedText(this);
    DevicesToolbarActions actions;
    actions.search = life_.guard([this](const QString& text) { setQuery(text); });
    actions.clearSearch = life_.guard([this] { setQuery(QString()); });
    actions.group = life_.guard([this](std::optional<QString> id) { setGroup(std::move(id)); });
    actions.status = life_.guard([this](std::optional<DeviceFilter> f) { setStatusFilter(f); });
    actions.region = life_.guard([this](std::optional<QString> code) { setRegionFilter(std::move(code)); });
    actions.sort = life_.guard([this](DeviceSort sort) { setSort(sort); });
    actions.filterSort = life_.guard([this] { pickFilters(); });
    actions.select = life_.guard([this] { startChoosing(); });
    actions.selectAll = life_.guard([this] { selectAll(visibleIds_); });
    actions.stopChoosing = life_.guard([this] { stopChoosing(); });
    actions.actions = life_.guard([this](QWidget* anchor) { chosenMenu(anchor); });
    actions.editGroup = life_.guard([this] {
        // No open group, or one the preferences no longer know, opens nothing.
        if (!groupId()) return;
        if (const auto group = state().preferences().deviceGroup(*groupId()))
            detach(showDeviceGroupEditor(this, *group), QStringLiteral("phones"));
    });
    actions.refresh = life_.guard([this] { detach(state().refresh(), QStringLiteral("phones")); });
    actions.newPhone = life_.guard([this] { newPhone(); });
    actions.more = life_.guard([this](QWidget* anchor) { moreMenu(anchor); });
    toolbar_ = new DevicesToolbar(std::move(actions), ownSearchText_, searchFocus_);
    auto* pinned = new SliverPinnedToolbar(toolbar_, scroll_);

    // The band chooses over the whole scrolling body; tiles, the toolbar and the add tile
    // take their own presses.
    marquee_ = new MarqueeSelection(
        pinned,
        [self] {
            QHash<QString, QWidget*> items;
            if (!self) return items;
            for (const QString& id : std::as_const(self->visibleIds_))
                if (QWidget* frame = self->frames_.value(id)) items.insert(id, frame);
            return items;
        },
        [self] {
            QSet<QString> chosen;
            if (self)
                for (const QString& id : self->choice_.chosen()) chosen.insert(id);
            return chosen;
        },
        life_.guard([this](const QSet<QString>& chosen) {
            gridFocus_->requestFocus();
            // Kept in the order they were chosen, the new ones in the grid's order.
            QStringList ordered;
            // With c and a already chosen in that order and a band over a, b and c, the first loop
            // gives c, a and the second adds b. The last loop adds what neither list knows, so no
            // id of the band is lost.
            for (const QString& id : choice_.chosen())
                if (chosen.contains(id)) ordered << id;
            for (const QString& id : std::as_const(visibleIds_))
                if (chosen.contains(id) && !ordered.contains(id)) ordered << id;
            for (const QString& id : chosen)
                if (!ordered.contains(id)) ordered << id;
            choice_.replace(ordered);
            refreshChosenMarks();
        }));
    marquee_->setBlockers([self] {
        QList<QWidget*> blockers;
        if (self) blockers << self->toolbar_ << self->addTile_ << self->scroll_->verticalScrollBar();
        return blockers;
    });
    marquee_->setOnEmptyClick(life_.guard([this] {
        if (choice_.count() == 0) return;
        choice_.clear();   // choosing mode stays
        refreshChosenMarks();
    }));
    marquee_->setFocusPolicy(Qt::ClickFocus);
    marquee_->installEventFilter(this);
    gridFocus_->attach(marquee_);

    // Each wrapper takes the one before it: toolbar and scroll view, then the band, the shortcuts
    // and the announcer, so only the announcer goes into the layout. The bindings start empty and
    // are set in showEvent().
    keys_ = new GlobalShortcuts({}, marquee_);
    announcer_ = new LoadingAnnouncer(false, QString(), keys_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(announcer_);

    // A child of the pane outside its layout, so it floats over the grid; resizeEvent() places it
    // through placePill().
    pill_ = new AddPillSwitch(new AddPhonePill(life_.guard([this] { newPhone(); })), this);
    pill_->setObjectName(QStringLiteral("add-pill"));
    AppScope::onFirstShow(this, [this] {
        // Set before setUp(), because schedulePoll() and rebuild() return at once while it is
        // false.
        started_ = true;
        setUp();
    });
}

DevicesScreen::~DevicesScreen() {
    // Released in a fixed order, each listener ended here rather than by ~QObject, which runs
    // only after the children are gone: a late notification would reach a half-released pane.
    // A shell going away deletes us after its own members are gone: only a whole one is told.
    if (watchedState_) disconnect(watchedState_, nullptr, this, nullptr);
    // By their connections: a shell half way through its own destructor is no AppShell to cast to.
    disconnect(viewLink_);
    disconnect(groupLink_);
    ownView_.reset();
    if (auto* shell = qobject_cast<AppShell*>(backShell_.data()); shell && backHandler_)
        shell->removeBackHandler(*backHandler_);
    if (pollTimer_) pollTimer_->stop();
    disconnect(&LifeCycle::current(), nullptr, this, nullptr);
    if (search_) disconnect(search_, nullptr, this, nullptr);
    // Our own search text, the scroll view and the two focus handles go with the children.
}

AppState& DevicesScreen::state() const { return AppScope::read(this); }

// ---- Reading and changing the view

DeviceListView DevicesScreen::view() const {
    if (viewShell_) return viewShell_->listView();
    return ownView_.value_or(DeviceListView());
}

DeviceSort DevicesScreen::sort() const {
    if (const std::optional<DeviceSort> chosen = view().sort()) return *chosen;
    return storedSort_.value_or(DeviceSort::recent);
}

std::optional<QString> DevicesScreen::groupId() const {
    if (groupShell_) return groupShell_->openGroupId();
    return ownGroupId_;
}

bool DevicesScreen::filtered() const { return statusFilter().has_value() || regionFilter().has_value(); }

void DevicesScreen::setView(const DeviceListView& view) {
    if (viewShell_) return viewShell_->setListView(view);   // the shell tells every listener, us too
    if (!ownView_) ownView_ = DeviceListView();
    if (*ownView_ == view) return;
    ownView_ = view;
    onView();
}

void DevicesScreen::setQuery(const QString& query) { setView(view().copyWith({.query = query})); }

void DevicesScreen::setStatusFilter(std::optional<DeviceFilter> status) {
    // The outer optional says that the field is being set, the inner one carries the value, so an
    // empty filter clears it; a bare nullopt would leave the outer one empty and read as no
    // change.
    setView(view().copyWith({.status = std::optional<std::optional<DeviceFilter>>(status)}));
}

void DevicesScreen::setRegionFilter(std::optional<QString> region) {
    setView(view().copyWith({.region = std::optional<std::optional<QString>>(std::move(region))}));
}

void DevicesScreen::setSort(DeviceSort sort) {
    if (sort == this->sort()) return;
    setView(view().copyWith({.sort = std::optional<std::optional<DeviceSort>>(sort)}));
    storedSort_ = sort;
    // Remembered for the next run too; a failed write keeps the choice in memory only.
    detach(
        [](QString name) -> QCoro::Task<> {
            // The name is a parameter, which the coroutine's frame keeps. A capture would live in
            // the lambda, which is gone when this statement ends, while the write may still be
            // running.
            try {
                co_await LocalStore::write(LocalStore::devicesSort, name);
            } catch (...) {
            }
        }(sort.valueName()),
        QStringLiteral("phones"));
}

void DevicesScreen::setGroup(std::optional<QString> groupId) {
    // The shell answers with openGroupChanged, which attachScopes() ties to rebuild(); without a
    // shell the pane stores the group and rebuilds by itself.
    if (groupShell_) return groupShell_->setOpenGroup(groupId);
    if (ownGroupId_ == groupId) return;
    ownGroupId_ = std::move(groupId);
    rebuild();
}

// ---- The list rules

QList<RozorOdive> DevicesScreen::visible(const AppState& app) const {
    // Starts from the order of last use, narrows to the open group through a set of ids, and
    // leaves the view's filters and the sort to paneShown(). A group without members gives an
    // empty list, while no open group keeps all phones up to that point.
    QList<RozorOdive> phones = app.phones().byRecentlyUsed();
    if (const auto group = groupId()) {
        QSet<QString> members;
        for (const RozorOdive& phone : devicesInGroup(app, *group)) members.insert(phone.id);
        phones.removeIf([&members](const RozorOdive& phone) { return !members.contains(phone.id); });
    }
    return paneShown(std::move(phones), view(), sort());
}

// ---- Set-up and the shell's holders

void DevicesScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    keys_->setBindings(shortcuts());
    if (noteListRules()) scroll_->verticalScrollBar()->setValue(0);
}

// Hidden under another section or page, the pane leaves Ctrl+F to the shell's search.
void DevicesScreen::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (started_) keys_->setBindings(shortcuts());
}

// Runs once, from the first show. The scopes come before the first rebuild(), which reads the view
// and the group from them. watchedState_ is kept so that the destructor can disconnect from it.
void DevicesScreen::setUp() {
    // What the pane shows reads these; a change of the stream settings alone shows nowhere here.
    const StateParts shown = StatePart::session | StatePart::phones | StatePart::previews | StatePart::preferences |
                             StatePart::sharing | StatePart::catalogue | StatePart::content | StatePart::wallet |
                             StatePart::subscriptions;
    watchedState_ = &AppScope::of(this, shown, [this](const StateChange& change) { follow(change); });
    attachScopes();
    if (AppShell* shell = AppShell::of(this)) {
        // Nothing of the pane answers a back request yet; the handler keeps its place in the order.
        backShell_ = shell;
        backHandler_ = shell->addBackHandler([] { return false; });
    }
    connect(&LifeCycle::current(), &LifeCycle::stateChanged, this, &DevicesScreen::onLifeCycle);
    schedulePoll();
    // The first rebuild() below does not wait for the store; a second one follows only if the read
    // brought a sort.
    if (!storedSort_) life_.start(readStoredSort(), QStringLiteral("phones"), [this](bool read) {
        if (read) rebuild();
    });
    rebuild();
}

// True only when storedSort_ was set here. A failed read, nothing stored and an unknown name all
// leave it alone.
QCoro::Task<bool> DevicesScreen::readStoredSort() {
    std::optional<QString> stored;
    try {
        stored = co_await LocalStore::read(LocalStore::devicesSort);
    } catch (...) {
        co_return false;
    }
    // Asked again after the wait: a sort the user picked during the read is newer and must not be
    // overwritten.
    if (!stored || storedSort_) co_return false;
    const auto sort = DeviceSort::fromName(*stored);
    if (!sort) co_return false;
    storedSort_ = *sort;
    co_return true;
}

// A repeated call changes nothing by itself: each of the three holders is compared with the one in
// use, and only a changed one is unhooked and replaced.
void DevicesScreen::attachScopes() {
    AppShell* listShell = DeviceListScope::maybeOf(this);
    // The second half is for a pane outside any shell: both pointers are null then, yet ownView_
    // still has to be made once.
    if (listShell != viewShell_ || (!listShell && !ownView_)) {
        disconnect(viewLink_);
        viewShell_ = listShell;
        if (listShell)
            viewLink_ = connect(listShell, &AppShell::listViewChanged, this, [this] { onView(); });
        else if (!ownView_)
            ownView_ = DeviceListView();
        if (!search_) ownSearchText_->setText(query());
    }
    AppShell* groups = DeviceGroupScope::maybeOf(this);
    if (groups != groupShell_) {
        disconnect(groupLink_);
        groupShell_ = groups;
        if (groups) groupLink_ = connect(groups, &AppShell::openGroupChanged, this, [this] { rebuild(); });
    }
    DeviceSearchScope* searchScope = DeviceSearchScope::maybeOf(this);
    SharedText* shared = searchScope ? searchScope->search() : nullptr;
    if (shared != search_) {
        if (search_) disconnect(search_, nullptr, this, nullptr);
        search_ = shared;
        if (shared) connect(shared, &SharedText::textChanged, this, [this] { onSharedSearch(); });
        toolbar_->setSearchText(shared ? shared : ownSearchText_);
        // Takes over the text the new field already holds. If the shared field went away, the text
        // counts as empty and the query is cleared.
        onSharedSearch();
    }
}

void DevicesScreen::onView() {
    if (!started_) return;
    if (!search_ && ownSearchText_->text() != query()) ownSearchText_->setText(query());
    rebuild();
}

void DevicesScreen::onSharedSearch() {
    const QString text = search_ ? search_->text() : QString();
    if (text != query()) setQuery(text);
}

// ---- The poll and the life cycle

bool DevicesScreen::pollPending() const { return pollTimer_ && pollTimer_->isActive(); }

void DevicesScreen::schedulePoll() {
    // A new call replaces a waiting tick, so there is one wait at most.
    if (pollTimer_) pollTimer_->stop();
    if (!started_ || !foreground_) return;
    // Any phone of the account on its way somewhere, shown or not, asks for the quicker pace.
    const auto& phones = state().phones().devices();
    const bool changing = std::any_of(phones.cbegin(), phones.cend(),
                                      [](const RozorOdive& phone) { return phone.status.isTransitional(); });
    if (!pollTimer_) {
        pollTimer_ = Clock::current().createTimer(this);
        // Single shot: the next wait starts from pollTick() when the refresh is done, so a slow
        // answer stretches the interval instead of piling up ticks.
        pollTimer_->setSingleShot(true);
        connect(pollTimer_, &ClockTimer::timeout, this, [this] { pollTick(); });
    }
    pollTimer_->start(changing ? std::chrono::milliseconds(busyPoll) : std::chrono::milliseconds(idlePoll));
}

void DevicesScreen::pollTick() {
    if (!foreground_) return;
    // Under another page nothing is fetched, but the timer is set again, so polling picks up by
    // itself when that page closes.
    if (covered()) {
        schedulePoll();
        return;
    }
    // Holds for the state what life_ holds for the pane: the state may be gone when the refresh
    // returns. The previews are asked for after the records, and the next wait starts last.
    auto alive = state().lifeGuard();
    life_.start(alive->phones().refreshDevices(), QStringLiteral("phones"), [this, alive] {
        if (!alive) return;
        detach(alive->previews().refreshStalePreviews(), QStringLiteral("phones"));
        schedulePoll();
    });
}

// A page over ours in our own navigator; sheets and menus live in overlays and do not count.
bool DevicesScreen::covered() const {
    Navigator* navigator = Navigator::of(this);
    if (!navigator) return false;
    QWidget* top = navigator->top();
    // The pane may sit inside the page on top, as well as be it; only a top that neither is nor
    // holds the pane covers it.
    return top && top != this && !top->isAncestorOf(this);
}

void DevicesScreen::onLifeCycle(LifeCycle::State lifeState) {
    // Inactive counts as in front, so a change between resumed and inactive alters nothing and the
    // poll goes on.
    const bool front = lifeState == LifeCycle::State::resumed || lifeState == LifeCycle::State::inactive;
    if (front == foreground_) return;
    foreground_ = front;
    if (!front) {
        if (pollTimer_) pollTimer_->stop();
        return;
    }
    detach(refreshOnReturn(), QStringLiteral("phones"));
    schedulePoll();
}

// After the wait only the local guard is used and no member, so the coroutine does not need the
// pane to be alive then.
QCoro::Task<> DevicesScreen::refreshOnReturn() {
    auto alive = state().lifeGuard();
    co_await alive->phones().refreshDevices();
    if (!alive) co_return;
    detach(alive->previews().refreshStalePreviews(), QStringLiteral("phones"));
}

// ---- The root

QString DevicesScreen::countLabel(int count) const {
    if (count == 0) return QStringLiteral("No phones yet");
    if (count == 1) return QStringLiteral("1 phone");
    return QString::number(count) + QStringLiteral(" phones");
}

void DevicesScreen::rebuild() {
    if (!started_ || holdRebuild_) return;
    AppState& app = state();
    const int count = int(app.phones().devices().size());
    // Loading is announced only while there is nothing to show: signed in, no list loaded and no
    // phone known. Phones already known keep it quiet during a refresh.
    announcer_->setLoading(app.signedIn() && !app.devicesLoaded() && count == 0, countLabel(count));
    lastWidth_ = width();
    toolbar_->setState(toolbarState(app));
    banners_->refresh(app);
    content();
}

void DevicesScreen::follow(const StateChange& change) {
    if (!started_ || holdRebuild_) return;
    // The banners alone read these, besides the phones.
    const StateParts bannersOnly = StatePart::wallet | StatePart::subscriptions | StatePart::content;
    // What is left after the parts that can be updated in place. Wallet and phones together leave
    // nothing, so no rebuild is needed yet; session leaves session and rebuilds at once.
    const StateParts rest = change.parts() & ~(bannersOnly | StatePart::phones | StatePart::previews);
    const bool phones = change.touches(StatePart::phones);
    bool bannersRead = change.touches(bannersOnly | StatePart::previews);
    bool statuses = false;
    // refreshPhones() runs only when the tests before it are false and phones changed. Its last
    // two arguments may be raised for the toolbar and the banners below; an answer of false falls
    // back to the full rebuild.
    if (rest || change.everyPhone() || (phones && !refreshPhones(change.phoneIds(), bannersRead, statuses)))
        return rebuild();
    AppState& app = state();
    // The status choices follow the phones' statuses, and nothing else of a record.
    if (statuses) toolbar_->setState(toolbarState(app));
    if (bannersRead) banners_->refresh(app);
}

void DevicesScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placePill();
    if (!started_) return;
    const auto tileAt = [](qreal w) { return DevicesGridMetrics::tileWidthFor(w, DevicesGridMetrics::columnsFor(w)); };
    // No width known yet counts as a change. The column count alone is not enough, since the tile
    // width can also change within the same number of columns.
    const bool columnsChanged = !lastWidth_ || DevicesGridMetrics::columnsFor(*lastWidth_) != DevicesGridMetrics::columnsFor(width()) ||
                                tileAt(*lastWidth_) != tileAt(width());
    lastWidth_ = width();
    if (!columnsChanged) return;
    // The list is read again here, so a notice of records still to come at the turn's end would
    // find them taken: what the toolbar and the banners read of them follows now.
    content();
    AppState& app = state();
    toolbar_->setState(toolbarState(app));
    banners_->refresh(app);
}

QCoro::Task<> DevicesScreen::pullRefresh() {
    auto alive = state().lifeGuard();
    co_await alive->refresh();
}

void DevicesScreen::clearFilters() {
    {
        // Each change below would rebuild on its own; the pane rebuilds once after all of them.
        const QScopedValueRollback<bool> hold(holdRebuild_, true);
        clearFilterValues();
    }
    // The hold ended with the inner block, so this call goes through; inside it, rebuild() and
    // follow() return at once.
    rebuild();
}

void DevicesScreen::clearFilterValues() {
    // The sort is not named and so stays. The query is cleared first, so when the text fields
    // below are emptied, the comparison in onSharedSearch() finds no difference.
    setView(view().copyWith({.query = QString(),
                             .region = std::optional<std::optional<QString>>(std::optional<QString>()),
                             .status = std::optional<std::optional<DeviceFilter>>(std::optional<DeviceFilter>())}));
    ownSearchText_->clear();
    if (search_) search_->clear();
    ownGroupId_.reset();
    if (groupShell_) groupShell_->setOpenGroup(std::nullopt);
}
