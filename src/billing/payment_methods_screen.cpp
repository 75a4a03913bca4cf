/*
 * Shows the saved cards in a scrolling strip and, below it, the use and the top-ups of the chosen
 * card. cards_, loading_ and picked_ hold what the screen knows; rebuild derives the visible parts
 * from them and the app state, so a change sets those fields first and rebuilds after. The
 * constructor only builds widgets; the first show subscribes to the state, takes over cards
 * already saved there and then starts the load. Adding and removing a card change cards_ and
 * publish the list back to the state, which notifies and leads to rebuild again.
 */
#include "billing/payment_methods_screen.h"

#include "api/api_exception.h"
#include "api/card_tokenizer.h"
#include "billing/add_card_sheet.h"
#include "billing/payment_card_row.h"
#include "billing/payment_source.h"
#include "billing/row_texts.h"
#include "billing/wallet_activity_list.h"
#include "shell/settings_host.h"
#include "state/accounts_area.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/screen_action.h"
#include "state/wallet_area.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/content_column.h"
#include "theme/density.h"
#include "util/detach.h"
#include "util/fmt.h"
#include "widgets/after_frame.h"
#include "widgets/app_text_button.h"
#include "widgets/bare_layout.h"
#include "widgets/confirmation_sheet.h"
#include "widgets/navigator.h"
#include "widgets/pull_to_refresh.h"
#include "widgets/screen_header.h"
#include "widgets/section_label.h"
#include "widgets/settings_group.h"
#include "widgets/settings_row.h"
#include "widgets/spinner.h"
#include "widgets/styled_text.h"
#include "widgets/toast.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The label that life_.start and detach get with a task; removal_ in the header carries the same
// text.
const QString cardsArea = QStringLiteral("billing[cards]");
constexpr QMargins cardsMargins{20, 8, 20, 32};
// Two cards and the add tile side by side in the strip; the receipts below keep to the same
// column instead of running across a wide window.
constexpr int cardsPageWidth = 840;
constexpr int cardsGap = 14;
constexpr int cardsSpinnerSize = 24;
constexpr int cardsSpinnerRoom = 160;

// The saved cards, or none when the service refused them.
QCoro::Task<std::optional<QList<ApiPaymentMethod>>> cardsOrRefusal(WalletArea& wallet) {
    // Only an ApiException counts as a refusal; any other exception passes on to whoever awaits
    // the task.
    try {
        co_return co_await wallet.loadPaymentMethods();
    } catch (const ApiException&) {
        co_return std::nullopt;
    }
}

// Whether the wallet was read; false when the service refused it.
QCoro::Task<bool> walletOrRefusal(WalletArea& wallet) {
    try {
        co_await wallet.loadWallet();
        co_return true;
    } catch (const ApiException&) {
        co_return false;
    }
}

// Money coming in stands out in its own colour; zero and negative amounts keep the plain text
// colour. Tabular figures keep the amounts of several rows in line.
AppTextStyle receiptAmountStyle(qint64 cents) {
    AppTextStyle style = AppText::label().withColor(cents > 0 ? &AppColors::online : &AppColors::textPrimary);
    style.tabular = true;
    return style;
}

}  // namespace

PaymentMethodsScreen::PaymentMethodsScreen(QWidget* parent) : QWidget(parent) {
    setAccessibleName(title);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(cardsMargins);
    column->setSpacing(0);
    headerSlot_ = bareSlot(column);
    column->addSpacing(cardsGap);

    spinner_ = new Spinner(cardsSpinnerSize);
    spinner_->setMinimumHeight(cardsSpinnerRoom);
    column->addWidget(spinner_, 0, Qt::AlignHCenter);
    // Stands with the add tile alone until the first rebuild puts the cards in.
    row_ = new PaymentCardRow({.sources = sourcesWithAddTile({}), .selected = std::nullopt,
                               .onTap = life_.guard([this](int index) { tapped(index); }),
                               .dimmed = {}, .notes = {}, .wrap = false});
    column->addWidget(row_);
    column->addSpacing(cardsGap);

    below_ = new QWidget;
    auto* belowColumn = new QVBoxLayout(below_);
    belowColumn->setContentsMargins(0, 0, 0, 0);
    belowColumn->setSpacing(0);
    auto* usageRow = new QHBoxLayout;
    usageRow->setContentsMargins(0, 0, 0, 0);
    usage_ = new StyledText({}, [] { return AppText::bodySm().withColor(&AppColors::textSecondary); }, true);
    usageRow->addWidget(usage_, 1);
    remove_ = new AppTextButton(QStringLiteral("Remove"), life_.guard([this] {
        // Works out the choice at the time of the click, since cards and pick may have changed
        // since the button was made. An index equal to the number of cards is the add tile, which
        // has nothing to remove.
        if (!cards_) return;
        const int index = chosenIndex(picked_, *cards_);
        if (index < cards_->size()) remove(cards_->at(index));
    }));
    remove_->setColor(&AppColors::error);
    usageRow->addWidget(remove_, 0, Qt::AlignVCenter);
    belowColumn->addLayout(usageRow);
    belowColumn->addSpacing(cardsGap);
    belowColumn->addWidget(new SectionLabel(QStringLiteral("Receipts")));
    receiptsSlot_ = bareSlot(belowColumn);
    empty_ = new StyledText(noReceipts, [] { return AppText::bodySm().withColor(&AppColors::textMuted); }, true);
    belowColumn->addWidget(empty_);
    column->addWidget(below_);
    column->addStretch(1);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QScrollArea* scroll = scrollingColumn(cardsPageWidth, body, this);
    outer->addWidget(scroll);
    const QPointer<PaymentMethodsScreen> self(this);
    pull_ = new PullToRefresh(scroll, [self]() -> QCoro::Task<> {
        if (self) co_await self->refresh();
    });
    // What depends on the state or on where the screen sits waits for the first show. The callback
    // given to AppScope::of makes later changes to the session, wallet or accounts rebuild the
    // screen.
    AppScope::onFirstShow(this, [this] {
        AppState& state = AppScope::of(this, StatePart::session | StatePart::wallet | StatePart::accounts, [this] { rebuild(); });
        // Cards the state already has are shown at once, without the spinner; the load below still
        // runs and replaces them.
        if (const auto& saved = state.wallet().savedCards()) {
            cards_ = *saved;
            loading_ = false;
        }
        std::function<void()> back;
        if (!SettingsHost::embedded(this))
            back = life_.guard([this] {
                if (Navigator* navigator = Navigator::of(this)) navigator->maybePop();
            });
        header_ = new ScreenHeader({.title = title, .subtitle = {}, .onBack = back, .trailing = nullptr, .titleStyle = std::nullopt});
        headerSlot_->addWidget(header_);
        rebuild();
        // Putting the load off by a frame lets the saved cards or the spinner be drawn first.
        afterNextFrame(this, life_.guard([this] { load(); }));
    });
}

// With three cards, the second the default and no pick, this gives 1; without a default it gives
// 0. A pick is a position, not a card, so it can outlive the list it was made on: a pick of 2 with
// one card left is held to 1, the add tile. With no cards the result is 0, again the add tile, so
// callers must compare with the size before using it as a card index.
int PaymentMethodsScreen::chosenIndex(std::optional<int> picked, const QList<ApiPaymentMethod>& cards) {
    int index = 0;
    if (picked) {
        index = *picked;
    } else {
        const auto found = std::find_if(cards.begin(), cards.end(), [](const ApiPaymentMethod& card) { return card.isDefault(); });
        if (found != cards.end()) index = int(found - cards.begin());
    }
    return std::clamp(index, 0, int(cards.size()));
}

// isVisibleTo(this) asks whether the part would show if the screen did, so the answer holds while
// the screen itself is hidden.
QString PaymentMethodsScreen::usageText() const { return below_->isVisibleTo(this) ? usage_->text() : QString(); }

AppTextButton* PaymentMethodsScreen::removeButton() const {
    return below_->isVisibleTo(this) && remove_->isVisibleTo(this) ? remove_ : nullptr;
}

QList<SettingsRow*> PaymentMethodsScreen::receiptRows() const {
    return below_->isVisibleTo(this) ? receiptRows_ : QList<SettingsRow*>{};
}

bool PaymentMethodsScreen::showsNoReceipts() const { return empty_->isVisibleTo(this); }
bool PaymentMethodsScreen::showsSpinner() const { return spinner_->isVisibleTo(this); }

void PaymentMethodsScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::pageOf(this));
}

// Still in place, even when hidden under a page pushed over it or in a section switched away
// from: an added card or a confirmed removal must still reach the list and the state.
bool PaymentMethodsScreen::open() const { return Navigator::holds(this); }

void PaymentMethodsScreen::rebuild() {
    const AppState& state = AppScope::read(this);
    const QList<ApiPaymentMethod> cards = cards_.value_or(QList<ApiPaymentMethod>{});
    // Only a first load with nothing to show counts as waiting; known cards stay in view while
    // fresh ones are read.
    const bool waiting = loading_ && !cards_;
    spinner_->setVisible(waiting);
    row_->setVisible(!waiting);

    const int index = chosenIndex(picked_, cards);
    const bool onCard = index < cards.size();
    QSet<int> dimmed;
    // The add tile comes after the last card, so its index is the number of cards. Dimmed, it
    // still takes taps, and addCard then tells the reason.
    if (CardTokenizer::closedBecause(state.wallet().cardPaymentsEnabled())) dimmed << int(cards.size());
    row_->set({.sources = sourcesWithAddTile(cards), .selected = onCard ? std::optional<int>(index) : std::nullopt,
               .onTap = life_.guard([this](int index) { tapped(index); }),
               .dimmed = dimmed, .notes = {}, .wrap = false});

    below_->setVisible(!waiting && onCard);
    // Without a card at index the lines below would read past the list. Receipts built for an
    // earlier card stay as they are, hidden along with below_.
    if (!onCard) return;
    const ApiPaymentMethod& card = cards.at(index);
    usage_->setText(card.isDefault() ? defaultUsage : otherUsage);
    remove_->setVisible(!card.isDefault());
    // Entries not read yet count as none here, so the note about missing receipts shows until a
    // rebuild finds some.
    const auto& activity = state.wallet().walletEntries();
    buildReceipts(topUpsFor(SavedCardSource{card}, activity.value_or(QList<WalletEntry>{}), cards));
}

void PaymentMethodsScreen::buildReceipts(const std::optional<QList<WalletEntry>>& entries) {
    // rebuild comes here on every state notification with a card chosen, so equal entries keep
    // their rows instead of making them anew. receiptsShown_ starts as nullopt, which differs from
    // an empty list, so a first empty result still gets through to set empty_.
    if (receiptsShown_ == entries) return;
    receiptsShown_ = entries;
    if (receipts_) {
        receiptsSlot_->removeWidget(receipts_);
        receipts_->hide();
        // Deletion waits for the event loop, so a row whose tap handler is still running is not
        // destroyed under it. Until then the old group is out of the layout and hidden, and
        // receiptRows_ is cleared below so that it keeps no pointers to rows about to go.
        receipts_->deleteLater();
        receipts_ = nullptr;
    }
    receiptRows_.clear();
    const QList<WalletEntry> shown = entries.value_or(QList<WalletEntry>{});
    empty_->setVisible(shown.isEmpty());
    if (shown.isEmpty()) return;
    QList<QWidget*> rows;
    for (const WalletEntry& entry : shown) {
        SettingsRow::Options options;
        options.label = entry.title;
        options.labelView = new RowTexts(entry.title, Fmt::date(entry.at));
        options.value = WalletActivityList::signedAmount(entry.amountCents);
        options.valueStyle = receiptAmountStyle(entry.amountCents);
        if (WalletActivityList::opensReceipt(entry)) {
            options.chevron = true;
            // The id is read without a check, so opensReceipt must hold only for entries that have
            // one. It is copied because the entry belongs to a list that ends with this method.
            options.onTap = life_.guard([this, id = *entry.invoiceId] { WalletActivityList::openReceipt(this, id); });
        }
        auto* row = new SettingsRow(options);
        row->setMinimumHeight(Density::rowTall);
        receiptRows_ << row;
        rows << row;
    }
    receipts_ = new SettingsGroup(rows);
    receiptsSlot_->addWidget(receipts_);
}

// An index past the cards is the add tile. While no list is known the count is 0, so index 0 is
// already the add tile.
void PaymentMethodsScreen::tapped(int index) {
    const int cards = cards_ ? int(cards_->size()) : 0;
    if (index < cards) {
        picked_ = index;
        rebuild();
        return;
    }
    addCard();
}

void PaymentMethodsScreen::publish() {
    AppScope::read(this).wallet().setSavedCards(cards_.value_or(QList<ApiPaymentMethod>{}));
}

void PaymentMethodsScreen::addCard() {
    const AppState& state = AppScope::read(this);
    // Closed card payments come before the unconfirmed email: with both in the way, only the first
    // is told, as confirming the email would not help yet.
    std::optional<QString> blocking = CardTokenizer::closedBecause(state.wallet().cardPaymentsEnabled());
    if (!blocking && !state.accounts().emailVerified()) blocking = QStringLiteral("Confirm your email to add a card.");
    if (blocking) {
        Toast::show(this, *blocking, ToastOptions::warning());
        return;
    }
    life_.start(showAddCardSheet(this), cardsArea, [this](const std::optional<ApiPaymentMethod>& added) {
        if (!added || !open()) return;
        // The new card goes first and an entry with the same id is left out, so the list holds it
        // once: B added to A, B gives B, A. The others keep their order.
        QList<ApiPaymentMethod> cards{*added};
        for (const ApiPaymentMethod& card : cards_.value_or(QList<ApiPaymentMethod>{}))
            if (card.id() != added->id()) cards << card;
        // The list and the pick must both be in place before publish, whose notification rebuilds
        // from them. Position 0 is the card just added.
        cards_ = cards;
        picked_ = 0;
        publish();   // notifies, and so rebuilds
        rebuild();
    });
}

void PaymentMethodsScreen::remove(const ApiPaymentMethod& card) {
    ConfirmationOptions options;
    options.destructive = true;
    options.icon = &AppIcons::card;
    // The card is captured by value: the caller passes a reference into cards_, and that list may
    // be replaced while the sheet is open.
    life_.start(showConfirmationSheet(
                    this, QStringLiteral("Remove card"),
                    QStringLiteral("Subscriptions on this card move to your default card. With no card left, renewals fail "
                                   "and we'll email you before anything expires."),
                    QStringLiteral("Remove ") + card.label() + QStringLiteral("?"), options),
                cardsArea, [this, card](bool confirmed) {
                    if (confirmed && open()) removeConfirmed(card);
                });
}

void PaymentMethodsScreen::removeConfirmed(const ApiPaymentMethod& card) {
    // The card stays in the list until the removal has succeeded; a failure leaves cards_ and the
    // state as they were.
    removal_.start([this, id = card.id()] { return AppScope::read(this).wallet().removePaymentMethod(id); },
                   [this, card] {
                       QList<ApiPaymentMethod> cards = cards_.value_or(QList<ApiPaymentMethod>{});
                       // Matched by id in the list as it is now, since positions may have moved
                       // while the request ran. picked_ stays: with A, B, C and B picked, removing
                       // B leaves C chosen, while removing a picked C leaves the add tile at that
                       // position.
                       cards.removeIf([&](const ApiPaymentMethod& saved) { return saved.id() == card.id(); });
                       cards_ = cards;
                       publish();
                       rebuild();
                       Toast::show(this, card.label() + QStringLiteral(" removed"));
                   },
                   [this](const ActionFailure& failure) {
                       // What is no refusal only reaches the log.
                       if (failure.refusal) Toast::show(this, failure.message, ToastOptions::failure());
                   });
}

// The two reads run one after the other, and the loaded cards reach cards_ only when the wallet
// was read too. If either is refused, cards_ keeps what it held before. The state is held by a
// QPointer and checked after each wait, because it may be gone by then.
void PaymentMethodsScreen::load() {
    const QPointer<AppState> state(&AppScope::read(this));
    life_.start(cardsOrRefusal(state->wallet()), cardsArea, [this, state](std::optional<QList<ApiPaymentMethod>> loaded) {
        if (!loaded) return loadRefused();
        if (!state) return;
        life_.start(walletOrRefusal(state->wallet()), cardsArea, [this, state, loaded](bool read) {
            if (!read) return loadRefused();
            if (!state) return;
            // The screen does not wait for the activity: the cards show at once, and each rebuild
            // takes the entries the state has by then.
            detach(quietly(state->wallet().loadWalletActivity()), cardsArea);
            cards_ = loaded;
            loading_ = false;
            rebuild();
        });
    });
}

void PaymentMethodsScreen::loadRefused() {
    loading_ = false;
    // An empty list, unlike nullopt, means the wait is over: the row appears with the add tile
    // alone. Cards already known are kept.
    if (!cards_) cards_ = QList<ApiPaymentMethod>{};
    rebuild();
}

// Each wait may outlast the screen, so self is checked before a member is touched again. The new
// list is held aside until the wallet is read as well; a refusal of either read leaves the old
// cards on show and only raises a toast.
QCoro::Task<> PaymentMethodsScreen::refresh() {
    const QPointer<PaymentMethodsScreen> self(this);
    const QPointer<AppState> state(&AppScope::read(this));
    try {
        QList<ApiPaymentMethod> loaded = co_await state->wallet().loadPaymentMethods();
        if (!self || !state) co_return;
        co_await state->wallet().loadWallet();
        if (!self) co_return;
        self->cards_ = std::move(loaded);
        self->rebuild();
    } catch (const ApiException& error) {
        if (self) Toast::show(self, error.message(), ToastOptions::warning());
    }
}
