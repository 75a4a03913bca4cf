/*
 * Builds the renew sheet's widgets once, then fills them again from the account's state on each
 * relevant change. paymentFor(), startTerm() and noteFor() work from their arguments alone, and
 * showState() puts their results into the widgets. A pressed tile goes through choose(), which
 * stores the pick and refreshes. pay() refreshes once more and closes the route with the term's
 * number, which showRenewSheet() checks and turns back into a BillingTerm.
 */
#include "billing/renew_sheet.h"

#include "billing/checkout_parts.h"
#include "billing/order_line.h"
#include "billing/order_parts.h"
#include "billing/wallet_payment.h"
#include "models/rozor_odive.h"
#include "signin/verify_email_banner.h"
#include "state/accounts_area.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "state/wallet_area.h"
#include "theme/app_colors.h"
#include "theme/app_text.h"
#include "util/fmt.h"
#include "widgets/app_sheet.h"
#include "widgets/app_sheet_route.h"
#include "widgets/fit_scroll.h"
#include "widgets/hairline.h"
#include "widgets/modal_close_button.h"
#include "widgets/modal_route.h"
#include "widgets/primary_button.h"
#include "widgets/section_label.h"
#include "widgets/styled_text.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int renewGap = 10;
constexpr int renewTileGap = 8;
constexpr int renewCloseSpace = 36;   // where the sheet's own close button sits
// A 64-bit constant, so days times seconds is worked out in 64 bits: 30 days give 2592000 seconds.
constexpr qint64 renewDaySeconds = 86400;

}  // namespace

// With 1200 due and a balance of 500 the shortfall is 700 and paying is off; with 2000 it is 0 and
// paying is on. A balance not read yet also turns paying off, while without a wallet the e-mail
// check alone decides.
RenewSheet::Payment RenewSheet::paymentFor(qint64 dueCents, std::optional<qint64> balanceCents, bool walletOffered,
                                           bool emailVerified) {
    Payment payment;
    payment.checking = walletOffered && !balanceCents;
    if (walletOffered && balanceCents) {
        // With 1200 due and a balance of -300 this gives 1200, not 1500.
        payment.shortfallCents = dueCents - std::max<qint64>(*balanceCents, 0);
        payment.isShort = payment.shortfallCents > 0;
    }
    // A balance above the bill leaves a negative difference here, such as 1200 - 2000 = -800,
    // which callers must not see.
    if (!payment.isShort) payment.shortfallCents = 0;
    payment.enabled = emailVerified && !payment.checking && !payment.isShort;
    return payment;
}

// An empty list returns early, so first() is not reached without an element.
BillingTerm RenewSheet::startTerm(const QList<BillingTerm>& offered, BillingTerm current) {
    if (offered.isEmpty() || offered.contains(current)) return current;
    return offered.first();
}

QString RenewSheet::noteFor(const QDateTime& paidUntil, const QDateTime& newEnd, BillingTerm chosen, BillingTerm current,
                            const QString& shownPrice) {
    QString note = QStringLiteral("Added on top of the current cycle, which runs to %1. The phone then runs to %2")
                       .arg(Fmt::dateLong(paidUntil), Fmt::dateLong(newEnd));
    // The sentence so far has no full stop, so this clause can be joined on; the stop comes last
    // in both cases.
    if (chosen != current)
        note += QStringLiteral(", and renews every %1 at %2 from then on").arg(chosen.shortLabel(), shownPrice);
    return note + QLatin1Char('.');
}

RenewSheet::RenewSheet(AppState& state, QString deviceId, QWidget* parent)
    : QWidget(parent), state_(&state), deviceId_(std::move(deviceId)) {
    // Has to come before refresh(), which writes into the widgets made here.
    build();
    // Its phone's record, the balance and the e-mail check.
    connect(&state, &AppState::changedIn, this, [this](const StateChange& change) {
        if (change.touches(StatePart::session | StatePart::phones | StatePart::wallet | StatePart::accounts, deviceId_)) refresh();
    });
    // The signal reports later changes, so the first fill is done by hand.
    refresh();
}

// Sets the widget pointers of the class, which have no default value. Texts that depend on the
// phone stay empty until showState().
void RenewSheet::build() {
    auto* column = new QWidget;
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(renewGap);
    auto* top = new QHBoxLayout;
    title_ = new StyledText({}, [] { return AppText::titleXs(); }, false, column);
    title_->setMaximumLines(1);
    top->addWidget(title_, 1);
    // Where the surrounding sheet draws a close button, this one is left out and its space kept
    // free, so the title does not run under it.
    if (!AppSheet::drawsClose(parentWidget())) {
        top->addWidget(new ModalCloseButton(QStringLiteral("Close"), [this] {
            if (ModalRoute* route = ModalRoute::of(this)) route->close();
        }, column));
    } else {
        top->addSpacing(renewCloseSpace);
    }
    columnLayout->addLayout(top);

    content_ = new QWidget;
    auto* layout = new QVBoxLayout(content_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(renewGap);
    banner_ = new VerifyEmailBanner(QStringLiteral("renew"), content_);
    layout->addWidget(banner_);

    order_ = new OrderHeader([] { return AppText::labelLg(); }, content_);
    order_->title()->setMaximumLines(1);
    layout->addWidget(order_);

    layout->addWidget(new SectionLabel(QStringLiteral("Duration"), nullptr, {}, content_));
    // The tiles get a box of their own, so rebuildTiles() can replace them without disturbing the
    // order of the body around them.
    tilesBox_ = new QWidget(content_);
    tilesLayout_ = new QVBoxLayout(tilesBox_);
    tilesLayout_->setContentsMargins(0, 0, 0, 0);
    tilesLayout_->setSpacing(renewTileGap);
    layout->addWidget(tilesBox_);

    layout->addWidget(new Hairline(0, 0, content_));
    amount_ = new OrderLine(QStringLiteral("Amount"), {}, std::nullopt, content_);
    layout->addWidget(amount_);
    runsTo_ = new OrderLine(QStringLiteral("Runs to"), {}, std::nullopt, content_);
    layout->addWidget(runsTo_);
    layout->addWidget(new Hairline(0, 0, content_));
    auto* dueRow = new QHBoxLayout;
    dueRow->addWidget(new StyledText(QStringLiteral("Due:"), [] { return AppText::labelStrong(); }, false, content_), 1);
    due_ = new StyledText({}, [] {
        AppTextStyle style = AppText::dataL();
        style.tabular = true;
        return style;
    }, false, content_);
    due_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    dueRow->addWidget(due_);
    layout->addLayout(dueRow);
    note_ = new StyledText({}, [] { return AppText::bodySm().withColor(&AppColors::textSecondary); }, true, content_);
    layout->addWidget(note_);
    layout->addStretch(1);
    auto* scroll = new FitScroll(content_, column);
    columnLayout->addWidget(scroll, 1);

    // From here down the parts belong to the column and not to the scrolled body, so the pay
    // button stays in view however long the body grows.
    divider_ = new Hairline(0, 0, column);
    columnLayout->addWidget(divider_);
    wallet_ = new WalletPayment(std::nullopt, 0, 0, column);
    columnLayout->addWidget(wallet_);
    pay_ = new PrimaryButton({}, [this] { pay(); }, column);
    pay_->setFullWidth(true);
    pay_->setButtonHeight(payHeight);
    columnLayout->addWidget(pay_);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new AppSheet(column, AppSheet::defaultPadding(), this));
}

std::optional<BillingTerm> RenewSheet::chosenTerm() const {
    if (gone_) return std::nullopt;
    return shown_;
}

void RenewSheet::choose(BillingTerm term) {
    // Kept apart from shown_: a pick holds through later refreshes, while without one the term
    // follows the phone's own.
    picked_ = term;
    refresh();
}

QString RenewSheet::titleText() const { return title_->text(); }
QString RenewSheet::headText() const { return order_->title()->text(); }
QString RenewSheet::dueText() const { return due_->text(); }
QString RenewSheet::noteText() const { return note_->text(); }

QStringList RenewSheet::chipTexts() const { return order_->chipTexts(); }
TermPrice* RenewSheet::price() const { return order_->price(); }
SaleTag* RenewSheet::saleTag() const { return order_->saleTag(); }

void RenewSheet::rebuildTiles(const Plan& plan, const QList<BillingTerm>& offered) {
    // Tiles show the plan's prices, labels and tags: any change of the plan makes them again.
    if (tilesPlan_ && *tilesPlan_ == plan && tilesTerms_ == offered) return;
    tilesPlan_ = plan;
    tilesTerms_ = offered;
    // A deleted widget leaves its parent and layout by itself; the list of pointers has to be
    // cleared by hand.
    qDeleteAll(tiles_);
    tiles_.clear();
    for (const BillingTerm term : offered) {
        auto* tile = new TermTile(term, plan, term == shown_, [this, term] { choose(term); }, tilesBox_);
        tilesLayout_->addWidget(tile);
        tiles_ << tile;
    }
}

void RenewSheet::refresh() {
    showState();
}

void RenewSheet::showState() {
    if (!state_) return;
    const AppState& state = *state_;
    const RozorOdive* phone = state.phones().deviceOrNull(deviceId_);
    gone_ = phone == nullptr;
    // The casts give the list one element type, which a braced list in a range-for needs.
    for (QWidget* part : {static_cast<QWidget*>(title_), content_, divider_, static_cast<QWidget*>(wallet_),
                          static_cast<QWidget*>(pay_)})
        part->setVisible(!gone_);
    // shown_ and the texts keep their last values from here on, which is why chosenTerm() and
    // pay() test gone_ first.
    if (gone_) return;

    const Plan& plan = phone->plan;
    const QList<BillingTerm> offered = termsOf(plan);
    // Set before anything else is filled in: the price, the new end, the tiles and the note all
    // depend on it.
    shown_ = picked_.value_or(startTerm(offered, phone->term));
    const qint64 dueCents = shown_.priceCentsIn(plan);
    const QString shownPrice = shown_.displayIn(plan);
    // Counted from the end of the paid time and not from now, so no paid day is lost: paid to 10
    // March, a term of 30 days runs to 9 April.
    const QDateTime newEnd = phone->paidUntil.addSecs(shown_.days() * renewDaySeconds);

    title_->setText(QStringLiteral("Renew ") + phone->name);
    order_->set(plan.name + QStringLiteral(" · ") + shown_.label(), phone->region.name, phone->androidLabel, plan, shown_);

    rebuildTiles(plan, offered);
    // Tiles that rebuildTiles() kept still show the previous choice, so the selection is set on
    // all of them.
    for (TermTile* tile : tiles_) tile->setSelected(tile->term() == shown_);

    amount_->setValue(shownPrice);
    runsTo_->setValue(Fmt::dateLong(newEnd));
    due_->setText(shownPrice);
    note_->setText(noteFor(phone->paidUntil, newEnd, shown_, phone->term, shownPrice));

    const WalletArea& wallet = state.wallet();
    const std::optional<qint64> balance = wallet.walletCents();
    const Payment payment = paymentFor(dueCents, balance, wallet.walletAvailable(), state.accounts().emailVerified());
    wallet_->setVisible(wallet.walletAvailable());
    // The shortfall comes from the same Payment that enables the button, so the two cannot
    // disagree.
    wallet_->set(balance, dueCents, payment.shortfallCents);
    // The price belongs to the second text alone, since + binds tighter than ?:.
    pay_->setLabel(payment.checking ? QStringLiteral("Checking balance…") : QStringLiteral("Pay ") + shownPrice);
    pay_->setEnabled(payment.enabled);
}

void RenewSheet::pay() {
    // Judges the press by the state of this moment: the phone may have gone or the balance
    // changed, and the next line then refuses.
    refresh();
    if (gone_ || !pay_->isEnabled()) return;
    if (ModalRoute* route = ModalRoute::of(this)) route->close(int(BillingTerm::Value(shown_)));
}

QCoro::Task<std::optional<BillingTerm>> showRenewSheet(QWidget* context, QString deviceId) {
    if (!context) co_return std::nullopt;
    AppState* state = &AppScope::read(context);
    // The lambda's references stay valid because state and deviceId live in this coroutine's
    // frame, which waits here until the sheet has closed.
    const QVariant chosen =
        co_await showAppSheet(context, [&](QWidget* scope) { return new RenewSheet(*state, deviceId, scope); });
    bool ok = false;
    const int value = chosen.toInt(&ok);
    // toInt() gives 0 for a value it cannot read, and 0 would pass the range test, so validity and
    // ok are checked as well.
    if (!chosen.isValid() || !ok || value < 0 || value >= int(BillingTerm::all.size())) co_return std::nullopt;
    co_return BillingTerm(BillingTerm::Value(value));
}
