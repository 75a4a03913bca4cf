/*
 * Takes a refund from the quote to the money back on the balance. showSubscriptionRefund() opens a
 * RefundSheet, which reads the quote, lists what comes back and closes with a string:
 * supportResult leads to a support ticket, and another answer goes to refundNow() as the scope of
 * the refund. The sheet itself sends no refund; it only gathers the choice and its confirmation.
 * After each long wait the flow checks that its widget is still shown and looks the phone up
 * again, since either may have gone meanwhile.
 */
#include "billing/subscription_refund.h"

#include "api/api_exception.h"
#include "billing/upgrade_parts.h"
#include "models/rozor_odive.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/log_failure.h"
#include "state/phones_area.h"
#include "state/screen_action.h"
#include "state/subscriptions_area.h"
#include "state/wallet_area.h"
#include "support/new_ticket_sheet.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "util/detach.h"
#include "util/fmt.h"
#include "widgets/after_frame.h"
#include "widgets/app_card.h"
#include "widgets/app_sheet_route.h"
#include "widgets/confirmation_sheet.h"
#include "widgets/fact_line.h"
#include "widgets/hairline.h"
#include "widgets/haptics.h"
#include "widgets/modal_route.h"
#include "widgets/navigator.h"
#include "widgets/pinned_sheet.h"
#include "widgets/primary_button.h"
#include "widgets/secondary_button.h"
#include "widgets/spinner.h"
#include "widgets/styled_text.h"
#include "widgets/toast.h"

#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString refundArea = QStringLiteral("billing[refund]");
constexpr int refundGap = 12;
constexpr int refundNoteGap = 6;   // a note keeps close to the button it speaks of
constexpr int refundCardPadding = 12;
constexpr int refundLineGap = 4;
constexpr qreal refundSpinnerSize = 22;

// Amounts stay whole cents until here: 1250 becomes 12.5 for the formatter.
QString refundCents(qint64 cents) { return Fmt::price(cents / 100.0); }

// "1 day" for a single day, else "<n> days".
QString refundWholeDays(int days) {
    return days == 1 ? QStringLiteral("1 day") : QString::number(days) + QStringLiteral(" days");
}

// False for a null widget too, so a QPointer whose widget was destroyed during a wait can be
// passed straight in.
bool refundShown(const QWidget* view) { return view && Navigator::holds(view); }

// Both parameters are taken by value, so they live in the coroutine's frame and stay valid across
// the wait even after the toast that started it is gone.
QCoro::Task<> refundAutoRenewOn(QPointer<AppState> state, QString id) {
    if (state) co_await state->subscriptions().setAutoRenew(id, true);
}

}  // namespace

// ---- The flow

QString refundRefusal(const ApiException& error, const QString& name) {
    // Three known refusals get a sentence of their own; for the rest the exception's own message
    // is shown.
    if (error.isRefundInProgress())
        return QStringLiteral("Another refund of this went through first. Open it again to see what is left");
    if (error.isSubscriptionEnded()) return QStringLiteral("This subscription has already ended");
    if (error.isDeviceBusy()) return QStringLiteral("Wait until %1 is online or off, then try again").arg(name);
    return error.message();
}

QCoro::Task<> showSubscriptionRefund(QWidget* context, QString deviceId) {
    // The widget can be destroyed during the waits below, so from here on it is reached through a
    // pointer that turns null with it.
    const QPointer<QWidget> caller(context);
    if (!context) co_return;
    const QPointer<AppState> state(&AppScope::read(context));
    // Only makes the sheet's balance more current: not waited for, a failure changes nothing.
    detach(logFailure(state->wallet().loadWallet(), QStringLiteral("wallet: not read for a refund")), refundArea);
    const std::optional<QString> result = co_await showRefundSheet(context, deviceId);
    // Three ways to stop without a word: the sheet was closed without an answer, the page has
    // gone, or the app state has.
    if (!result || !refundShown(caller) || !state) co_return;
    if (*result == RefundSheet::supportResult) {
        // Looked up only after the sheet closed: the phone may have been removed while it was
        // open, and then there is nothing to write a ticket about.
        const RozorOdive* phone = state->phones().deviceOrNull(deviceId);
        if (!phone) co_return;
        const QString name = phone->name;
        co_await showNewTicketSheet(
            caller, SupportCategory::billing, deviceId, QStringLiteral("Refund everything on %1").arg(name),
            QStringLiteral("I would like to end %1 and have the whole subscription refunded to my balance.\n\n").arg(name));
        co_return;
    }
    co_await refundNow(caller, deviceId, *result);
}

QCoro::Task<> refundNow(QWidget* context, QString deviceId, QString scope) {
    const QPointer<QWidget> caller(context);
    if (!context) co_return;
    const QPointer<AppState> state(&AppScope::read(context));
    const RozorOdive* phone = state->phones().deviceOrNull(deviceId);
    if (!phone) co_return;
    // The name and the auto-renew setting are copied before the request. The refund may change the
    // setting, and the comparison further down needs the value from before it.
    const QString name = phone->name;
    const bool autoRenewBefore = phone->autoRenew;
    // The refusal is carried out of the catch block so that both outcomes pass the same check that
    // the page is still shown. Exceptions of other types are not caught here and leave through the
    // returned task.
    std::optional<ApiException> refusal;
    qint64 refunded = 0;
    try {
        refunded = co_await state->subscriptions().refund(deviceId, scope);
    } catch (const ApiException& error) {
        refusal = error;
    }
    if (!refundShown(caller) || !state) co_return;
    if (refusal) {
        Toast::show(caller, refundRefusal(*refusal, name), ToastOptions::failure());
        co_return;
    }
    Haptics::impact(HapticImpact::medium);
    const RozorOdive* now = state->phones().deviceOrNull(deviceId);
    const bool autoRenewAfter = now ? now->autoRenew : true;   // a phone no longer listed counts as on
    // True only when this refund turned auto-renew off: the scope was the unused terms, the
    // setting was on before and is off now. If it was off already, the toast neither mentions it
    // nor offers to turn it on.
    const bool wentOff = scope == RefundSheet::unusedScope && autoRenewBefore && !autoRenewAfter;
    ToastOptions options;
    options.icon = &AppIcons::check;
    options.accent = ColorRef(&AppColors::online);
    QString message = refundCents(refunded) + QStringLiteral(" back on your balance");
    if (wentOff) {
        message += QStringLiteral(". Auto-renew is off");
        options.actionLabel = QStringLiteral("Turn on");
        // Captures the state and the id but no widget, so the button on the toast still works
        // after the page under it has closed.
        options.onAction = [state, deviceId] {
            detach(logFailure(refundAutoRenewOn(state, deviceId), QStringLiteral("auto-renew: not turned back on")), refundArea);
        };
    }
    Toast::show(caller, message, options);
}

// ---- RefundSheet

QList<RefundSheet::Line> RefundSheet::linesOf(const RefundQuote& quote) {
    // Writes the bill from top to bottom: up to three lines for the running term, one for each
    // unused item, then the total. With 999 cents paid and 333 of them refundable, the first three
    // lines show 9.99 paid, 6.66 used with a minus sign and 3.33 unused.
    QList<Line> lines;
    if (const std::optional<RefundItem>& current = quote.current) {
        lines << Line{QStringLiteral("This ") + current->term.shortLabel(),
                      QStringLiteral("%1 paid for %2").arg(refundCents(current->paidCents), refundWholeDays(current->purchasedDays)),
                      refundCents(current->paidCents)};
        // The used amount is what was paid less what would come back, held at 0 so that a refund
        // above the payment does not show as a negative use.
        lines << Line{QStringLiteral("Used ") + RefundItem::daysLabel(current->usedDays(), true), QString(),
                      QStringLiteral("−") + refundCents(std::max<qint64>(0, current->paidCents - current->refundCents))};
        lines << Line{QStringLiteral("Unused ") + RefundItem::daysLabel(current->remainingDays),
                      QStringLiteral("Back only if the phone ends, through support"), refundCents(current->refundCents),
                      Line::Tone::muted};
    }
    for (const RefundItem& item : quote.unused) {
        Line line;
        // An item with 0 purchased days is an upgrade that covers time not yet started. It has no
        // length or start of its own to show, so its note refers to the days after the running
        // term ends.
        if (item.purchasedDays != 0) {
            line.label = item.term.label() + QStringLiteral(" not yet started");
            line.detail = item.startsOn ? QStringLiteral("From %1, paid in full").arg(Fmt::dateLong(*item.startsOn))
                                        : QStringLiteral("%1, paid in full").arg(refundWholeDays(item.purchasedDays));
        } else {
            line.label = QStringLiteral("Upgrade, for time not yet started");
            line.detail = QStringLiteral("Its share of the days after %1").arg(Fmt::dateLong(quote.endsOn));
        }
        line.amount = refundCents(item.refundCents);
        line.tone = Line::Tone::online;
        lines << line;
    }
    // The total counts the unused items only, because the running term's share stays with the
    // phone. With 1000 cents unused and 1333 in all, the line shows 10.00 and its note names 13.33
    // for ending the phone; when both sums are equal there is no note.
    Line total{QStringLiteral("Back on your balance"), QString(), refundCents(quote.unusedRefundCents())};
    total.emphasised = true;
    if (quote.unusedRefundCents() < quote.totalRefundCents())
        total.detail = QStringLiteral("Keeping the phone. Ending it through support returns %1").arg(refundCents(quote.totalRefundCents()));
    lines << total;
    return lines;
}

RefundSheet::RefundSheet(AppState& state, QString deviceId, QWidget* parent)
    : QWidget(parent), state_(&state), deviceId_(std::move(deviceId)) {
    setAccessibleName(QStringLiteral("Refund"));
    auto* column = new QWidget;
    auto* outer = new QVBoxLayout(column);
    outer->setContentsMargins(0, 0, 0, 0);
    content_ = new QWidget(column);
    outer->addWidget(content_);
    auto* layout = new QVBoxLayout(content_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(refundGap);
    layout->addWidget(new StyledText(QStringLiteral("Refund"), [] { return AppText::titleXs(); }, true, content_));
    layout->addWidget(new StyledText(
        QStringLiteral("Terms you have paid for and not started come back on your balance here, never to a card. Time left on "
                       "the term that is already running comes back only if the phone ends, and that goes through support."),
        [] { return AppText::bodySm().withColor(&AppColors::textSecondary); }, true, content_));

    actions_ = new QWidget;
    auto* actions = new QVBoxLayout(actions_);
    actions->setContentsMargins(0, 0, 0, 0);
    fillPinnedSheet(this, column, actions_, refundGap);

    // Its phone's name; the quote is this sheet's own read.
    connect(&state, &AppState::changedIn, this, [this](const StateChange& change) {
        if (change.touches(StatePart::session | StatePart::phones, deviceId_)) refresh();
    });
    // The first refresh() builds the spinner at once; the quote is requested only after the sheet
    // has had its first frame.
    refresh();
    AppScope::onFirstShow(this, [this] { afterNextFrame(this, life_.guard([this] { load(); })); });
}

void RefundSheet::load() {
    if (!state_) return;
    // The request captures the state and the id by value and leaves the sheet out; only the two
    // answer handlers use `this`.
    quoteLoad_.start([state = state_, id = deviceId_] { return state->subscriptions().refundQuote(id); },
                     [this](RefundQuote quote) {
                         if (!refundShown(this)) return;
                         // The quote is stored before the phase changes: refresh() rebuilds
                         // because the phase differs, and build() then reads the quote. The
                         // failure handler keeps the same order with error_.
                         quote_ = std::move(quote);
                         phase_ = Phase::loaded;
                         refresh();
                     },
                     [this](const ActionFailure& failure) {
                         // What is no refusal only reaches the log, and the sheet keeps waiting.
                         if (!failure.refusal || !refundShown(this)) return;
                         error_ = failure.message;
                         phase_ = Phase::failed;
                         refresh();
                     });
}

void RefundSheet::refresh() {
    if (!state_) return;
    const RozorOdive* phone = state_->phones().deviceOrNull(deviceId_);
    // Without the phone the content and the buttons are hidden but not destroyed, so if it comes
    // back with the same name in the same phase they show again as they were.
    gone_ = phone == nullptr;
    content_->setVisible(!gone_);
    // Made again only when what it shows changes: the phase, or the name in its notes.
    const QString shape = gone_ ? QString() : QString::number(int(phase_)) + u'|' + phone->name;
    // The phase and the name form the key. A change of the phone that touches neither leaves the
    // widgets in place, and a missing body_ forces the first build.
    if (!gone_ && (!body_ || shape != shape_)) {
        shape_ = shape;
        build(phone->name);
    }
    // Hidden without buttons, so no gap is left under the column for them.
    actions_->setVisible(!gone_ && support_ != nullptr);
}

void RefundSheet::addNote(const QString& text) {
    auto* line = new StyledText(text, [] { return AppText::bodyXs().withColor(&AppColors::textMuted); }, true, footer_);
    line->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The cast relies on build() having given footer_ a QVBoxLayout, so notes can be added only
    // after that point.
    auto* footer = static_cast<QVBoxLayout*>(footer_->layout());
    footer->addSpacing(refundNoteGap);
    footer->addWidget(line);
}

void RefundSheet::addFact(const QString& text, const IconSpec& icon, ColorRef color) {
    auto* fact = new FactLine(text, icon, color, body_);
    fact->setAccessibleName(text);
    body_->layout()->addWidget(fact);
    facts_ << text;
}

// Replaces everything that depends on the phase. It returns early for loading, failure and a quote
// that is not refundable; in those cases support_ stays null, and refresh() hides the button area
// because of it.
void RefundSheet::build(const QString& name) {
    for (QWidget* old : {body_, footer_}) {
        if (!old) continue;
        // Hidden at once, since deleteLater() waits for the event loop and the old parts would
        // otherwise stay visible beside the new ones until then.
        old->hide();
        old->deleteLater();
    }
    // These lists and pointers refer to widgets that are about to be deleted, so they are emptied
    // before anything new is built.
    lines_.clear();
    facts_.clear();
    refund_ = nullptr;
    support_ = nullptr;
    keepNote_.clear();
    supportNote_.clear();
    body_ = new QWidget(content_);
    auto* layout = new QVBoxLayout(body_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(refundGap);
    content_->layout()->addWidget(body_);
    footer_ = new QWidget(actions_);
    auto* footer = new QVBoxLayout(footer_);
    footer->setContentsMargins(0, 0, 0, 0);
    footer->setSpacing(0);
    actions_->layout()->addWidget(footer_);

    if (phase_ == Phase::loading) {
        auto* spinner = new Spinner(refundSpinnerSize, &AppColors::accent, std::nullopt, body_);
        spinner->setAccessibleName(QStringLiteral("Loading the refund"));
        layout->addWidget(spinner, 0, Qt::AlignHCenter);
        return;
    }
    if (phase_ == Phase::failed) {
        addFact(error_, AppIcons::exclaim, &AppColors::error);
        return;
    }
    // Reached only in the loaded phase, which load() sets after storing the quote, so the optional
    // has a value here.
    const RefundQuote& quote = *quote_;

    auto* bill = new QWidget;
    auto* lines = new QVBoxLayout(bill);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(refundLineGap);
    for (const Line& line : linesOf(quote)) {
        // Lines with a normal tone pass no colour and leave the choice to CostLine.
        std::optional<ColorRef> color;
        if (line.tone == Line::Tone::muted) color = ColorRef(&AppColors::textMuted);
        if (line.tone == Line::Tone::online) color = ColorRef(&AppColors::online);
        // The emphasised line is the total, so this rule parts it from the items above.
        if (line.emphasised) lines->addWidget(new Hairline(0, 0, bill, style::Hairline::raised()));
        auto* cost = new CostLine(line.label, line.detail.isEmpty() ? std::nullopt : std::optional<QString>(line.detail),
                                  line.amount, color, line.emphasised, bill);
        lines->addWidget(cost);
        lines_ << cost;
    }
    AppCard::Options card;
    card.padding = QMargins(refundCardPadding, refundCardPadding, refundCardPadding, refundCardPadding);
    card.radius = 14;
    card.face = ColorRef(&AppColors::surface2);
    card.border = ColorRef(&AppColors::border);
    layout->addWidget(new AppCard(bill, card, body_));

    if (quote.unusedDaysNotRefundable > 0) {
        addFact(RefundItem::daysLabel(quote.unusedDaysNotRefundable) +
                    QStringLiteral(" were bought before this phone came to you, so they stay with it and are not refunded."),
                AppIcons::people, &AppColors::textSecondary);
    }
    if (!quote.refundable) {
        // A missing reason and an empty one are treated alike and give the general sentence, so
        // the fact line is not left blank.
        addFact(quote.reason.value_or(QString()).isEmpty() ? QStringLiteral("Nothing paid is left to give back.") : *quote.reason,
                AppIcons::exclaim, &AppColors::warning);
        return;
    }
    // The refund button appears only when unstarted terms can come back. A quote that is
    // refundable for the running term alone shows just the support button.
    if (quote.hasUnused()) {
        refund_ = new PrimaryButton(QStringLiteral("Refund unused · ") + refundCents(quote.unusedRefundCents()),
                                    life_.guard([this] { confirm(); }), footer_);
        refund_->setButtonHeight(refundButtonHeight);
        footer->addWidget(refund_);
        keepNote_ = QStringLiteral("%1 keeps running until %2").arg(name, Fmt::dateLong(quote.endsOn)) +
                    (quote.turnsOffAutoRenew ? QStringLiteral(". Auto-renew turns off.") : QStringLiteral("."));
        addNote(keepNote_);
    }
    // Closes the sheet with supportResult and does no more; showSubscriptionRefund() opens the
    // ticket once the sheet has gone.
    support_ = new SecondaryButton(QStringLiteral("Ask support to end it"), life_.guard([this] {
        if (ModalRoute* route = ModalRoute::of(this)) route->close(supportResult);
    }), footer_);
    support_->setButtonHeight(supportButtonHeight);
    // The gap parts the support button from the refund button and its note, so it is left out when
    // support stands alone.
    if (refund_) footer->addSpacing(refundGap);
    footer->addWidget(support_);
    // The amount is named only when ending the phone returns more than the button above does;
    // otherwise the note speaks of what is left.
    supportNote_ = quote.unusedRefundCents() < quote.totalRefundCents()
                       ? QStringLiteral("Support ends %1 and puts %2 back on your balance. The phone is already on the message.")
                             .arg(name, refundCents(quote.totalRefundCents()))
                       : QStringLiteral("Support ends %1 and puts what is left back on your balance. The phone is already on "
                                        "the message.")
                             .arg(name);
    addNote(supportNote_);
}

void RefundSheet::confirm() {
    if (!state_ || !quote_) return;
    // The phone may have gone since the button was built, so it is looked up again, which also
    // puts its current name in the question.
    const RozorOdive* phone = state_->phones().deviceOrNull(deviceId_);
    if (!phone) return;
    const RefundQuote& quote = *quote_;
    // One arg() call with all three values fills the places in a single pass, so a phone name that
    // itself contains %3 is not filled in again.
    const QString message =
        QStringLiteral("%1 goes back on your balance now. %2 keeps running until %3")
            .arg(refundCents(quote.unusedRefundCents()), phone->name, Fmt::dateLong(quote.endsOn)) +
        (quote.turnsOffAutoRenew ? QStringLiteral(", and auto-renew turns off, so it ends then unless you turn it back on.")
                                 : QStringLiteral("."));
    ConfirmationOptions options;
    options.icon = &AppIcons::check;
    // The question opens over the refund sheet. A yes closes the sheet with unusedScope, which
    // refundNow() then sends; a no leaves the sheet open as it was.
    life_.start(showConfirmationSheet(this, QStringLiteral("Refund"), message, QStringLiteral("Refund the unused time?"), options),
                refundArea, [this](bool confirmed) {
                    if (!confirmed || !refundShown(this)) return;
                    if (ModalRoute* route = ModalRoute::of(this)) route->close(unusedScope);
                });
}

QCoro::Task<std::optional<QString>> showRefundSheet(QWidget* context, QString deviceId) {
    if (!context) co_return std::nullopt;
    AppState* state = &AppScope::read(context);
    // Built before the wait: GCC 12 destroys a capturing lambda written inside co_await twice.
    const AppSheetRoute::Builder build = [=](QWidget* scope) { return new RefundSheet(*state, deviceId, scope); };
    const QVariant answer = co_await showAppSheet(context, build);
    // An invalid answer means that the sheet was closed without a choice, which callers see as an
    // empty optional and treat as a cancel.
    if (!answer.isValid()) co_return std::nullopt;
    co_return answer.toString();
}
