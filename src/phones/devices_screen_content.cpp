// The pane's body under its toolbar: the loading, failure and empty cases, and the phones as
// tiles in a plain flow (the add tile first while every phone is shown).
#include "phones/devices_screen.h"

#include "phones/devices_pane_parts.h"
#include "phones/phone_menus.h"
#include "shell/app_shell.h"
#include "shell/shell_tab.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "state/sharing_area.h"
#include "theme/app_text.h"
#include "util/detach.h"
#include "widgets/app_text_button.h"
#include "widgets/styled_text.h"

#include <QLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace {

enum PaneBodyKind { loading, failed, offersOnly, grid, noMatch, noPhones };

void paneSelectStore(QWidget* context) {
    if (AppShell* shell = AppShell::of(context)) shell->select(ShellTab::store);
}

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
                          if (where) paneSelectStore(where);
                      }),
                      0, Qt::AlignHCenter);
    layout->addStretch(1);
    return box;
}

}  // namespace

void DevicesScreen::content() {
    AppState& app = state();
    const auto& devices = app.phones().devices();
    const bool hasPhones = !devices.isEmpty();
    const qreal width = lastWidth_.value_or(window() ? window()->width() : this->width());
    const int columns = columnsFor(width);
    const qreal tileWidth = tileWidthFor(width, columns);

    QList<RozorOdive> shown;
    int kind = grid;
    if (app.signedIn() && !app.devicesLoaded() && !hasPhones)
        kind = loading;
    else if (app.firstLoadFailed() && !hasPhones)
        kind = failed;
    else if (!hasPhones && (!app.sharing().invitations().isEmpty() || !app.sharing().ownershipOffers().isEmpty()))
        kind = offersOnly;
    else {
        shown = visible(app);
        if (shown.isEmpty()) kind = hasPhones ? noMatch : noPhones;
    }

    // A case is made when it comes into view and kept while it stays; the skeletons follow the
    // column count. The grid stays for the pane's life, hidden while another case shows, so
    // its tiles keep their identity.
    const bool remake = kind != shownKind_ || (kind == loading && shownCase_ &&
                                               shownCase_->property("columns").toInt() != columns);
    if (remake) {
        if (shownCase_) {
            shownCase_->hide();
            shownCase_->deleteLater();
        }
        shownCase_ = nullptr;
        QPointer<DevicesScreen> self(this);
        switch (kind) {
        case loading: {
            auto* skeletons = new DeviceSkeletons(columns, tileWidth);
            skeletons->setProperty("columns", columns);
            skeletons->setContentsMargins(sidePadding, 0, sidePadding, 0);
            shownCase_ = skeletons;
            break;
        }
        case failed:
            shownCase_ = new LoadFailed([self] {
                if (self) detach(self->state().retryFirstLoad(), QStringLiteral("phones"));
            });
            break;
        case offersOnly: shownCase_ = paneOffersWaiting(this); break;
        case noMatch:
        case noPhones:
            shownCase_ = new NoResults(kind == noMatch, [self] {
                if (self) self->clearFilters();
            });
            break;
        default: break;
        }
        if (shownCase_) static_cast<QVBoxLayout*>(body_->layout())->addWidget(shownCase_, 1);
        shownKind_ = kind;
    }
    if (kind == grid && !grid_) {
        grid_ = new QWidget;
        static_cast<QVBoxLayout*>(body_->layout())->addWidget(grid_, 0, Qt::AlignTop);
    }
    if (grid_) grid_->setVisible(kind == grid);
    if (kind != grid) return;

    // The tiles: one per phone, made once and then updated in place.
    const bool unfiltered = !groupId() && query().isEmpty() && !filtered();
    QPointer<DevicesScreen> self(this);
    cells_.clear();
    if (unfiltered) {
        if (!addTile_) {
            addTile_ = new AddPhoneTile(tileWidth, [self] {
                if (self) paneSelectStore(self);
            }, grid_);
        }
        static_cast<AddPhoneTile*>(addTile_)->setTileWidth(tileWidth);
        addTile_->show();
        cells_.append(addTile_);
    } else if (addTile_) {
        addTile_->hide();
    }
    QSet<QString> onShow;
    for (const RozorOdive& phone : shown) {
        onShow.insert(phone.id);
        GridDeviceTile* tile = tileKeys_.value(phone.id);
        if (!tile) {
            const QString id = phone.id;
            GridDeviceTile::Actions actions;
            actions.tap = [self, id] {
                if (self) deviceTap(self, id);
            };
            actions.secondary = [self, id](const QPoint& at) {
                if (self) detach(showDeviceMenu(self, id, at), QStringLiteral("phones"));
            };
            actions.ring = [self, id] { return self ? deviceRingActions(self, id) : QList<RingAction>(); };
            tile = new GridDeviceTile(phone, tileWidth, std::move(actions), grid_);
            tileKeys_.insert(phone.id, tile);
        } else {
            tile->setPhone(phone);
            tile->setTileWidth(tileWidth);
        }
        tile->show();
        cells_.append(tile);
    }
    for (auto it = tileKeys_.cbegin(); it != tileKeys_.cend(); ++it)
        if (!onShow.contains(it.key())) it.value()->hide();
    layoutTiles();
}

void DevicesScreen::layoutTiles() {
    if (!grid_) return;
    const qreal width = lastWidth_.value_or(this->width());
    const int columns = columnsFor(width);
    const qreal tileWidth = tileWidthFor(width, columns);
    int y = 0;
    for (int start = 0; start < cells_.size(); start += columns) {
        int rowHeight = 0;
        for (int i = start; i < std::min<int>(start + columns, int(cells_.size())); ++i)
            rowHeight = std::max(rowHeight, cells_[i]->sizeHint().height());
        if (start > 0) y += rowGap;
        for (int i = start; i < std::min<int>(start + columns, int(cells_.size())); ++i) {
            const int x = int(std::lround(sidePadding + (i - start) * (tileWidth + columnGap)));
            cells_[i]->setGeometry(x, y, int(std::lround(tileWidth)), cells_[i]->sizeHint().height());
        }
        y += rowHeight;
    }
    grid_->setFixedHeight(y + bottomSpace);
}
