/*
 * Lays out the wallet page and shows in it what the app state holds. The constructor builds the
 * fixed parts once; on first show the header is chosen, the screen subscribes to the state, fills
 * itself and then asks for fresh data. Each later change runs rebuild(), which switches parts on
 * and off and hands over to buildSubscriptions() and buildActivity(). Those two avoid needless
 * work in different ways: the first keeps its list by key, the second compares the entries with
 * the ones it last showed.
 */
#include "billing/wallet_screen.h"

#include "billing/balance_and_top_up.h"
#include "billing/invoices_screen.h"
#include "billing/payment_methods_screen.h"
#include "billing/subscription_list.h"
#include "billing/subscriptions_screen.h"
#include "billing/top_up_sheet.h"
#include "billing/wallet_activity_list.h"
#include "billing/wallet_activity_screen.h"
#include "signin/verify_email_banner.h"
#include "site.h"
#include "state/accounts_area.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/wallet_area.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/content_column.h"
#include "util/detach.h"
#include "util/fmt.h"
#include "widgets/after_frame.h"
#include "widgets/app_card.h"
#include "widgets/bare_layout.h"
#include "widgets/circle_action.h"
#include "widgets/fact_line.h"
#include "widgets/help_link.h"
#include "widgets/keyed_slot.h"
#include "widgets/page_opening.h"
#include "widgets/primary_button.h"
#include "widgets/pull_to_refresh.h"
#include "widgets/screen_header.h"
#include "widgets/section_label.h"
#include "widgets/side_panel.h"
#include "widgets/styled_text.h"
#include "widgets/view_all_row.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const QString walletArea = QStringLiteral("billing[wallet]");
constexpr QMargins walletMargins{20, 12, 20, 32};
constexpr QMargins unavailablePadding{16, 14, 16, 14};
constexpr int walletGap = 18;
constexpr int smallGap = 8;

// Empties `slot`, its widgets going at once from the layout and later from memory.
void clearWalletSlot(QVBoxLayout* slot) {
    // Taking an item moves the rest down, so index 0 is right each time until the layout is empty
    // and returns null.
    while (QLayoutItem* item = slot->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Taking the item out of the layout leaves the widget a child of its parent, so it
            // would stay on screen until the deferred deletion.
            widget->hide();
            widget->deleteLater();
        }
        // The layout item is separate from the widget it holds, and after takeAt() it belongs to
        // the caller.
        delete item;
    }
}

void walletPush(QWidget* context, QWidget* screen) { detach(pushScreen(context, screen), walletArea); }

}  // namespace

WalletScreen::WalletScreen(QWidget* parent) : QWidget(parent) {
    setAccessibleName(QStringLiteral("Wallet"));
    auto* body = new QWidget;
    auto* column = bareColumn(body);
    column->setContentsMargins(walletMargins);
    // Left empty here: buildHeader() fills it on first show, once it can tell whether a side panel
    // holds the screen.
    headerSlot_ = bareSlot(column);
    column->addSpacing(walletGap);

    // The balance, the actions and the e-mail banner share one parent, so rebuild() can swap them
    // all for the "not available" card with a single switch.
    walletPart_ = new QWidget;
    auto* walletColumn = bareColumn(walletPart_);
    balance_ = new BalanceAndTopUp(life_.guard([this] { detach(showTopUpSheet(this), walletArea); }));
    walletColumn->addWidget(balance_);
    owed_ = new StyledText(owedNote, [] { return AppText::caption().withColor(&AppColors::warning); }, true);
    walletColumn->addSpacing(smallGap);
    walletColumn->addWidget(owed_);
    walletColumn->addSpacing(walletGap);
    auto* actionsRow = new QHBoxLayout;
    actionsRow->setContentsMargins(0, 0, 0, 0);
    actionsRow->setSpacing(smallGap);
    actions_ << new CircleAction(AppIcons::clock, QStringLiteral("Subscriptions"),
                                 life_.guard([this] { walletPush(this, new SubscriptionsScreen); }));
    actions_ << new CircleAction(AppIcons::lines, QStringLiteral("Invoices"), life_.guard([this] {
        walletPush(this, new InvoicesScreen({.kind = InvoiceKind::purchase, .allKinds = true, .openInvoiceId = std::nullopt,
                                             .deviceId = std::nullopt, .subtitle = std::nullopt}));
    }));
    actions_ << new CircleAction(AppIcons::card, QStringLiteral("Cards"), life_.guard([this] { walletPush(this, new PaymentMethodsScreen); }));
    // Equal stretch gives the three actions the same share of the width.
    for (CircleAction* action : actions_) actionsRow->addWidget(action, 1);
    walletColumn->addLayout(actionsRow);
    banner_ = new VerifyEmailBanner(QStringLiteral("add money"));
    walletColumn->addSpacing(smallGap);
    walletColumn->addWidget(banner_);
    column->addWidget(walletPart_);

    unavailable_ = new AppCard(new FactLine(unavailableText, AppIcons::exclaim, &AppColors::textSecondary),
                               {.padding = unavailablePadding, .face = ColorRef(&AppColors::surface1),
                                .border = ColorRef(&AppColors::border)});
    column->addWidget(unavailable_);

    subscriptionsPart_ = new QWidget;
    auto* subscriptionsColumn = bareColumn(subscriptionsPart_);
    subscriptionsColumn->addSpacing(walletGap);
    cost_ = new StyledText({}, [] { return AppText::monoSm().withColor(&AppColors::textMuted); });
    // The cost sits in the section's label; buildSubscriptions() sets its text.
    subscriptionsColumn->addWidget(new SectionLabel(QStringLiteral("Subscriptions"), cost_));
    subscriptionsSlot_ = new KeyedSlot;
    subscriptionsColumn->addWidget(subscriptionsSlot_);
    column->addWidget(subscriptionsPart_);

    activityPart_ = new QWidget;
    auto* activityColumn = bareColumn(activityPart_);
    activityColumn->addSpacing(walletGap);
    activityColumn->addWidget(new SectionLabel(QStringLiteral("Activity")));
    activitySlot_ = bareSlot(activityColumn);
    // This line stands beside the slot and not in it, so clearing the slot does not delete it.
    noActivity_ = new StyledText(noActivity, [] { return AppText::caption().withColor(&AppColors::textMuted); }, true);
    activityColumn->addWidget(noActivity_);
    column->addWidget(activityPart_);

    column->addSpacing(walletGap);
    help_ = new HelpLink(helpLabel, Site::kbArticle(helpArticle));
    column->addWidget(help_, 0, Qt::AlignLeft);
    column->addStretch(1);

    auto* outer = bareColumn(this);
    QScrollArea* scroll = clearScroll(body);
    outer->addWidget(scroll);
    // The pull goes with the page, so it never asks once the page has gone.
    pull_ = new PullToRefresh(scroll, [this] { return reload(); });
    // The order matters: the header has its place first, then the subscription is set up, and the
    // first rebuild() shows what the state already holds before any request goes out.
    AppScope::onFirstShow(this, [this] {
        buildHeader();
        // The subscriptions list reads the phones' records and terms.
        AppScope::of(this,
                     StatePart::session | StatePart::wallet | StatePart::accounts | StatePart::phones |
                         StatePart::subscriptions,
                     [this] { rebuild(); });
        rebuild();
        // The requests wait for the next frame, so the page can paint the held values first. A
        // screen hidden again by then asks for nothing.
        afterNextFrame(this, life_.guard([this] {
            if (!isVisible()) return;
            WalletArea& wallet = AppScope::read(this).wallet();
            // The two loads run on their own; neither waits for the other, and their results
            // arrive as state changes that lead to rebuild().
            detach(quietly(wallet.loadWallet()), walletArea);
            detach(quietly(wallet.loadWalletActivity()), walletArea);
        }));
    });
}

PrimaryButton* WalletScreen::addMoneyButton() const { return balance_->addMoneyButton(); }
// These queries use isVisibleTo(this), which tells what would show if the screen itself were
// shown. They therefore answer from the parts' own switches even while the page is hidden.
bool WalletScreen::showsOwedNote() const { return walletPart_->isVisibleTo(this) && owed_->isVisibleTo(this); }
bool WalletScreen::showsUnavailable() const { return unavailable_->isVisibleTo(this); }
// The banner answers for itself through wanted(), so the part around it has to be checked as well.
bool WalletScreen::showsBanner() const { return walletPart_->isVisibleTo(this) && banner_->wanted(); }
SubscriptionList* WalletScreen::subscriptions() const { return subscriptionsPart_->isVisibleTo(this) ? subscriptions_ : nullptr; }
QString WalletScreen::subscriptionsCost() const { return subscriptionsPart_->isVisibleTo(this) ? cost_->text() : QString(); }
WalletActivityList* WalletScreen::activity() const { return activityPart_->isVisibleTo(this) ? activity_ : nullptr; }
bool WalletScreen::showsNoActivity() const { return activityPart_->isVisibleTo(this) && noActivity_->isVisibleTo(this); }

void WalletScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::pageOf(this));
}

// Adds to the slot without clearing it, so a second call would put a second title on the page. In
// a side panel the header's back action closes the panel; elsewhere a plain title is enough.
void WalletScreen::buildHeader() {
    QWidget* header = nullptr;
    if (SidePanel::of(this)) {
        header = new ScreenHeader({.title = QStringLiteral("Wallet"), .subtitle = {},
                                   .onBack = life_.guard([this] { SidePanel::close(this); }),
                                   .trailing = nullptr, .titleStyle = std::nullopt});
    } else {
        header = new StyledText(QStringLiteral("Wallet"), [] { return AppText::title(); });
    }
    headerSlot_->addWidget(header);
}

void WalletScreen::rebuild() {
    const AppState& state = AppScope::read(this);
    const WalletArea& wallet = state.wallet();
    const bool available = wallet.walletAvailable();
    walletPart_->setVisible(available);
    unavailable_->setVisible(!available);
    balance_->set(wallet.walletCents(), state.accounts().emailVerified());
    // A balance not yet known counts as 0 and shows no note. A balance of -250 shows it, and one
    // of exactly 0 does not.
    owed_->setVisible(wallet.walletCents().value_or(0) < 0);
    buildSubscriptions();
    buildActivity();
}

void WalletScreen::buildSubscriptions() {
    const QList<RozorOdive> phones = subscriptionsByEnd(AppScope::read(this));
    subscriptionsPart_->setVisible(!phones.isEmpty());
    // The monthly cost is summed over all the phones, including those beyond the rows listed.
    cost_->setText(Fmt::price(monthlyCost(phones)) + QStringLiteral("/month"));
    const QList<RozorOdive> shown = phones.mid(0, listed);
    if (phones.isEmpty()) {
        // With no phones an empty widget takes the place of the list. Both pointers are cleared
        // with it, since subscriptionsViewAll() hands its pointer out without checking that the
        // part shows.
        subscriptionsSlot_->place(QString(), [] { return new QWidget; });
        subscriptions_ = nullptr;
        subscriptionsViewAll_ = nullptr;
        return;
    }
    const bool more = phones.size() > listed;
    // The rows, and "View all" with the count it names.
    const QString key = SubscriptionList::keyOf(shown) + (more ? QStringLiteral("|all ") + QString::number(phones.size()) : QString());
    // The "View all" pointer is set only inside the maker. When the key is unchanged the maker is
    // not needed, and the pointer goes on naming the row inside the list that was kept.
    subscriptions_ = subscriptionsSlot_->place(key, [this, &shown, &phones, more] {
        subscriptionsViewAll_ =
            more ? new ViewAllRow(int(phones.size()), life_.guard([this] { walletPush(this, new SubscriptionsScreen); })) : nullptr;
        return new SubscriptionList(shown, subscriptionsViewAll_);
    });
    // Brings a kept list up to date with values the key does not cover.
    subscriptions_->setPhones(shown);
}

void WalletScreen::buildActivity() {
    const WalletArea& wallet = AppScope::read(this).wallet();
    const auto& entries = wallet.walletEntries();
    // Set before the early return below, because the wallet can become available or unavailable
    // while the entries stay the same.
    activityPart_->setVisible(wallet.walletAvailable() && entries.has_value());
    // Skips the work when a change elsewhere in the state led here. Entries still not loaded equal
    // the initial empty value, and the part is hidden then.
    if (entries == activityShown_) return;
    activityShown_ = entries;
    // Clearing the slot also discards the "View all" row, which lives inside the old list, so both
    // pointers must be reset before any return.
    clearWalletSlot(activitySlot_);
    activity_ = nullptr;
    activityViewAll_ = nullptr;
    const QList<WalletEntry> all = entries.value_or(QList<WalletEntry>{});
    noActivity_->setVisible(all.isEmpty());
    if (all.isEmpty()) return;
    // Five entries fit without the extra row; with six, five are listed and "View all" carries the
    // count 6.
    if (all.size() > listed)
        activityViewAll_ = new ViewAllRow(int(all.size()), life_.guard([this] { walletPush(this, new WalletActivityScreen); }));
    activity_ = new WalletActivityList(all.mid(0, listed), activityViewAll_);
    activitySlot_->addWidget(activity_);
}

// QCoro tasks start when they are called, so both requests are under way before the first await,
// and the pull ends when the slower one does. After that await only the two local tasks are used,
// not the screen.
QCoro::Task<> WalletScreen::reload() {
    WalletArea& wallet = AppScope::read(this).wallet();
    QCoro::Task<> balance = quietly(wallet.loadWallet());
    QCoro::Task<> activity = quietly(wallet.loadWalletActivity());
    co_await balance;
    co_await activity;
}
