/*
 * Shows one phone's subscription and keeps the page in step with that phone's record. The
 * constructor lays out the lasting widgets, and the first show subscribes to state changes and
 * runs rebuild(), which reads the record and hands its values to the cards, rows and buttons. The
 * page holds the phone's id and not a pointer to its record, so the record is looked up again when
 * needed and the work stops if it is gone. Changes go out through the subscriptions area, and the
 * page catches up when the changed state triggers another rebuild().
 */
#include "billing/subscription_screen.h"

#include "api/api_exception.h"
#include "billing/invoices_screen.h"
#include "billing/subscription_action_bar.h"
#include "billing/subscription_cards.h"
#include "billing/subscription_upgrade.h"
#include "billing/term_group.h"
#include "billing/top_up_sheet.h"
#include "models/rozor_odive.h"
#include "signin/verify_email.h"
#include "signin/verify_email_banner.h"
#include "site.h"
#include "state/accounts_area.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/catalogue_area.h"
#include "state/phones_area.h"
#include "state/screen_action.h"
#include "state/subscriptions_area.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/content_column.h"
#include "theme/density.h"
#include "util/detach.h"
#include "util/fmt.h"
#include "widgets/app_card.h"
#include "widgets/app_switch.h"
#include "widgets/app_text_button.h"
#include "widgets/bare_layout.h"
#include "widgets/billing_term_sheet.h"
#include "widgets/confirmation_sheet.h"
#include "widgets/fact_line.h"
#include "widgets/help_link.h"
#include "widgets/keyed_slot.h"
#include "widgets/navigator.h"
#include "widgets/page_opening.h"
#include "widgets/screen_header.h"
#include "widgets/settings_group.h"
#include "widgets/settings_row.h"
#include "widgets/toast.h"

#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Passed with each task handed to detach() or life_.start() from this page.
const QString subscriptionArea = QStringLiteral("billing[subscription]");
constexpr QMargins subscriptionMargins{20, 8, 20, 32};
constexpr int subscriptionGap = 18;
constexpr QMargins upgradingPadding{16, 14, 16, 14};

SettingsRow* subscriptionRow(const SettingsRow::Options& options) {
    auto* row = new SettingsRow(options);
    row->setMinimumHeight(options.status.isEmpty() ? Density::row : Density::rowTall);
    return row;
}

// Second half of the question asked before renewal is cancelled. The empty return after the switch
// covers a value outside the three cases; the question then ends after its first sentence.
QString retentionSentence(Retention retention) {
    switch (retention) {
    case Retention::none:
        return QStringLiteral("After that, the phone and everything on it is erased — this one has not bought enough "
                              "time to keep a copy.");
    case Retention::day: return QStringLiteral("After that, your data is kept for 1 day in case you change your mind.");
    case Retention::week: return QStringLiteral("After that, your data is kept for 7 days in case you change your mind.");
    }
    return {};
}

}  // namespace

// Makes what stays for the page's life. The parts that depend on the record, the e-mail banner and
// the term group, get empty slots here that rebuild() fills.
SubscriptionScreen::SubscriptionScreen(QString phoneId, bool openExtend, QWidget* parent)
    : QWidget(parent), phoneId_(std::move(phoneId)), openExtend_(openExtend) {
    setAccessibleName(title);
    auto* outer = bareColumn(this);
    frame_ = new QWidget;
    frame_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    outer->addWidget(new ContentColumn(columnWidth, frame_));
    auto* frameColumn = bareColumn(frame_);

    auto* body = new QWidget;
    auto* column = bareColumn(body);
    column->setContentsMargins(subscriptionMargins);
    header_ = new ScreenHeader({.title = title, .subtitle = {}, .onBack = life_.guard([this] {
                                    if (Navigator* navigator = Navigator::of(this)) navigator->maybePop();
                                }),
                                .trailing = nullptr, .titleStyle = std::nullopt});
    column->addWidget(header_);
    banner_ = new KeyedSlot;
    column->addWidget(banner_);
    column->addSpacing(subscriptionGap / 2);

    // Both cards exist from the start and rebuild() shows one of them, so a phone that expires or
    // is renewed while the page is open only swaps visibility.
    active_ = new ActiveCard;
    expired_ = new ExpiredCard(life_.guard([this] { detach(renew(), subscriptionArea); }));
    column->addWidget(active_);
    column->addWidget(expired_);
    upgrading_ = new FactLine(QString(), AppIcons::sparkle, &AppColors::accent);
    // upgradingCard_ is the padded wrapper, not the card inside it. Hiding the wrapper also takes
    // away the 9 pixels (18 / 2) above the card, so no gap is left when nothing is being upgraded.
    upgradingCard_ = padded(new AppCard(upgrading_, {.padding = upgradingPadding, .face = ColorRef(&AppColors::surface1),
                                                     .border = ColorRef(&AppColors::border)}),
                            QMargins(0, subscriptionGap / 2, 0, 0));
    upgradingCard_->hide();
    column->addWidget(upgradingCard_);
    column->addSpacing(subscriptionGap);
    termSlot_ = new KeyedSlot;
    column->addWidget(termSlot_);
    column->addSpacing(subscriptionGap);

    SettingsRow::Options invoices;
    invoices.label = QStringLiteral("Invoices");
    invoices.icon = &AppIcons::document;
    invoices.chevron = true;
    invoices.onTap = life_.guard([this] {
        const RozorOdive* phone = AppScope::read(this).phones().deviceOrNull(phoneId_);
        if (!phone) return;
        InvoicesScreen::Options options{.kind = InvoiceKind::purchase, .allKinds = false, .openInvoiceId = std::nullopt,
                                        .deviceId = phoneId_, .subtitle = phone->name};
        detach(pushScreen(this, new InvoicesScreen(std::move(options))), subscriptionArea);
    });
    column->addWidget(new SettingsGroup({subscriptionRow(invoices)}));
    column->addSpacing(subscriptionGap / 2);
    column->addWidget(new HelpLink(helpLabel, Site::webBase() + helpPath));
    column->addSpacing(subscriptionGap);
    renewal_ = new AppTextButton(QStringLiteral("Cancel renewal"), life_.guard([this] { cancelRenewal(); }));
    renewal_->setColor(&AppColors::textMuted);
    column->addWidget(renewal_, 0, Qt::AlignHCenter);
    // Takes up the spare height, so a short page keeps its content at the top instead of spreading
    // it out.
    column->addStretch(1);

    // The scrolling column has the stretch and the action bar has none, so the bar stays pinned
    // below while the rest scrolls.
    frameColumn->addWidget(clearScroll(body), 1);
    actionBar_ = new ActionBar(phoneId_, openExtend_);
    frameColumn->addWidget(actionBar_);
    // Stays hidden until rebuild() finds the phone, so cards and rows without values are not
    // shown.
    frame_->setVisible(false);
    // The state is reached through the widget, so subscribing and the first fill wait for the
    // first show and not for the constructor.
    AppScope::onFirstShow(this, [this] {
        // The page reads its phone's record, the e-mail check, a term change under way and the
        // plans it may move up to; another phone's record changing shows nowhere here.
        const StateParts shown = StatePart::session | StatePart::phones | StatePart::accounts |
                                 StatePart::subscriptions | StatePart::catalogue;
        AppScope::of(this, shown, [this, shown](const StateChange& change) {
            if (change.touches(shown, phoneId_)) rebuild();
        });
        rebuild();
    });
}

// Paints the whole widget and not just the column, so the page keeps its background even while
// frame_ is hidden because the phone is gone.
void SubscriptionScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::pageOf(this));
}

// isVisibleTo(this) asks whether the card would show if the page did, so the answer holds before
// the page is on screen. It also counts a hidden frame_, so this is null while the phone is gone.
ActiveCard* SubscriptionScreen::activeCard() const { return active_->isVisibleTo(this) ? active_ : nullptr; }
ExpiredCard* SubscriptionScreen::expiredCard() const { return expired_->isVisibleTo(this) ? expired_ : nullptr; }
AppTextButton* SubscriptionScreen::renewalButton() const { return renewal_->isVisibleTo(this) ? renewal_ : nullptr; }
// isHidden() looks at the card's own flag alone, so unlike the accessors around it this one does
// not depend on frame_.
QString SubscriptionScreen::upgradingText() const { return upgradingCard_->isHidden() ? QString() : upgrading_->text(); }
bool SubscriptionScreen::showsPhone() const { return frame_->isVisibleTo(this); }

// Plans that cost strictly more per month, in catalogue order. For a phone at 1500 cents and plans
// at 1000, 1500 and 2500, only the last is returned. Before the catalogue has loaded the list is
// empty, so the upgrade row appears with a later rebuild().
QList<Plan> SubscriptionScreen::biggerPlans(const AppState& state, const RozorOdive& phone) {
    QList<Plan> bigger;
    if (!state.catalogue().catalogLoaded()) return bigger;
    for (const Plan& plan : state.catalogue().plans())
        if (plan.monthlyCents > phone.plan.monthlyCents) bigger << plan;
    return bigger;
}

// Names the first bigger plan in catalogue order; nothing is sorted here. An unloaded catalogue
// would also read as "Top tier", but rebuild() asks only when there is an upgrade row, which needs
// at least one bigger plan.
QString SubscriptionScreen::upgradeHint(const AppState& state, const RozorOdive& phone) {
    const QList<Plan> bigger = biggerPlans(state, phone);
    if (bigger.isEmpty()) return QStringLiteral("Top tier");
    return QStringLiteral("%1 from %2").arg(bigger.first().name, Fmt::price(bigger.first().monthlyPrice()));
}

// Asked after a wait, before a toast or a change. The life_ guards are tied to the page object;
// this covers a page that still exists but that the Navigator no longer holds.
bool SubscriptionScreen::mounted() const { return Navigator::holds(this); }

// Can run any number of times, since each call sets the full current values. Without a phone it
// hides frame_ and returns, leaving the widgets inside with their last values.
void SubscriptionScreen::rebuild() {
    AppState& state = AppScope::read(this);
    const RozorOdive* phone = state.phones().deviceOrNull(phoneId_);
    frame_->setVisible(phone != nullptr);
    if (!phone) return;
    const bool expired = phone->status == DeviceStatus::expired;
    const bool verified = state.accounts().emailVerified();

    buildHeader(phone->name + QStringLiteral(" · ") + phone->deviceCode);
    buildBanner(expired);

    active_->setVisible(!expired);
    expired_->setVisible(expired);
    if (expired) {
        // The second argument is true only with a verified e-mail and no term change under way for
        // this phone. Both are among the state parts subscribed to, so it is worked out again when
        // either changes.
        expired_->set(*phone, verified && !state.subscriptions().changingTerm(phoneId_));
    } else {
        active_->set(*phone);
    }

    // An empty text hides the card. The record's plan is read as the one being moved to. Both
    // values go into one arg() call, so a phone name containing "%1" is not itself filled in.
    buildUpgrading(phone->status == DeviceStatus::upgrading
                       ? QStringLiteral("Upgrading to the %1 plan. %2 is being rebuilt with more power and will be back "
                                        "online in a few minutes. Nothing on it is lost.")
                             .arg(phone->plan.name, phone->name)
                       : QString());

    const bool upgradable = !biggerPlans(state, *phone).isEmpty();
    // Must come before the lines below: it sets termRow_, upgradeRow_ and autoRenew_, which they
    // write to.
    buildTermGroup(*phone, upgradable);
    termRow_->setValue(phone->term.label());
    if (upgradeRow_) upgradeRow_->setValue(upgradeHint(state, *phone));
    if (autoRenew_) autoRenew_->setValue(phone->autoRenew);

    renewal_->setVisible(!expired);
    // Reads the same flag that cancelRenewal() branches on, so label and action agree.
    renewal_->setLabel(phone->autoRenew ? QStringLiteral("Cancel renewal") : QStringLiteral("Resume renewal"));
    actionBar_->setVisible(!expired);
}

void SubscriptionScreen::buildHeader(const QString& subtitle) { header_->setSubtitle(subtitle); }

void SubscriptionScreen::buildBanner(bool expired) {
    const QString reason = expired ? QStringLiteral("renew") : QStringLiteral("extend");
    // The reason doubles as the slot's key, so the key changes only when the phone moves between
    // expired and not expired. The lambda refers to a local variable, so it has to run before
    // place() returns.
    banner_->place(reason, [&reason] { return new VerifyEmailBanner(reason); });
}

void SubscriptionScreen::buildUpgrading(const QString& text) {
    upgrading_->setText(text);
    upgradingCard_->setAccessibleDescription(text);
    upgradingCard_->setVisible(!text.isEmpty());
}

// Made again only when its rows come or go; their values and the switch follow the record in place.
void SubscriptionScreen::buildTermGroup(const RozorOdive& phone, bool upgradable) {
    // One group for the page's life, so its refund quote is read once; an expired phone's
    // group reads none, so a change between the two makes a new one.
    const bool offersRefund = phone.status != DeviceStatus::expired;
    // Nothing to do while both the kind of group and the presence of the upgrade row still fit. If
    // the catalogue loads late with a bigger plan, upgradeRow_ is null while upgradable is true,
    // and the rows are made again.
    if (termGroup_ && termGroup_->loadsRefund() == offersRefund && (upgradeRow_ != nullptr) == upgradable) return;
    QList<QWidget*> rows;

    // This pass reassigns autoRenew_, termRow_ and upgradeRow_ together, so rebuild() writes to
    // the new rows and not to the ones being replaced.
    autoRenew_ = new AppSwitch(phone.autoRenew, life_.guard([this](bool on) { setAutoRenew(on); }),
                               QStringLiteral("Auto-renew"));
    SettingsRow::Options renewRow;
    renewRow.label = QStringLiteral("Auto-renew");
    renewRow.icon = &AppIcons::refresh;
    renewRow.trailing = autoRenew_;
    rows << subscriptionRow(renewRow);

    SettingsRow::Options termRow;
    termRow.label = QStringLiteral("Billing term");
    termRow.icon = &AppIcons::calendar;
    termRow.chevron = true;
    termRow.onTap = life_.guard([this] {
        const RozorOdive* current = AppScope::read(this).phones().deviceOrNull(phoneId_);
        if (!current) return;
        const auto picked = life_.guard([this](BillingTerm term) {
            if (mounted()) setTerm(term);
        });
        detach(showBillingTermSheet(this, current->term, picked, current->plan), subscriptionArea);
    });
    termRow_ = subscriptionRow(termRow);
    rows << termRow_;

    // Null is how the check above and rebuild() know there is no upgrade row, so it is cleared
    // even when none is added.
    upgradeRow_ = nullptr;
    if (upgradable) {
        SettingsRow::Options upgradeRow;
        upgradeRow.label = QStringLiteral("Upgrade plan");
        upgradeRow.icon = &AppIcons::sparkle;
        upgradeRow.chevron = true;
        upgradeRow.onTap = life_.guard([this] { detach(showUpgrade(this, phoneId_), subscriptionArea); });
        upgradeRow_ = subscriptionRow(upgradeRow);
        rows << upgradeRow_;
    }

    // Same kind of group, different rows: swapping them in place keeps the group and the quote it
    // has already read.
    if (termGroup_ && termGroup_->loadsRefund() == offersRefund) {
        termGroup_->setRows(rows);
        return;
    }
    termGroup_ = termSlot_->place(offersRefund ? QStringLiteral("refund") : QStringLiteral("expired"),
                                  [&] { return new TermGroup(phoneId_, offersRefund, rows); });
}

// ---- Actions

void SubscriptionScreen::setAutoRenew(bool on, std::function<void()> done) {
    AppState& state = AppScope::read(this);
    if (!state.phones().deviceOrNull(phoneId_)) return;
    // The request takes the id by value, so it does not read the page's members. `done` may be
    // empty, as it is when the switch is flipped.
    changes_.start([&state, id = phoneId_, on] { return state.subscriptions().setAutoRenew(id, on); },
                   [done = std::move(done)] {
                       if (done) done();
                   },
                   [this](const ActionFailure& failure) { refused(failure); });
}

void SubscriptionScreen::refused(const ActionFailure& failure) {
    // What is no refusal only reaches the log.
    if (failure.refusal && mounted()) Toast::show(this, failure.message, ToastOptions::failure());
}

// Serves both labels of the button and decides by the record. Resuming goes out at once;
// cancelling asks first.
void SubscriptionScreen::cancelRenewal() {
    const RozorOdive* phone = AppScope::read(this).phones().deviceOrNull(phoneId_);
    if (!phone) return;
    if (!phone->autoRenew) {
        setAutoRenew(true, [this] {
            if (mounted()) Toast::show(this, QStringLiteral("Auto-renew is back on"));
        });
        return;
    }
    // Copied because the answer comes later, when `phone` may no longer point at a record.
    const QDateTime paidUntil = phone->paidUntil;
    const QString message = QStringLiteral("%1 keeps running until %2. ").arg(phone->name, Fmt::dateLong(paidUntil)) +
                            retentionSentence(phone->retention());
    ConfirmationOptions options;
    options.confirmColor = ColorRef(&AppColors::surface3);
    options.confirmLabelColor = ColorRef(&AppColors::textPrimary);
    life_.start(showConfirmationSheet(this, QStringLiteral("Cancel renewal"), message, QStringLiteral("Cancel renewal?"), options),
                subscriptionArea, [this, paidUntil](bool confirmed) {
                    // There are two waits, the question and then the request, and the page may be
                    // closed during either, so mounted() is asked after each.
                    if (!confirmed || !mounted()) return;
                    setAutoRenew(false, [this, paidUntil] {
                        if (!mounted()) return;
                        // The record as it stands now: the answer may have moved the paid period.
                        const RozorOdive* now = AppScope::read(this).phones().deviceOrNull(phoneId_);
                        Toast::show(this, QStringLiteral("Renewal cancelled, active until %1")
                                              .arg(Fmt::date(now ? now->paidUntil : paidUntil)));
                    });
                });
}

// Does not touch the term row itself; its value changes when rebuild() reads the new record.
void SubscriptionScreen::setTerm(BillingTerm term) {
    AppState& state = AppScope::read(this);
    if (!state.phones().deviceOrNull(phoneId_)) return;
    changes_.start([&state, id = phoneId_, term] { return state.subscriptions().setTerm(id, term); },
                   [this, term] {
                       if (mounted()) Toast::show(this, QStringLiteral("Renewing every %1 from now on").arg(term.shortLabel()));
                   },
                   [this](const ActionFailure& failure) { refused(failure); });
}

// The page may be destroyed during the payment. What is used after the wait is therefore local:
// the copied name and the guarded `tell`.
QCoro::Task<> SubscriptionScreen::renew() {
    // Held weakly because the action may run late; it checks the pointer before using it.
    const QPointer<AppState> state(&AppScope::read(this));
    const RozorOdive* phone = state->phones().deviceOrNull(phoneId_);
    if (!phone) co_return;
    const QString name = phone->name;
    const qint64 priceCents = phone->termPriceCents();
    std::function<QCoro::Task<>()> action = [state, id = phoneId_]() -> QCoro::Task<> {
        if (!state) co_return;
        co_await state->subscriptions().renew(id);
    };
    auto tell = life_.guard([this](const QString& text) { Toast::show(this, text); });
    // Asked only while the page lives: the payment holds its context and looks at that first.
    const bool renewed = co_await payBehindVerifiedEmail(this, action, QStringLiteral("renew"), priceCents,
                                                         [this] { return mounted(); });
    if (renewed) tell(QStringLiteral("%1 renewed, starting up").arg(name));
}
