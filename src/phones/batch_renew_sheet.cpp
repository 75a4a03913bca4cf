/*
 * Prices a renewal for each chosen phone, pays for them one by one from the wallet and shows the
 * result of each. Before payment, state changes lead to refresh(), which recomputes the charges,
 * the total and the main button. pressMain() then fixes the shown charges in frozen_ and starts
 * pay(), a static coroutine that keeps its own copy of them and reaches the sheet through a
 * QPointer, so the run can outlive the sheet. frozen_ and paying_ together give the phase: neither
 * set is choosing, both set is paying, frozen_ alone is finished. The answer given to the route
 * tells showBatchRenewSheet's caller whether phones were renewed.
 */
#include "phones/batch_renew_sheet.h"

#include "billing/order_line.h"
#include "billing/top_up_sheet.h"
#include "billing/wallet_payment.h"
#include "phones/batch_actions.h"
#include "signin/verify_email_banner.h"
#include "state/accounts_area.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/catalogue_area.h"
#include "state/phones_area.h"
#include "state/subscriptions_area.h"
#include "state/wallet_area.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/density.h"
#include "util/detach.h"
#include "util/fmt.h"
#include "widgets/app_sheet.h"
#include "widgets/app_sheet_route.h"
#include "widgets/bare_layout.h"
#include "widgets/fit_scroll.h"
#include "widgets/keyed_slot.h"
#include "widgets/modal_route.h"
#include "widgets/primary_button.h"
#include "widgets/secondary_button.h"
#include "widgets/settings_group.h"
#include "widgets/settings_row.h"
#include "widgets/styled_text.h"
#include "widgets/toast.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>

namespace {

constexpr int renewHeadingRoom = 36;   // the sheet's close button sits there
constexpr int renewGap = 10;

// Both notes are stored as a result's message, so phones carrying them are shown as failures and
// are left out of renewedCount().
const QString ranOutNote = QStringLiteral("Not tried: the balance ran out");
const QString goneNote = QStringLiteral("No longer on your account");

// Amounts stay whole cents until they are shown; 1250 is passed on as 12.5.
QString centsText(qint64 cents) { return Fmt::price(cents / 100.0); }

// A refresh of the wallet after a run: its refusal changes nothing shown.
QCoro::Task<> refreshWallet(QPointer<AppState> state) {
    if (!state) co_return;
    try {
        co_await state->wallet().loadWallet();
    } catch (const ApiException&) {
    }
}

}  // namespace

RenewalCharge renewalCharge(const AppState&, const RozorOdive& phone) {
    RenewalCharge charge;
    charge.phone = phone;
    charge.expired = phone.status == DeviceStatus::expired;
    QList<BillingTerm> offered;
    for (const TermOffer& offer : phone.plan.terms) offered << BillingTerm::fromApiId(offer.termId);
    // A plan that lists no terms falls back to the catalogue's supported ones. If that list is
    // empty too, the next line keeps the phone's own term, so first() is never called on an empty
    // list.
    if (offered.isEmpty()) offered = CatalogueArea::supportedTerms();
    charge.term = offered.contains(phone.term) ? phone.term : offered.isEmpty() ? phone.term : offered.first();
    const double units = charge.expired ? phone.termPrice() : charge.term.priceIn(phone.plan);
    // Rounding matters because a price held as a double can fall just under the cent: 4.35 * 100
    // gives 434.999…, which truncation would turn into 434 where llround gives 435.
    charge.cents = std::llround(units * 100);   // halves away from zero
    return charge;
}

BatchRenewSheet::BatchRenewSheet(AppState& state, QStringList ids, std::optional<QString> note, QWidget* parent)
    : QWidget(parent), state_(&state), ids_(std::move(ids)), note_(std::move(note)) {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(renewGap);

    auto* heading = new QWidget(column);
    auto* headingRow = new QHBoxLayout(heading);
    headingRow->setContentsMargins(0, 0, renewHeadingRoom, 0);
    title_ = new StyledText({}, [] { return AppText::titleXs(); }, true, heading);
    headingRow->addWidget(title_);
    layout->addWidget(heading);
    subtitle_ = new StyledText({}, [] { return AppText::bodySm().withColor(&AppColors::textSecondary); }, true, column);
    layout->addWidget(subtitle_);
    noteText_ = new StyledText(note_.value_or(QString()), [] { return AppText::bodySm().withColor(&AppColors::textMuted); },
                               true, column);
    layout->addWidget(noteText_);
    banner_ = new VerifyEmailBanner(QStringLiteral("renew"), column);
    layout->addWidget(banner_);

    rows_ = new KeyedSlot;
    layout->addWidget(new FitScroll(rows_, column), 1);

    total_ = new OrderLine(QStringLiteral("Total"), {}, std::nullopt, column);
    layout->addWidget(total_);
    wallet_ = new WalletPayment(std::nullopt, 0, 0, column);
    layout->addWidget(wallet_);
    // Opens the top-up without an amount, unlike the main button, which passes the shortfall.
    // refresh() shows this button only after a run that ran out of money.
    addMoney_ = new SecondaryButton(QStringLiteral("Add money"), [this] { detach(showTopUpSheet(this), QStringLiteral("phones[renew]")); });
    layout->addWidget(addMoney_);
    main_ = new PrimaryButton({}, [this] { pressMain(); });
    main_->setFullWidth(true);
    layout->addWidget(main_);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new AppSheet(column, AppSheet::defaultPadding(), this));
    // The records of the phones it renews, the balance and the e-mail check.
    connect(&state, &AppState::changedIn, this, [this](const StateChange& change) {
        if (change.touches(StatePart::session | StatePart::phones | StatePart::wallet | StatePart::accounts)) refresh();
    });
    // Must come after all the widgets are made, since refresh() writes to them. The balance read
    // follows it because a QCoro task starts running at once and may call refresh() itself.
    refresh();
    detach(readBalance(this, state_), QStringLiteral("phones[renew]"));
}

QList<RenewalCharge> BatchRenewSheet::charges() const {
    // Once paying has started, the fixed list is returned whatever happens to the phones, so rows,
    // total and count stay those of the run.
    if (frozen_) return *frozen_;
    if (!state_) return {};
    const AppState& state = *state_;
    QList<RenewalCharge> out;
    // Phones that have left the account are skipped, so before paying the list can shrink while
    // the sheet is open; the order stays that of ids_.
    for (const QString& id : ids_)
        if (const RozorOdive* phone = state.phones().deviceOrNull(id)) out << renewalCharge(state, *phone);
    return out;
}

bool BatchRenewSheet::balanceUnreadable() const {
    if (!state_) return true;
    // A failed read counts only while no balance is known; one that arrives later, from a top-up
    // for instance, makes this false again although readFailed_ stays set.
    return !state_->wallet().walletAvailable() || (readFailed_ && !state_->wallet().walletCents());
}

int BatchRenewSheet::renewedCount() const {
    // A result without a message is a success: two empty results and one message count as 2.
    return int(std::count_if(run_.results.begin(), run_.results.end(), [](const auto& r) { return !r.second; }));
}

// Has three answers: a null pointer for a phone not yet tried, an empty optional for a renewed
// one, a message for a failure. The pointer leads into run_.results, so don't keep it past a
// change of run_.
const std::optional<QString>* BatchRenewSheet::resultOf(const QString& id) const {
    for (const auto& [phoneId, result] : run_.results)
        if (phoneId == id) return &result;
    return nullptr;
}

void BatchRenewSheet::refresh() {
    if (!state_) return;
    const AppState& state = *state_;
    // pressMain() adds up and freezes this same list, so what is paid for is what was last on
    // screen.
    shown_ = charges();
    const qsizetype count = shown_.size();
    qint64 total = 0;
    for (const RenewalCharge& charge : shown_) total += charge.cents;
    const std::optional<qint64> balance = state.wallet().walletCents();
    // A negative balance counts as zero. With a total of 1500 cents, a balance of 1200 leaves 300
    // short, and one of -200 leaves 1500 short, not 1700.
    const qint64 shortfall = total - std::max<qint64>(balance.value_or(0), 0);
    // An unknown balance is not "short"; it has its own label below, so no top-up is offered
    // before the balance is known.
    const bool isShort = balance && shortfall > 0;
    const bool unreadable = balanceUnreadable();
    const bool verified = state.accounts().emailVerified();
    const bool canPay = verified && balance && !unreadable && !isShort && count > 0 && !frozen_;
    const bool done = finished();

    if (done) title_->setText(QStringLiteral("Renewed %1 of %2").arg(renewedCount()).arg(count));
    else title_->setText(QStringLiteral("Renew ") + (count == 1 ? shown_.first().phone.name : phonesLabel(count)));
    setAccessibleName(title_->text());
    if (done && run_.ranOut) subtitle_->setText(QStringLiteral("The balance ran out part way. Add money, then renew the rest."));
    else if (done) subtitle_->setText(QStringLiteral("The ones not renewed say why."));
    else subtitle_->setText(QStringLiteral("Each for one more of its current term. An expired phone starts again."));
    noteText_->setVisible(!done && note_.has_value());
    banner_->setVisible(!frozen_);

    rebuildRows(shown_);
    total_->setValue(centsText(total));
    wallet_->setVisible(state.wallet().walletAvailable() && !done);
    wallet_->set(balance, total, isShort ? shortfall : 0);
    addMoney_->setVisible(done && run_.ranOut && state.wallet().canAddMoney());

    // The order of the branches matters: the phase of the run comes before the state of the
    // wallet, so a balance that drops during the run can't turn the button into "Add …". An
    // unreadable balance is tested before a missing one, or a failed read would show "Checking
    // balance…" for good.
    bool enabled = false;
    QString label;
    if (done) {
        label = QStringLiteral("Done");
        enabled = true;
    } else if (paying_) {
        label = QStringLiteral("Renewing %1 of %2…").arg(run_.results.size() + 1).arg(count);
    } else if (unreadable) {
        label = QStringLiteral("Your balance could not be read");
    } else if (!balance) {
        label = QStringLiteral("Checking balance…");
    } else if (isShort && state.wallet().canAddMoney()) {
        label = QStringLiteral("Add ") + centsText(shortfall);
        enabled = true;
    } else if (isShort) {
        label = QStringLiteral("Not enough on your balance");
    } else {
        label = QStringLiteral("Pay ") + centsText(total);
        // Unreadable, unknown and short balances were dealt with above, so what still disables the
        // button here is an unverified e-mail or an empty list.
        enabled = canPay;
    }
    main_->setLabel(label);
    main_->setEnabled(enabled);
}

// Rows are made anew only when the phones change; a result that came in changes its row in place.
void BatchRenewSheet::rebuildRows(const QList<RenewalCharge>& charges) {
    struct Line {
        QString name, value, status;
        bool success = false, failure = false;
    };
    QList<Line> lines;
    QStringList ids;
    for (const RenewalCharge& charge : charges) {
        Line line{charge.phone.name, centsText(charge.cents), {}};
        // The result is looked at before `expired`, because the frozen charge of a phone that was
        // expired keeps that flag after its renewal and would go on reading "Expired".
        if (const std::optional<QString>* result = resultOf(charge.phone.id)) {
            line.success = !result->has_value();
            line.failure = !line.success;
            line.status = line.success ? QStringLiteral("Renewed") : **result;
        } else if (charge.expired) {
            line.status = QStringLiteral("Expired · renews for ") + charge.term.label().toLower();
        } else {
            // The new end is counted from the paid-until date, not from today: paid until 10 March
            // with a term of 30 days reads 9 April.
            line.status = charge.term.label() + QStringLiteral(" · runs to ") +
                          Fmt::date(charge.phone.paidUntil.addDays(charge.term.days()));
        }
        lines << line;
        ids << charge.phone.id;
    }
    // The joined ids are the key, so a new price, status or result does not rebuild the rows. The
    // loop below indexes lines_ by position and relies on the builder having refilled it for the
    // current ids by the time place() returns.
    rows_->place(ids.join(u'\n'), [this, count = lines.size()] {
        lines_.clear();
        auto* holder = new QWidget;
        QVBoxLayout* column = bareColumn(holder);
        if (count == 0) return holder;
        QList<QWidget*> made;
        for (qsizetype i = 0; i < count; ++i) {
            auto* row = new SettingsRow({});
            row->setMinimumHeight(Density::row);
            lines_ << row;
            made << row;
        }
        column->addWidget(new SettingsGroup(made));
        return holder;
    });
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        SettingsRow* row = lines_[i];
        row->setLabel(line.name);
        row->setValue(line.value);
        row->setStatus(line.status);
        // Set on every pass, with none for an untried phone, because the rows are reused.
        row->setStatusColor(line.success   ? std::optional<ColorRef>(&AppColors::online)
                            : line.failure ? std::optional<ColorRef>(&AppColors::error)
                                           : std::nullopt);
    }
}

void BatchRenewSheet::pressMain() {
    if (finished()) {
        finish(renewedCount() > 0);
        return;
    }
    // Stops a second press from starting another run over the same phones.
    if (paying_ || frozen_ || !state_) return;
    const AppState& state = *state_;
    qint64 total = 0;
    for (const RenewalCharge& charge : shown_) total += charge.cents;
    const std::optional<qint64> balance = state.wallet().walletCents();
    // The conditions are checked again here and not left to the button's enabled state, which
    // dates from the last refresh.
    if (!balance || balanceUnreadable()) return;
    const qint64 shortfall = total - std::max<qint64>(*balance, 0);
    // Being short only opens the top-up for the missing amount; nothing is paid, and the user
    // presses again once the balance covers the total.
    if (shortfall > 0) {
        if (state.wallet().canAddMoney()) detach(showTopUpSheet(this, shortfall), QStringLiteral("phones[renew]"));
        return;
    }
    if (!state.accounts().emailVerified() || shown_.isEmpty()) return;
    // Both fields must be set before refresh(): with frozen_ set and paying_ still false,
    // finished() would be true and the sheet would show an outcome before the run began.
    frozen_ = shown_;
    paying_ = true;
    refresh();
    detach(pay(this, state_, *frozen_), QStringLiteral("phones[renew]"));
}

void BatchRenewSheet::finish(bool answer) {
    // The answer travels through the route to showBatchRenewSheet, which turns it into its own
    // result.
    if (ModalRoute* route = ModalRoute::of(this)) route->close(answer);
}

// Runs on when the sheet goes; only what it shows is dropped then.
QCoro::Task<> BatchRenewSheet::pay(QPointer<BatchRenewSheet> sheet, QPointer<AppState> state,
                                   QList<RenewalCharge> charges) {
    // The run is recorded in the coroutine's frame and copied to the sheet after each phone, so
    // closing the sheet loses no progress.
    Run run;
    std::exception_ptr escaped;
    try {
        for (const RenewalCharge& charge : charges) {
            // A state signed out or gone ends the run; the phones not reached keep their lines.
            if (!state || state->disposed()) break;
            const QString id = charge.phone.id;
            // After a refusal for lack of balance, the remaining phones are noted without a call.
            // If the second of four is refused, it keeps the service's message, and the third and
            // fourth get ranOutNote.
            if (run.ranOut) {
                run.results.append({id, ranOutNote});
            } else if (!state->phones().deviceOrNull(id)) {
                run.results.append({id, goneNote});
            } else {
                try {
                    // An expired phone is renewed without naming a term, while a running one is
                    // extended by the term shown in its row.
                    if (charge.expired) co_await state->subscriptions().renew(id);
                    else co_await state->subscriptions().extendBy(id, charge.term);
                    run.results.append({id, std::nullopt});
                } catch (const ApiException& error) {
                    // A refusal is kept against its phone and the loop goes on; errors not caught
                    // here or just below leave the loop.
                    run.results.append({id, error.message()});
                    if (error.isInsufficientBalance()) run.ranOut = true;
                } catch (const std::out_of_range&) {
                    run.results.append({id, goneNote});   // it left the list while the call was on its way
                }
            }
            // Tested anew for each phone, as the sheet may have been destroyed during the await.
            if (sheet) {
                sheet->run_ = run;
                sheet->refresh();
            }
        }
    } catch (const StateDisposed&) {
    } catch (...) {
        // Kept so that the steps below still run; it is thrown on at the end, after the sheet has
        // been updated.
        escaped = std::current_exception();
    }
    // Whatever ended the run, the sheet leaves "Renewing…" and the balance is read again.
    if (state && !state->disposed()) detach(refreshWallet(state), QStringLiteral("phones[renew]"));
    if (sheet) {
        sheet->run_ = run;
        // Only a run that renewed every charge closes the sheet by itself. With 2 of 3 renewed it
        // stays open to show the third's message.
        if (!escaped && sheet->renewedCount() == charges.size()) {
            Toast::show(sheet, charges.size() == 1 ? charges.first().phone.name + QStringLiteral(" renewed")
                                                   : QStringLiteral("Renewed ") + phonesLabel(charges.size()));
            sheet->finish(true);
        } else {
            // With frozen_ still set, clearing paying_ makes finished() true, so this refresh
            // shows the outcome and turns the main button into "Done".
            sheet->paying_ = false;
            sheet->refresh();
        }
    }
    if (escaped) std::rethrow_exception(escaped);
}

// The read at opening: when it fails and no balance was known, the sheet says so instead of waiting.
QCoro::Task<> BatchRenewSheet::readBalance(QPointer<BatchRenewSheet> sheet, QPointer<AppState> state) {
    if (!state) co_return;
    try {
        // Nothing follows a successful read here, as the sheet already refreshes on wallet
        // changes.
        co_await state->wallet().loadWallet();
    } catch (const ApiException&) {
        if (!sheet) co_return;
        sheet->readFailed_ = true;
        sheet->refresh();
    }
}

QCoro::Task<bool> showBatchRenewSheet(QWidget* context, QStringList ids) {
    AppState& state = AppScope::read(context);
    const BatchSplit split = batchSplit(state, BatchAction::renew, ids);
    // No sheet is opened when no phone can be renewed; the message carries the split's reasons
    // instead.
    if (split.isEmpty()) {
        showNothingToDo(context, QStringLiteral("Nothing to renew."), split);
        co_return false;
    }
    const QStringList eligible = split.ids();
    const std::optional<QString> note = split.note();
    const QVariant answer = co_await showAppSheet(context, [&](QWidget* scope) {
        return new BatchRenewSheet(state, eligible, note, scope);
    });
    // "Done" answers true if at least one phone was renewed. A QVariant without a value reads as
    // false.
    co_return answer.toBool();
}
