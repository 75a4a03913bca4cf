// The pane's body under its toolbar: the banners, the loading, failure and empty cases, and the
// phones grid, whose rows are built as they come into view (the add tile first while every
// phone is shown), with the floating add pill once the add tile has scrolled away.
#include "phones/devices_screen.h"

#include "billing/subscription_screen.h"
#include "billing/top_up_sheet.h"
#include "phones/add_pill_switch.h"
#include "phones/chosen_frame.h"
#include "theme/single_child_frame.h"
#include "phones/devices_banners.h"
#include "phones/devices_grid.h"
#include "phones/devices_grid_metrics.h"
#include "phones/devices_pane_parts.h"
#include "phones/devices_toolbar.h"
#include "phones/draggable_device.h"
#include "phones/phone_menus.h"
#include "shell/app_shell.h"
#include "shell/shell_tab.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/phone_query.h"
#include "state/phones_area.h"
#include "state/sharing_area.h"
#include "support/notification_inbox.h"
#include "theme/app_text.h"
#include "util/build_phase.h"
#include "util/detach.h"
#include "widgets/after_frame.h"
#include "widgets/app_text_button.h"
#include "widgets/page_opening.h"
#include "widgets/styled_text.h"

#include <QGuiApplication>
#include <QLayout>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace {

enum PaneBodyKind { loadingCase, failedCase, offersCase, gridCase, noMatchCase, noPhonesCase };

// The key of the add tile among the grid's cells; phone ids are never empty.
const QString addCellKey;

// No phones of one's own yet, while an invitation or an ownership offer waits above.
QWidget* paneOffersWaiting(QWidget* context) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(32, 48, 32, 96);
    layout->setSpacing(6);
    auto* title = new StyledText(QStringLiteral("No phones of your own yet"), [] { return AppText::headingSm(); });
    title->setAlignment(Qt::AlignCenter);
    auto* text = new StyledText(QStringLiteral("Answer what is waiting above, or set up one of your own."),
                                [] { return AppText::bodySm(); }, true);
    text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    layout->addWidget(title);
    layout->addWidget(text);
    QPointer<QWidget> where(context);
    layout->addWidget(new AppTextButton(QStringLiteral("New phone"), [where] {
                          if (auto* pane = qobject_cast<DevicesScreen*>(where.data())) pane->newPhone();
                      }),
                      0, Qt::AlignHCenter);
    layout->addStretch(1);
    return box;
}

}  // namespace

// The user's own search, filter, sort or group starts the list at its top; anything else (a phone
// changing, a poll, a page popped off the pane, the stored sort read) keeps the place in it. Only
// what the user saw counts: rules changed and changed back while the pane was out of sight are
// no change, and a change made meanwhile counts when the pane shows again.
bool DevicesScreen::noteListRules() {
    if (!isVisible()) return false;
    const DeviceListView rules(query(), statusFilter(), regionFilter(), view().sort(), groupId());
    const bool changed = listedRules_ && *listedRules_ != rules;
    listedRules_ = rules;
    return changed;
}

void DevicesScreen::content() {
    ++listBuilds_;
    AppState& app = state();
    const auto& devices = app.phones().devices();
    const bool hasPhones = !devices.isEmpty();
    const qreal width = lastWidth_.value_or(window() ? window()->width() : this->width());
    const int columns = DevicesGridMetrics::columnsFor(width);
    const qreal tileWidth = DevicesGridMetrics::tileWidthFor(width, columns);

    QList<RozorOdive> shown;
    int kind = gridCase;
    if (app.signedIn() && !app.devicesLoaded() && !hasPhones)
        kind = loadingCase;
    else if (app.firstLoadFailed() && !hasPhones)
        kind = failedCase;
    else if (!hasPhones && (!app.sharing().pendingInvitations().isEmpty() || !app.sharing().pendingOwnershipOffers().isEmpty()))
        kind = offersCase;
    else {
        shown = visible(app);
        if (shown.isEmpty()) kind = hasPhones ? noMatchCase : noPhonesCase;
    }

    const bool fromTheTop = noteListRules();

    // A case is made when it comes into view and kept while it stays; the skeletons follow the
    // column count. The grid stays for the pane's life, hidden while another case shows, so
    // its tiles keep their identity.
    const bool remake = kind != shownKind_ ||
                        (kind == loadingCase && shownCase_ &&
                         (shownCase_->property("columns").toInt() != columns || shownCase_->property("tileWidth").toReal() != tileWidth));
    if (remake) {
        if (shownCase_) {
            shownCase_->hide();
            shownCase_->deleteLater();
        }
        shownCase_ = nullptr;
        switch (kind) {
        case loadingCase: {
            auto* skeletons = new DeviceSkeletons(columns, tileWidth);
            skeletons->setProperty("columns", columns);
            skeletons->setProperty("tileWidth", tileWidth);
            skeletons->setContentsMargins(DevicesGridMetrics::sidePadding, 0, DevicesGridMetrics::sidePadding, 0);
            shownCase_ = skeletons;
            break;
        }
        case failedCase:
            shownCase_ = new LoadFailed(life_.guard([this] { detach(state().retryFirstLoad(), QStringLiteral("phones")); }));
            break;
        case offersCase: shownCase_ = paneOffersWaiting(this); break;
        case noMatchCase:
        case noPhonesCase:
            shownCase_ = new NoResults(kind == noMatchCase, life_.guard([this] { clearFilters(); }));
            break;
        default: break;
        }
        if (shownCase_) static_cast<QVBoxLayout*>(body_->layout())->addWidget(shownCase_, 1);
        shownKind_ = kind;
    }
    if (kind == gridCase && !grid_) {
        QPointer<DevicesScreen> self(this);
        grid_ = new DevicesGrid([self](const QString& key, qreal cellWidth) -> QWidget* {
            return self ? self->cellFor(key, cellWidth) : nullptr;
        });
        connect(grid_, &DevicesGrid::built, this, [this] { checkAddInView(); });
        grid_->installEventFilter(this);   // its moves and resizes change what shows
        static_cast<QVBoxLayout*>(body_->layout())->addWidget(grid_, 0, Qt::AlignTop);
    }
    if (grid_) grid_->setVisible(kind == gridCase);

    unfiltered_ = kind == gridCase && !groupId() && query().isEmpty() && !filtered();
    visibleIds_.clear();
    shownAt_.clear();
    visibleIds_.reserve(shown.size());
    shownAt_.reserve(shown.size());
    for (qsizetype i = 0; i < shown.size(); ++i) {
        visibleIds_ << shown[i].id;
        shownAt_.insert(shown[i].id, i);
    }
    shown_ = std::move(shown);
    listedCount_ = devices.size();
    if (kind == gridCase) {
        QStringList cells;
        if (unfiltered_) cells << addCellKey;
        cells << visibleIds_;
        showShownRect();
        grid_->setCells(cells, columns, tileWidth);
        // The phones of the rows built may have changed with this notification.
        grid_->refreshBuilt();
    }
    // Once the grid holds the new list, so that the old one's top rows are not built for nothing.
    if (fromTheTop) scroll_->verticalScrollBar()->setValue(0);
    pruneTiles(devices);
    checkAddInView();
    refreshPill();
}

bool DevicesScreen::refreshPhones(const QSet<QString>& ids, bool& banners, bool& statuses) {
    if (shownKind_ != gridCase || !grid_) return false;
    const PhonesArea& phones = state().phones();
    if (phones.devices().size() != listedCount_) return false;
    // A phone not shown may be one the filters hid, or one they would show now.
    for (const QString& id : ids) {
        const RozorOdive* phone = phones.deviceOrNull(id);
        const auto at = shownAt_.constFind(id);
        if (!phone || at == shownAt_.cend() || !paneKeepsPlace(shown_[*at], *phone, view(), sort())) return false;
    }
    for (const QString& id : ids) {
        RozorOdive& shown = shown_[shownAt_.value(id)];
        const RozorOdive& now = *phones.deviceOrNull(id);
        banners = banners || DevicesBanners::concerns(shown) || DevicesBanners::concerns(now);
        statuses = statuses || shown.status != now.status;
        shown = now;
    }
    // Every built tile, even with no record named: the time left moves on with the clock, and
    // each poll's change is when it shows. Tiles out of view take theirs when their row is built.
    bool heightChanged = false;
    for (const QString& key : grid_->builtKeys()) {
        GridDeviceTile* tile = tileKeys_.value(key);
        const auto at = shownAt_.constFind(key);
        if (!tile || at == shownAt_.cend()) continue;
        const int height = tile->sizeHint().height();
        tile->setPhone(shown_[*at]);
        heightChanged = heightChanged || tile->sizeHint().height() != height;
    }
    if (heightChanged) grid_->refreshBuilt();
    return true;
}

// Tiles of phones that left the account go; those only filtered out stay for when they return.
void DevicesScreen::pruneTiles(const QList<RozorOdive>& devices) {
    if (frames_.isEmpty()) return;
    QSet<QString> ids;
    ids.reserve(devices.size());
    for (const RozorOdive& phone : devices) ids.insert(phone.id);
    for (auto it = frames_.begin(); it != frames_.end();) {
        if (ids.contains(it.key())) {
            ++it;
            continue;
        }
        // A menu of the tile may be what asked for this rebuild: it goes after the event.
        if (ChosenFrame* frame = it.value()) {
            frame->hide();
            frame->deleteLater();
        }
        tileKeys_.remove(it.key());
        drags_.remove(it.key());
        it = frames_.erase(it);
    }
}

QWidget* DevicesScreen::cellFor(const QString& key, qreal width) {
    if (key == addCellKey) {
        // Inset as the phone tiles are in their frames, so that it matches their pictures.
        const qreal inner = width - 2 * ChosenFrame::inset;
        if (!addTile_) {
            addTile_ = new AddPhoneTile(inner, life_.guard([this] { newPhone(); }));
            addCell_ = new SingleChildFrame(addTile_);
            addCell_->setContentsMargins(ChosenFrame::inset, 0, ChosenFrame::inset, ChosenFrame::inset);
        }
        addTile_->setTileWidth(inner);
        return addCell_;
    }
    const auto at = shownAt_.constFind(key);
    if (at == shownAt_.cend()) return nullptr;
    return chooseable(shown_[*at], width);
}

// A phone's tile in its frame: the chosen marking, the right click (the tile's own secondary
// action, so that one right click opens one menu) and the drag onto a group.
ChosenFrame* DevicesScreen::chooseable(const RozorOdive& phone, qreal cellWidth) {
    const QString id = phone.id;
    const qreal width = cellWidth - 2 * ChosenFrame::inset;
    GridDeviceTile* tile = tileKeys_.value(id);
    if (!tile) {
        QPointer<DevicesScreen> self(this);
        GridDeviceTile::Actions actions;
        actions.tap = life_.guard([this, id] {
            // A click carries its own modifiers; a key activation reads the keyboard's.
            const Qt::KeyboardModifiers held = clickModifiers_.value_or(QGuiApplication::keyboardModifiers());
            clickTile(id, held);
        });
        actions.secondary = life_.guard([this, id](const QPoint& at) { tileMenu(id, at); });
        actions.ring = [self, id] { return self ? deviceRingActions(self, id) : QList<RingAction>(); };
        tile = new GridDeviceTile(phone, width, std::move(actions));
        QPointer<GridDeviceTile> held(tile);
        tile->pressable()->setLongPressAction(life_.guard([this, held, id] {
            // At the tile's top-left corner, as a menu asked for without a position opens.
            if (!held) return;
            detach(showDeviceMenu(this, id, held->mapToGlobal(QPoint(0, 0))), QStringLiteral("phones"));
        }));
        tile->pressable()->installEventFilter(this);
        tileKeys_.insert(id, tile);
        auto* drag = new DraggableDevice(id, groupId(), {}, tile);
        drags_.insert(id, drag);
        auto* frame = new ChosenFrame(drag);
        frames_.insert(id, frame);
    } else {
        tile->setPhone(phone);
        tile->setTileWidth(width);
    }
    ChosenFrame* frame = frames_.value(id);
    const bool chosen = choice_.isChosen(id);
    frame->setChosen(chosen);
    drags_.value(id)->setDrag(groupId(), chosen ? choice_.chosen() : QStringList());
    return frame;
}

// A change of the choice alone: the toolbar, and the marks in place on the tiles built now
// (the others take theirs when their row is built).
void DevicesScreen::refreshChosenMarks() {
    if (!started_) return;
    toolbar_->setState(toolbarState(state()));
    if (!grid_) return;
    for (const QString& id : grid_->builtKeys()) {
        if (ChosenFrame* frame = frames_.value(id)) {
            const bool chosen = choice_.isChosen(id);
            frame->setChosen(chosen);
            drags_.value(id)->setDrag(groupId(), chosen ? choice_.chosen() : QStringList());
        }
    }
}

// The part of the grid that shows in the scroll view.
void DevicesScreen::showShownRect() {
    if (!grid_ || !scroll_) return;
    const QRect viewport = scroll_->viewport()->rect();
    const QPoint origin = grid_->mapFrom(scroll_->viewport(), QPoint(0, 0));
    grid_->setShownRect(viewport.translated(origin));
}

void DevicesScreen::checkAddInView() {
    if (addCheckPending_) return;
    addCheckPending_ = true;
    afterNextFrame(this, life_.guard([this] {
        addCheckPending_ = false;
        const bool onScreen = addOnScreen();
        if (onScreen == addInView_) return;
        addInView_ = onScreen;
        BuildPhase::runOrDefer(this, life_.guard([this] { refreshPill(); }));
    }));
}

bool DevicesScreen::addOnScreen() const {
    if (!grid_ || !scroll_ || !addTile_ || grid_->builtTile(addCellKey) != addCell_ || !addTile_->isVisible()) return false;
    QWidget* top = window();
    const QRect tile(addTile_->mapTo(top, QPoint(0, 0)), addTile_->size());
    const QRect view(scroll_->viewport()->mapTo(top, QPoint(0, 0)), scroll_->viewport()->size());
    const QRect both = tile & view;
    if (both.isEmpty()) return false;
    return both.height() * 2 >= tile.height();
}

void DevicesScreen::refreshPill() {
    if (!pill_) return;
    pill_->setShown(unfiltered_ && !addInView_);
    placePill();
}

void DevicesScreen::placePill() {
    if (!pill_) return;
    const QSize size = pill_->sizeHint();
    pill_->setGeometry(width() - pillInset - size.width(), height() - pillInset - size.height(), size.width(), size.height());
    pill_->raise();
}
