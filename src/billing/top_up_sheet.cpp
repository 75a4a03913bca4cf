/*
 * Builds the sheet that adds money to the balance, and the coroutines that open it directly or
 * after a payment was refused for lack of balance. The chosen amount, the loaded cards, the picked
 * card and a pending idempotency key are the sheet's state; the handlers change them and then call
 * refresh(), which derives the visible parts from them. submit() charges under the pending key,
 * which is kept after an unclear outcome and dropped on success, on a final refusal or when the
 * amount or card changes.
 */
#include "billing/top_up_sheet.h"

#include "api/card_tokenizer.h"
#include "billing/alert_line.h"
#include "billing/add_card_sheet.h"
#include "billing/payment_card_row.h"
#include "billing/payment_source.h"
#include "records/wire_rules.h"
#include "signin/verify_email.h"
#include "signin/verify_email_banner.h"
#include "site.h"
#include "state/accounts_area.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/screen_action.h"
#include "state/wallet_area.h"
#include "theme/app_colors.h"
#include "theme/app_icon.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "util/detach.h"
#include "util/fmt.h"
#include "widgets/after_frame.h"
#include "widgets/app_chip.h"
#include "widgets/app_sheet_route.h"
#include "widgets/form_sheet_frame.h"
#include "widgets/help_link.h"
#include "widgets/modal_route.h"
#include "widgets/primary_button.h"
#include "widgets/section_label.h"
#include "widgets/spinner.h"
#include "widgets/styled_text.h"
#include "widgets/toast.h"

#include <QDebug>
#include <QGridLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int chipColumns = 3;

const QString notSetUpNote = QStringLiteral("Not set up on our side yet. Try again later.");
const QString switchedOffNote = QStringLiteral("Off for this account. Support can switch it on.");
const QString confirmEmail = QStringLiteral("Confirm your email to add a card.");
const QString topUpUnexpected = QStringLiteral("Something went wrong. Check your balance before trying again.");

const QString topUpArea = QStringLiteral("wallet[top-up]");

QString topUpCents(qint64 cents) { return Fmt::price(cents / 100.0); }

// The saved cards; none when they cannot be read, which leaves the add tile alone: the sheet
// still works with a card added there.
QCoro::Task<QList<ApiPaymentMethod>> savedCardsOrNone(QPointer<AppState> state) {
    // Both handlers fall through to the empty list at the end. A state that has been disposed of
    // is left out of the log, while other failures are logged.
    try {
        if (state) co_return co_await state->wallet().loadPaymentMethods();
    } catch (const StateDisposed&) {
    } catch (...) {
        qWarning().noquote() << QStringLiteral("wallet: saved cards not loaded (%1)").arg(describeException(std::current_exception()));
    }
    co_return QList<ApiPaymentMethod>();
}

}  // namespace

// Picks the first chip that covers the shortfall, which is the smallest one only while `amounts`
// is in ascending order. With chips of 1000 and 2500, a shortfall of 1200 would give 2500, and so
// would 3000, where the largest chip is the best one top-up can do. A missing or non-positive
// shortfall gives the default amount.
qint64 TopUpSheet::amountFor(std::optional<qint64> shortfallCents) {
    if (!shortfallCents || *shortfallCents < 1) return noShortfallAmount;
    for (const qint64 chip : amounts)
        if (chip >= *shortfallCents) return chip;
    return amounts.back();
}

// cents_ is computed from the filtered shortfall_, so shortfall_ must be declared before cents_ in
// the class: members are initialised in declaration order.
TopUpSheet::TopUpSheet(AppState& state, std::optional<qint64> shortfallCents, QWidget* parent)
    : QWidget(parent), state_(&state),
      shortfall_(shortfallCents && *shortfallCents >= 1 ? shortfallCents : std::nullopt),
      cents_(amountFor(shortfall_)) {
    FormSheetFrame frame(QStringLiteral("Add money"), QStringLiteral("Goes on your balance, which pays for your phones."));
    QWidget* column = frame.column();
    QVBoxLayout* layout = frame.rows();
    shortfallLine_ = new StyledText({}, [] { return AppText::bodySm().withColor(&AppColors::warning); }, true, column);
    shortfallLine_->setVisible(shortfall_.has_value());
    layout->addWidget(shortfallLine_);
    layout->addWidget(new HelpLink(QStringLiteral("How paying works"), Site::kbArticle(QStringLiteral("how-paying-works"))));

    auto* chipGrid = new QWidget(column);
    auto* grid = new QGridLayout(chipGrid);
    grid->setContentsMargins(0, 4, 0, 4);
    grid->setSpacing(8);
    for (int i = 0; i < int(amounts.size()); ++i) {
        const qint64 amount = amounts[size_t(i)];
        auto* chip = new AppChip(topUpCents(amount), amount == cents_, [this, amount] { pickAmount(amount); }, chipGrid);
        chip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Fills row by row: chip 4, counted from 0, lands in row 1, column 1.
        grid->addWidget(chip, i / chipColumns, i % chipColumns);
        chips_ << chip;
    }
    // Equal stretch keeps the columns sharing the width evenly, whatever the length of the prices.
    for (int c = 0; c < chipColumns; ++c) grid->setColumnStretch(c, 1);
    layout->addWidget(chipGrid);

    layout->addWidget(new SectionLabel(QStringLiteral("Paid with"), nullptr, QMargins(), column));
    spinner_ = new Spinner(22, &AppColors::accent, std::nullopt, column);
    layout->addWidget(spinner_, 0, Qt::AlignHCenter);
    PaymentCardRow::Config config;
    config.wrap = true;
    config.onTap = [this](int index) { tapSource(index); };
    sources_ = new PaymentCardRow(config, column);
    sources_->hide();
    layout->addWidget(sources_);
    footnote_ = new StyledText({}, [] { return AppText::bodyXs().withColor(&AppColors::textMuted); }, true, column);
    layout->addWidget(footnote_);

    errorRow_ = alertLine({}, &AppColors::error, &error_, column);
    errorRow_->hide();
    layout->addWidget(errorRow_);

    pay_ = new PrimaryButton({}, [this] { submit(); });
    pay_->setFullWidth(true);
    frame.addFoot(pay_);
    banner_ = new VerifyEmailBanner(QStringLiteral("add money"));
    frame.addFoot(banner_);
    frame.finish(this);
    // Whether cards can be charged, and the e-mail check; the cards are this sheet's own read.
    connect(&state, &AppState::changedIn, this, [this](const StateChange& change) {
        if (change.touches(StatePart::session | StatePart::wallet | StatePart::accounts)) refresh();
    });
    // At this point cards_ is still unset, so this first pass shows the spinner and leaves the pay
    // button disabled.
    refresh();
    // The read waits for a frame, so the sheet can be drawn before loading starts.
    afterNextFrame(this, [this] { loadCards(); });
}

// A state that is gone counts as verified, so the sheet does not ask for a confirmation nobody can
// check. Paying stays closed in that case because payable() needs the state.
bool TopUpSheet::emailVerified() const { return !state_ || state_->accounts().emailVerified(); }

// An empty result means a card can be entered; otherwise it holds the reason why not.
std::optional<QString> TopUpSheet::cardEntryClosed() const {
    return CardTokenizer::closedBecause(state_ && state_->wallet().cardPaymentsEnabled());
}

// Falls back from the picked card to the default one and then to the first. A picked id that is
// not in the list is passed over rather than treated as an error. The result is a copy, so it
// stays valid when cards_ is replaced.
std::optional<ApiPaymentMethod> TopUpSheet::payingCard() const {
    if (!cards_ || cards_->isEmpty()) return std::nullopt;
    if (pickedId_) {
        for (const ApiPaymentMethod& card : *cards_)
            if (card.id() == *pickedId_) return card;
    }
    for (const ApiPaymentMethod& card : *cards_)
        if (card.isDefault()) return card;
    return cards_->first();
}

// Leaves out the e-mail check and a running charge; refresh() and submit() test those separately.
bool TopUpSheet::payable() const {
    return state_ && state_->wallet().canAddMoney() && cards_ && !cards_->isEmpty() && payingCard().has_value();
}

QString TopUpSheet::shortfallText() const { return shortfall_ ? shortfallLine_->text() : QString(); }

// isHidden() reads the widget's own flag, so the text is also reported while the sheet itself is
// not on screen yet, where isVisible() would be false.
QString TopUpSheet::footnoteText() const { return footnote_->isHidden() ? QString() : footnote_->text(); }

QString TopUpSheet::errorText() const { return errorRow_->isHidden() ? QString() : error_->text(); }

void TopUpSheet::setError(const QString& text) {
    error_->setText(text);
    errorRow_->setVisible(!text.isEmpty());
}

// Safe to repeat after each change of state, as it only reads that state and rewrites the widgets.
// A handler that changes the amount, the cards or the picked card has to call it, or the sheet
// keeps showing the old values.
void TopUpSheet::refresh() {
    if (shortfall_) {
        const QString missing = topUpCents(*shortfall_);
        shortfallLine_->setText(cents_ >= *shortfall_
                                    ? QStringLiteral("Short by ") + missing + QStringLiteral(". The amount chosen covers it.")
                                    : QStringLiteral("Short by ") + missing + QStringLiteral(", which is more than one top-up."));
    }
    // Relies on chips_ having the same order and length as `amounts`, as the constructor builds
    // it.
    for (int i = 0; i < chips_.size(); ++i) chips_[i]->setSelected(amounts[size_t(i)] == cents_);

    const bool verified = emailVerified();
    const std::optional<QString> closed = cardEntryClosed();
    spinner_->setVisible(!cards_);
    sources_->setVisible(cards_.has_value());
    if (cards_) {
        const qsizetype cardCount = cards_->size();
        // The add tile is taken to follow the cards: with two cards, 0 and 1 are cards and 2 adds
        // one. tapSource() reads indices the same way.
        const int addIndex = int(cardCount);
        const std::optional<ApiPaymentMethod> paying = payingCard();
        PaymentCardRow::Config config;
        config.wrap = true;
        config.onTap = [this](int index) { tapSource(index); };
        config.sources = sourcesWithAddTile(*cards_);
        for (qsizetype i = 0; paying && i < cardCount; ++i)
            if ((*cards_)[i].id() == paying->id()) config.selected = int(i);
        std::optional<QString> entryNote;
        // When the wallet does allow card payments, the reason for the closure lies elsewhere, and
        // the note says so instead of pointing to support.
        if (closed) entryNote = state_ && state_->wallet().cardPaymentsEnabled() ? notSetUpNote : switchedOffNote;
        // A closed card entry outranks an unconfirmed e-mail, since confirming it would not open
        // the entry.
        const std::optional<QString> addNote = entryNote ? entryNote : !verified ? std::optional(confirmEmail) : std::nullopt;
        if (entryNote && cardCount > 0) config.notes.insert(0, *entryNote);
        // Keeps the same note from appearing twice. Closed with two cards, it goes to index 0
        // only; closed with no cards, it goes to the add tile, then also index 0. Open but
        // unverified with two cards, the e-mail note goes to index 2.
        if (addNote && (cardCount == 0 || addNote != entryNote)) config.notes.insert(addIndex, *addNote);
        if (closed)
            for (int i = 0; i < cardCount; ++i) config.dimmed.insert(i);
        // An unconfirmed e-mail dims the add tile alone; the saved cards are dimmed only when card
        // entry is closed.
        if (closed || !verified) config.dimmed.insert(addIndex);
        sources_->set(config);
        footnote_->setVisible(!closed);
        footnote_->setText(paying ? QStringLiteral("Charged to ") + paying->label() : QStringLiteral("Add a card to pay with it"));
    } else {
        footnote_->hide();
    }

    pay_->setLabel(busy() ? QStringLiteral("Adding…") : QStringLiteral("Add ") + topUpCents(cents_));
    pay_->setEnabled(payable() && !busy() && verified);
}

// While a charge runs its key is fixed: a change now could pair a lost answer's key with another
// top-up, so amount and card change only between attempts.
void TopUpSheet::pickAmount(qint64 cents) {
    // Tapping the amount already chosen returns early and so keeps the pending key, because it is
    // still the same top-up.
    if (busy() || cents == cents_) return;
    pendingKey_.reset();   // another amount is another top-up
    cents_ = cents;
    refresh();
}

void TopUpSheet::tapSource(int index) {
    // Until the cards have loaded, an index cannot be told apart as a card or the add tile.
    if (busy() || !cards_) return;
    if (index >= 0 && index < cards_->size()) {
        const ApiPaymentMethod& card = (*cards_)[index];
        const std::optional<ApiPaymentMethod> paying = payingCard();
        // Compared with the card that would pay now, not with the last pick: tapping the default
        // card that is already in use keeps the key, while moving to another card is a new top-up.
        if (!paying || paying->id() != card.id()) pendingKey_.reset();
        pickedId_ = card.id();
        source_ = TopUpSource::card;
        refresh();
        return;
    }
    std::optional<QString> blocking = cardEntryClosed();
    // Same precedence as the notes in refresh(), so the toast and the tile give the same reason.
    if (!blocking && !emailVerified()) blocking = confirmEmail;
    if (blocking) {
        Toast::show(this, *blocking, ToastOptions::warning());
        return;
    }
    addCard();
}

void TopUpSheet::addCard() {
    life_.start(showAddCardSheet(this), topUpArea, [this](const std::optional<ApiPaymentMethod>& added) {
        // Checked again here because this runs when the add-card sheet has ended, and the amount,
        // card and key must not change under a running charge.
        if (!added || busy()) return;
        pendingKey_.reset();
        // The new card goes first and an entry with the same id is dropped: adding C to A, B gives
        // C, A, B, while getting B back gives B, A.
        QList<ApiPaymentMethod> cards{*added};
        for (const ApiPaymentMethod& card : cards_.value_or(QList<ApiPaymentMethod>()))
            if (card.id() != added->id()) cards << card;
        cards_ = cards;
        pickedId_ = added->id();
        source_ = TopUpSource::card;
        refresh();
    });
}

void TopUpSheet::loadCards() {
    life_.start(savedCardsOrNone(state_), topUpArea, [this](QList<ApiPaymentMethod> cards) {
        // Also set after a failed read, as an empty list. That ends the spinner and leaves the add
        // tile usable.
        cards_ = std::move(cards);
        refresh();
    });
}

void TopUpSheet::submit() {
    // payable() guarantees a paying card, which is what allows `paying` to be dereferenced below
    // without a test.
    if (busy() || !payable() || !emailVerified()) return;
    const std::optional<ApiPaymentMethod> paying = payingCard();
    setError({});
    // An existing key is reused. Pressing again after a lost answer repeats the same request,
    // while a press after a final refusal gets a fresh key.
    if (!pendingKey_) pendingKey_ = WalletArea::newIdempotencyKey();
    // The service charges the default card when no card is named.
    const std::optional<QString> methodId = paying->isDefault() ? std::nullopt : std::optional(paying->id());
    const qint64 cents = cents_;
    // Amount, key and card id are captured by value, so the request keeps what was chosen at this
    // press. The state is held weakly and tested when the charge begins.
    charge_.start(
        [state = state_, cents, key = *pendingKey_, methodId]() -> QCoro::Task<> {
            if (!state) throw StateDisposed();
            return state->wallet().topUpWallet(cents, key, methodId);
        },
        [this, cents] {
            // The key is spent: a later top-up, even of the same amount, must count as a new one.
            pendingKey_.reset();
            refresh();
            if (ModalRoute* route = ModalRoute::of(this)) route->close(true);
            Toast::show(this, topUpCents(cents) + QStringLiteral(" added to your balance"));
        },
        [this](const ActionFailure& failure) {
            // A final refusal ends this attempt; a lost answer, a 5xx or a charge still running
            // keep the key, so the next press cannot charge twice.
            if (failure.refusal && failure.refusal->isClientError() && !failure.refusal->isIdempotencyInFlight())
                pendingKey_.reset();
            setError(failure.refusal ? topUpRefusal(*failure.refusal) : failure.message);
            refresh();
        },
        topUpUnexpected);
    // Runs after the start, so the button picks up the busy label and is disabled while the charge
    // runs.
    refresh();
}

// Only a demand for extra bank confirmation gets its own wording, with the provider's reference
// added when there is a non-empty one. Other refusals show the message they came with.
QString topUpRefusal(const ApiException& error) {
    if (error.isPaymentActionRequired()) {
        QString text = QStringLiteral("Your bank wouldn't approve this card without an extra confirmation step, which isn't "
                                      "supported yet. Nothing was taken. Try a different card.");
        if (const std::optional<QString> ref = error.providerRef(); ref && !ref->isEmpty())
            text += QStringLiteral(" Reference: ") + *ref;
        return text;
    }
    return error.message();
}

QCoro::Task<> showTopUpSheet(QWidget* context, std::optional<qint64> shortfallCents) {
    if (!context) co_return;
    AppState& state = AppScope::read(context);
    if (!state.wallet().walletAvailable()) co_return;
    // Capturing by reference works because shortfallCents lives in this coroutine's frame, which
    // stays alive until the awaited sheet has ended.
    co_await showAppSheet(context, [&](QWidget* scope) { return new TopUpSheet(state, shortfallCents, scope); });
}

QCoro::Task<> showTopUpForShortfall(QWidget* context, qint64 priceCents, ApiException error,
                                    std::optional<QString> message) {
    if (!context) co_return;
    const AppState& state = AppScope::read(context);
    const WalletArea& wallet = state.wallet();
    if (wallet.walletAvailable() && wallet.canAddMoney()) {
        std::optional<qint64> told;
        try {
            told = error.shortCents();
        } catch (const DecodingFault&) {
            // Not a number: read as absent, so the sheet still opens, sized from the balance.
        }
        // A figure from the service wins over the local estimate. Otherwise a price of 1500 with a
        // balance of 400 gives 1100, and an unknown or negative balance counts as 0 and gives
        // 1500. A result below 1 is passed on as no shortfall, so the sheet opens with its default
        // amount.
        const qint64 shortfall = told ? *told : priceCents - std::max<qint64>(wallet.walletCents().value_or(0), 0);
        co_await showTopUpSheet(context, shortfall >= 1 ? std::optional(shortfall) : std::nullopt);
        co_return;
    }
    Toast::show(context, message.value_or(error.message()), ToastOptions::failure());
}

// Gives true only if the change went through and the caller is still shown. After a top-up the
// result is false and `change` is not run again, so the user has to repeat the action.
QCoro::Task<bool> payBehindVerifiedEmail(QWidget* context, std::function<QCoro::Task<>()> change, QString reason,
                                         qint64 priceCents, std::function<bool()> shown) {
    // The widget can be deleted while the change is awaited, so it is tracked weakly and tested
    // afterwards.
    const QPointer<QWidget> self(context);
    std::optional<ApiException> refusal;
    VerifiedResult<void> done;
    try {
        done = co_await requireVerifiedEmail<void>(context, std::move(change), std::move(reason));
    } catch (const ApiException& error) {
        // Kept for later, because C++ does not allow co_await inside a catch handler and opening
        // the sheet needs one. Exceptions of other types pass on to the caller.
        refusal = error;
    }
    // False here means there is nowhere to show a result, not that the change failed.
    if (!self || !shown()) co_return false;
    if (!refusal) co_return bool(done);
    if (refusal->isInsufficientBalance()) {
        co_await showTopUpForShortfall(self, priceCents, *refusal);
    } else {
        Toast::show(self, refusal->message(), ToastOptions::failure());
    }
    co_return false;
}
