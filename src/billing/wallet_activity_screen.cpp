/*
 * Shows the full list of wallet entries on a page of its own, with a header that goes back and a
 * pull that reloads. Nothing is read from the state until the first show, when the screen
 * subscribes to session and wallet changes and fills itself. From then on each change runs
 * rebuild(), which keeps the list widget while its key holds and swaps it when the key differs.
 */
#include "billing/wallet_activity_screen.h"

#include "billing/wallet_activity_list.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/wallet_area.h"
#include "theme/app_colors.h"
#include "theme/content_column.h"
#include "util/detach.h"
#include "widgets/keyed_slot.h"
#include "widgets/navigator.h"
#include "widgets/pull_to_refresh.h"
#include "widgets/screen_header.h"

#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr QMargins activityMargins{20, 8, 20, 32};
constexpr int activityGap = 12;

}  // namespace

WalletActivityScreen::WalletActivityScreen(QWidget* parent) : QWidget(parent) {
    setAccessibleName(QStringLiteral("Activity"));
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(activityMargins);
    column->setSpacing(0);
    column->addWidget(new ScreenHeader({.title = QStringLiteral("Activity"), .subtitle = QStringLiteral("Your wallet"),
                                        .onBack = life_.guard([this] {
                                            if (Navigator* navigator = Navigator::of(this)) navigator->maybePop();
                                        }),
                                        .trailing = nullptr, .titleStyle = std::nullopt}));
    column->addSpacing(activityGap);
    slot_ = new KeyedSlot;
    column->addWidget(slot_);
    column->addStretch(1);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QScrollArea* scroll = scrollingColumn(columnWidth, body, nullptr);
    outer->addWidget(scroll);
    // The pull goes with the page, so it never asks once the page has gone. On failure the rows
    // stay as they were.
    pull_ = new PullToRefresh(scroll, [this] { return quietly(AppScope::read(this).wallet().loadWalletActivity()); });
    AppScope::onFirstShow(this, [this] {
        AppScope::of(this, StatePart::session | StatePart::wallet, [this] { rebuild(); });
        rebuild();
    });
}

void WalletActivityScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::pageOf(this));
}

void WalletActivityScreen::rebuild() {
    const auto& entries = AppScope::read(this).wallet().walletEntries();
    // Entries not loaded yet are treated as an empty list, so both cases give the same key and a
    // list without rows.
    const QList<WalletEntry> now = entries.value_or(QList<WalletEntry>{});
    // The maker holds a reference to the local list, so it must run before rebuild() returns.
    list_ = slot_->place(WalletActivityList::keyOf(now), [&now] { return new WalletActivityList(now); });
    // A list that was kept gets its new titles, dates and amounts here. The key matched on count
    // and receipts, which is what setEntries() requires; for a list just made this repeats the
    // same values.
    list_->setEntries(now);
}
