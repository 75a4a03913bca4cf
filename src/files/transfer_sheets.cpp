/*
 * Checks a typed recipient and runs a sheet that offers one or more phones to another account,
 * then reports back to the view that opened it. Button presses change the sheet's flags, and
 * refresh() turns those flags into texts, visibility and enabled states. Sending goes through
 * submit(), a confirmation, and then either one offer or a sequential batch; failures return to
 * the open sheet so the user can try again. What the caller needs to know is written to a shared
 * TransferOutcome before the route closes, because the opening coroutine reads it after the sheet
 * is gone.
 */
#include "files/transfer_sheets.h"

#include "api/api_exception.h"
#include "files/share_devices_sheet.h"
#include "files/share_duration.h"
#include "files/sharing_screen.h"
#include "files/sharing_toasts.h"
#include "models/ownership_transfer.h"
#include "models/rozor_odive.h"
#include "state/accounts_area.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "state/sharing_area.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/density.h"
#include "util/account_number.h"
#include "util/detach.h"
#include "widgets/app_sheet.h"
#include "widgets/app_sheet_route.h"
#include "widgets/app_switch.h"
#include "widgets/app_text_field.h"
#include "widgets/confirmation_sheet.h"
#include "widgets/fit_scroll.h"
#include "widgets/hairline.h"
#include "widgets/modal_route.h"
#include "widgets/page_opening.h"
#include "widgets/primary_button.h"
#include "widgets/secondary_button.h"
#include "widgets/settings_group.h"
#include "widgets/settings_row.h"
#include "widgets/styled_text.h"
#include "widgets/toast.h"

#include <QApplication>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int transferTextGap = 6;
constexpr int transferSectionGap = 14;
constexpr int transferButtonGap = 10;

const QString transferArea = QStringLiteral("transfer");
// Shown only when the recipient was given as an account number. For an email the refusal's own
// message is shown, along with the way out to sharing.
const QString noAccountText = QStringLiteral("No account has that number. Check it with them.");
const QString notTriedText = QStringLiteral("Not tried.");
const QString closingText = QStringLiteral(
    "Auto-renew is switched off at transfer, so you are never charged for a phone you gave away. The offer expires after "
    "7 days, and you can call it back until they accept.");
const QString handOverText = QStringLiteral(
    "Everything on the phone goes with it: its apps, its files and every account signed in on it. If you don't want to "
    "hand those over, delete the phone instead.");

StyledText* transferNote(const QString& text) {
    return new StyledText(text, [] { return AppText::bodySm().withColor(&AppColors::textMuted); }, true);
}

// An end date wins over a number of days, and neither means no end. keepSentence() tests the two
// in the same order, so the row and the confirmation describe the same choice; keep them in step.
QString accessSpanValue(const TransferCarry& carry) {
    if (carry.shareBackUntil) return QStringLiteral("Until ") + shareEnd(*carry.shareBackUntil);
    if (carry.shareBackDays) return spanLabel(*carry.shareBackDays);
    return QStringLiteral("No end date");
}

}  // namespace

// ---- Rules

TransferRecipient checkTransferRecipient(const QString& typed, std::optional<qint64> ownNumber) {
    const QString text = typed.trimmed();
    const std::optional<qint64> number = AccountNumber::parse(text);
    // Tested before the '@' check, so a mistyped account number gets advice about its digits
    // instead of the general request for an email or number.
    if (!number && AccountNumber::looksLikeOne(text))
        return {std::nullopt, QStringLiteral("Check the account number: 12 digits, as shown under Account.")};
    if (!number && !text.contains(u'@'))
        return {std::nullopt, QStringLiteral("Enter the email or account number of their Orvane Cloud account")};
    // The comparison is between parsed values, so the way the number was typed makes no
    // difference. With no own number known the check is skipped.
    if (number && ownNumber && *number == *ownNumber) return {std::nullopt, QStringLiteral("That's your own account number.")};
    // A number goes on in AccountNumber's own format and an email as typed, minus the spaces
    // around it. submit() parses this text again to tell the two apart, so format() has to give
    // something parse() accepts.
    return {number ? AccountNumber::format(*number) : text, {}};
}

// The sentence in the confirmation about the sender's own access. The span counts only while
// shareBack is on: with 30 days chosen and the switch turned off again, the text is still "You
// will not be able to open it again."
QString keepSentence(const TransferCarry& carry) {
    if (!carry.shareBack) return QStringLiteral("You will not be able to open it again.");
    if (carry.shareBackUntil) return QStringLiteral("You keep access to it until ") + shareEnd(*carry.shareBackUntil) + u'.';
    if (carry.shareBackDays) return QStringLiteral("You keep access to it for ") + spanLabel(*carry.shareBackDays) + u'.';
    return QStringLiteral("You keep access to it.");
}

// ---- The sheet

TransferSheet::TransferSheet(AppState& state, QStringList ids, QString note, std::shared_ptr<TransferOutcome> outcome,
                             QWidget* parent)
    : QWidget(parent), state_(&state), ids_(std::move(ids)), note_(std::move(note)), outcome_(std::move(outcome)) {
    // The restart schedule and the display settings travel with the phone unless switched off.
    // This has to come before the rows are built, since carryRow() reads each switch's first value
    // from carry_.
    carry_.restartSchedule = true;
    carry_.settings = true;
    // Title and note stay at the top and "Send offer" at the bottom; only the form between them
    // scrolls when the window is short.
    auto* body = new QWidget;
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(0);
    title_ = new StyledText(QString(), [] { return AppText::titleXs(); }, true);
    bodyColumn->addWidget(title_);
    if (!note_.isEmpty()) {
        bodyColumn->addSpacing(transferTextGap);
        bodyColumn->addWidget(transferNote(note_));
    }
    bodyColumn->addSpacing(transferSectionGap);

    content_ = new QWidget;
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    AppTextField::Options recipient;
    recipient.label = QStringLiteral("Email or account number");
    recipient.hint = *recipient.label;
    recipient.autofocus = true;
    recipient.onChanged = [this](const QString&) { fieldEdited(); };
    recipient.onSubmitted = [this](const QString&) { submit(); };
    recipient_ = new AppTextField(recipient);
    column->addWidget(recipient_);

    callBackButton_ = new SecondaryButton(QStringLiteral("Call that offer back"), [this] { callBack(); });
    shareButton_ = new SecondaryButton(QStringLiteral("Share it instead"), [this] { shareInstead(); });
    for (SecondaryButton* button : {callBackButton_, shareButton_}) {
        // The gap above a way out goes with it.
        auto* holder = new QWidget;
        auto* box = new QVBoxLayout(holder);
        box->setContentsMargins(0, transferButtonGap, 0, 0);
        box->addWidget(button);
        column->addWidget(holder);
    }
    column->addSpacing(transferSectionGap);

    AppTextField::Options message;
    message.label = QStringLiteral("Message (optional)");
    message.hint = *message.label;
    message_ = new AppTextField(message);
    column->addWidget(message_);
    column->addSpacing(transferSectionGap);

    // The access span's row comes and goes with its switch, together with the line above it.
    auto* keep = new QWidget;
    auto* keepColumn = new QVBoxLayout(keep);
    keepColumn->setContentsMargins(0, 0, 0, 0);
    keepColumn->setSpacing(0);
    keepColumn->addWidget(carryRow(QStringLiteral("Keep access to this phone myself"), &TransferCarry::shareBack));
    // The block holds the line and the row, so refresh() hides both with one call. Only the row
    // inside spanSlot_ is ever replaced; the line stays.
    spanBlock_ = new QWidget;
    spanSlot_ = new QVBoxLayout(spanBlock_);
    spanSlot_->setContentsMargins(0, 0, 0, 0);
    spanSlot_->setSpacing(0);
    const style::SettingsGroup& group = style::SettingsGroup::standard();
    spanSlot_->addWidget(new Hairline(group.dividerInset, group.dividerInset, nullptr, *group.divider));
    keepColumn->addWidget(spanBlock_);
    column->addWidget(new SettingsGroup({carryRow(QStringLiteral("Move my proxy with the phone"), &TransferCarry::proxy),
                                         carryRow(QStringLiteral("Keep the people it is shared with"), &TransferCarry::shares),
                                         keep,
                                         carryRow(QStringLiteral("Keep the restart schedule"), &TransferCarry::restartSchedule),
                                         carryRow(QStringLiteral("Keep the display settings"), &TransferCarry::settings)}));
    column->addStretch(1);
    bodyColumn->addWidget(new FitScroll(content_), 1);

    bodyColumn->addSpacing(transferButtonGap);
    send_ = new PrimaryButton(QStringLiteral("Send offer"), [this] { submit(); });
    send_->setColor(&AppColors::error);
    bodyColumn->addWidget(send_);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new AppSheet(body, AppSheet::defaultPadding(), this));
    // Notes and errors wrap, so the height the sheet needs depends on its width. The
    // height-for-width flag makes the layouts around it ask for that.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The row must exist before the first refresh(), which finds the value unchanged and leaves it
    // alone.
    placeSpanRow();
    refresh();
}

// One builder serves every yes/no choice: the member pointer says which flag of TransferCarry the
// switch reads and writes. A flip changes a copy and hands it to setCarry(), so carry_ has a
// single way in and each change ends in a refresh.
SettingsRow* TransferSheet::carryRow(const QString& label, bool TransferCarry::*flag) {
    auto* toggle = new AppSwitch(carry_.*flag, [this, flag](bool value) {
        TransferCarry changed = carry_;
        changed.*flag = value;
        setCarry(changed);
    }, label);
    // Remembered with its flag so that refresh() can set the switch from carry_, which is the one
    // source of truth for what is sent.
    switches_.append({toggle, flag});
    SettingsRow::Options row;
    row.label = label;
    row.trailing = toggle;
    auto* made = new SettingsRow(row);
    made->setMinimumHeight(Density::row);
    return made;
}

// The row is made again when its value changes; a row that had the focus hands it on.
void TransferSheet::placeSpanRow() {
    const QString value = accessSpanValue(carry_);
    // refresh() comes here on every change, also for an error or a busy label. Without this test
    // each of those would rebuild the row and disturb its focus.
    if (spanRow_ && value == spanShown_) return;
    // Has to be read before the old row is hidden, because hiding a widget takes the focus away
    // from it.
    const bool focused = spanRow_ && spanRow_->isAncestorOf(QApplication::focusWidget());
    if (spanRow_) {
        // deleteLater() leaves the old row alive until the event loop runs again. Hiding it at
        // once takes it out of the layout, so the two rows are not shown together.
        spanRow_->hide();
        spanRow_->deleteLater();
    }
    SettingsRow::Options row;
    row.label = QStringLiteral("For how long");
    row.value = value;
    row.chevron = true;
    row.onTap = [this] { pickAccessSpan(); };
    spanRow_ = new SettingsRow(row);
    spanRow_->setMinimumHeight(Density::row);
    spanSlot_->addWidget(spanRow_);
    spanShown_ = value;
    if (focused && spanRow_->press()) spanRow_->press()->setFocus(Qt::OtherFocusReason);
}

// Empty when the state is gone or no longer knows the phone. Each caller puts its own words in
// place of an empty name, such as "this phone" or "A phone".
QString TransferSheet::phoneName(const QString& id) const {
    const RozorOdive* phone = state_ ? state_->phones().deviceOrNull(id) : nullptr;
    return phone ? phone->name : QString();
}

QString TransferSheet::phoneLabel() const {
    if (ids_.size() != 1) return QString::number(ids_.size()) + QStringLiteral(" phones");
    const QString name = phoneName(ids_.first());
    return name.isEmpty() ? QStringLiteral("this phone") : name;
}

QString TransferSheet::title() const { return QStringLiteral("Transfer ") + phoneLabel(); }

// Brings all widgets in line with the flags and carry_. Change the members first and call this
// last; it may be called at any time and starts no request.
void TransferSheet::refresh() {
    title_->setText(title());
    setAccessibleName(title());
    recipient_->setError(error_);
    // Calling back works on ids_.first(), so it is offered only when a single phone is left. The
    // parent is the holder that also carries the gap.
    callBackButton_->parentWidget()->setVisible(offerCallBack_ && ids_.size() == 1);
    callBackButton_->setLabel(callingBack_ ? QStringLiteral("Calling back…") : QStringLiteral("Call that offer back"));
    callBackButton_->setEnabled(!callingBack_);
    shareButton_->parentWidget()->setVisible(offerShare_);
    shareButton_->setEnabled(!busy_);
    for (const auto& [toggle, flag] : switches_) toggle->setValue(carry_.*flag);
    spanBlock_->setVisible(carry_.shareBack);
    placeSpanRow();
    send_->setLabel(busy_ ? QStringLiteral("Sending…") : QStringLiteral("Send offer"));
    // Sending is also blocked while an offer is being called back, so a new offer for the phone
    // cannot overtake the cancellation.
    send_->setEnabled(!busy_ && !callingBack_);
    refit();
}

void TransferSheet::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refit();
}

// Lines and buttons come and go once the sheet is laid out: it is fitted again after the
// layouts settled.
void TransferSheet::refit() {
    // The zero timer waits for the event loop, and having the sheet as its context drops the call
    // if the sheet is destroyed first. The loop marks each widget from the form up to the sheet as
    // changed, then the route is asked to lay out again.
    QTimer::singleShot(0, this, [this] {
        for (QWidget* w = content_; w && w != this; w = w->parentWidget()) w->updateGeometry();
        if (ModalRoute* route = ModalRoute::of(this)) QCoreApplication::postEvent(route, new QEvent(QEvent::LayoutRequest));
    });
}

void TransferSheet::setCarry(const TransferCarry& carry) {
    carry_ = carry;
    refresh();
}

void TransferSheet::fieldEdited() {
    // The two ways out are only switched on together with an error, so without an error there is
    // nothing to take back. This also spares a refresh for each key typed.
    if (!error_) return;
    error_.reset();
    offerShare_ = false;
    offerCallBack_ = false;
    refresh();
}

void TransferSheet::pickAccessSpan() {
    life_.start(pickShareDuration(this, false, QStringLiteral("Counted from when they accept.")), transferArea,
                [this](const std::optional<ShareDuration>& choice) {
                    // The picker was dismissed: the span chosen before stays as it is.
                    if (!choice) return;
                    TransferCarry::Changes changes;
                    // Just one change is set: an end date first, else a number of days. "No end"
                    // needs its own flag, since leaving both fields unset would not say that
                    // anything was chosen.
                    if (choice->end) changes.shareBackUntil = choice->end;
                    else if (choice->days) changes.shareBackDays = choice->days;
                    else changes.noEndDate = true;
                    setCarry(carry_.copyWith(changes));
                });
}

void TransferSheet::submit() {
    // Return in the recipient field comes here too, so disabling the button is not enough.
    // confirming_ covers the time the question is open, when busy_ is not yet set, and keeps a
    // second question from opening.
    if (busy_ || confirming_ || callingBack_ || !state_) return;
    const TransferRecipient check = checkTransferRecipient(recipient_->text(), state_->accounts().accountNumber());
    if (!check.recipient) {
        error_ = check.error;
        refresh();
        return;
    }
    const QString recipient = *check.recipient;
    const bool byNumber = AccountNumber::parse(recipient).has_value();
    const bool many = ids_.size() >= 2;
    // ids_ is never empty here: the opening function turns an empty list away, and a failed batch
    // keeps at least the phone that failed.
    const QString name = phoneName(ids_.first());
    ConfirmationOptions options;
    options.destructive = true;
    options.icon = &AppIcons::people;
    options.note = handOverText;
    const QString question = many ? QStringLiteral("Hand %1 phones to ").arg(ids_.size()) + recipient + u'?'
                                  : QStringLiteral("Hand ") + (name.isEmpty() ? QStringLiteral("this phone") : name) +
                                        QStringLiteral(" to ") + recipient + u'?';
    const QString message =
        (many ? QStringLiteral("Each is a separate offer. When they accept one, that phone leaves your account.")
              : QStringLiteral("When they accept, the phone leaves your account.")) +
        u' ' + keepSentence(carry_) + QStringLiteral("\n\n") + closingText;
    confirming_ = true;
    // The sheet's texts are held by the task that shows it, not by this frame.
    auto ask = [](QWidget* over, QString confirm, QString message, QString title, ConfirmationOptions options) -> QCoro::Task<bool> {
        // The lambda captures nothing, because captures live in the closure, which dies when
        // submit() returns. Parameters are copied into the coroutine's frame and last as long as
        // the task.
        co_return co_await showConfirmationSheet(over, confirm, message, title, options);
    };
    life_.start(ask(this, QStringLiteral("Send offer"), message, question, options), transferArea,
                [this, recipient, byNumber, many](bool confirmed) {
                    confirming_ = false;
                    // The state can go away while the question is open, so it is tested again
                    // before anything is sent. Declining leaves the form and any error as they
                    // were.
                    if (!confirmed || !state_) return;
                    busy_ = true;
                    error_.reset();
                    offerShare_ = false;
                    offerCallBack_ = false;
                    refresh();
                    if (many) submitMany(recipient, byNumber);
                    else offerOne(recipient, byNumber);
                });
}

void TransferSheet::offerOne(const QString& recipient, bool byNumber) {
    const QString text = message_->text().trimmed();
    // A message of nothing but spaces is sent as no message at all, not as an empty one.
    const std::optional<QString> words = text.isEmpty() ? std::nullopt : std::optional(text);
    offerAction_.start([this, recipient, words] { return state_->sharing().offerTransfer(ids_.first(), carry_, recipient, words); },
                       [this](const OwnershipTransfer&) {
                           // busy_ stays true on success, so a further press or Return while the
                           // sheet closes cannot send the offer again.
                           outcome_->sent = true;
                           if (ModalRoute* route = ModalRoute::of(this)) route->close(QVariant(true));
                       },
                       [this, byNumber](const ActionFailure& failure) {
                           // Three cases follow. An unknown email offers sharing instead, an
                           // unknown account number gets the fixed text without that button, and a
                           // transfer already under way offers to call it back. A failure without
                           // a refusal shows just its message.
                           const bool noAccount = failure.refusal && failure.refusal->isRecipientNotFound();
                           busy_ = false;
                           error_ = byNumber && noAccount ? noAccountText : failure.message;
                           offerShare_ = noAccount && !byNumber;
                           offerCallBack_ = failure.refusal && failure.refusal->isTransferInProgress();
                           refresh();
                       });
}

// Offers the phones one after another and gathers the results without touching the sheet.
// Everything is passed by value because the coroutine outlives the call that started it. For
// phones A, B, C, D where A succeeds, B is refused for another reason and C finds no such account,
// the result is offered 1, failures B and C, untried D.
QCoro::Task<TransferSheet::BatchOutcome> TransferSheet::offerEach(QPointer<AppState> state, QStringList ids, TransferCarry carry,
                                                                 QString recipient, std::optional<QString> words, bool byNumber) {
    BatchOutcome outcome;
    for (qsizetype i = 0; i < ids.size(); ++i) {
        const QString& id = ids.at(i);
        // Tested before each phone, since the state may have been destroyed while the previous
        // offer was awaited.
        if (!state) {
            outcome.stateGone = true;
            co_return outcome;
        }
        try {
            co_await state->sharing().offerTransfer(id, carry, recipient, words);
            ++outcome.offered;
        } catch (const ApiException& error) {
            if (!error.isRecipientNotFound()) {
                // Any other refusal concerns this phone alone, so the batch goes on with the next
                // one.
                outcome.failures.append({id, error.message()});
                continue;
            }
            // No such account for one phone is no such account for all: the rest are not tried.
            outcome.shareInstead = !byNumber;
            outcome.failures.append({id, byNumber ? noAccountText : error.message()});
            outcome.untried = ids.mid(i + 1);
            break;
        }
    }
    co_return outcome;
}

void TransferSheet::submitMany(const QString& recipient, bool byNumber) {
    const QString text = message_->text().trimmed();
    const std::optional<QString> words = text.isEmpty() ? std::nullopt : std::optional(text);
    life_.start(offerEach(state_, ids_, carry_, recipient, words, byNumber), transferArea,
                [this, recipient](const BatchOutcome& outcome) {
                    if (outcome.stateGone) {
                        // The process's state is gone (signed out): nothing more can be offered, and the
                        // sheet must not stay stuck on "Sending…".
                        busy_ = false;
                        refresh();
                        return;
                    }
                    // No failures means every phone was offered: a batch that stops early always
                    // records the phone it stopped at.
                    if (outcome.failures.isEmpty()) {
                        outcome_->sent = true;
                        Toast::show(this,
                                    QStringLiteral("Offered ") + QString::number(outcome.offered) +
                                        QStringLiteral(" phones to ") + recipient,
                                    sharing_toasts::people());
                        if (ModalRoute* route = ModalRoute::of(this)) route->close(QVariant(true));
                        return;
                    }
                    batchFailed(outcome.offered, outcome.failures, outcome.untried, outcome.shareInstead);
                });
}

void TransferSheet::batchFailed(int offered, const QList<Failure>& failures, const QStringList& untried, bool shareInstead) {
    busy_ = false;
    offerShare_ = shareInstead;
    if (shareInstead) {
        error_ = failures.first().reason;
        refresh();
        return;
    }
    QStringList lines;
    // With one phone offered, one refused and one not reached, the error reads "Offered 1. Not
    // offered:" followed by a line for each of the other two.
    if (offered > 0) lines << QStringLiteral("Offered ") + QString::number(offered) + QStringLiteral(". Not offered:");
    QStringList kept;
    const auto line = [this](const QString& id, const QString& reason) {
        const QString name = phoneName(id);
        return (name.isEmpty() ? QStringLiteral("A phone") : name) + QStringLiteral(": ") + reason;
    };
    for (const Failure& failure : failures) {
        kept << failure.id;
        lines << line(failure.id, failure.reason);
    }
    // The phones a stopped batch did not reach stay for the next try, and say so.
    for (const QString& id : untried) {
        kept << id;
        lines << line(id, notTriedText);
    }
    // Phones already offered drop out, so the next "Send offer" does not offer them twice. If one
    // phone remains, the title shows its name and the next try goes through offerOne().
    ids_ = kept;
    error_ = lines.join(u'\n');
    refresh();
}

void TransferSheet::callBack() {
    // One phone only, as the cancellation goes to ids_.first(). Success clears the error but sends
    // nothing: the user presses "Send offer" again.
    if (callingBack_ || ids_.size() != 1 || !state_) return;
    callingBack_ = true;
    refresh();
    callBackAction_.start([this] { return state_->sharing().cancelOwnershipOffer(ids_.first()); },
                          [this] {
                              error_.reset();
                              offerCallBack_ = false;
                              callingBack_ = false;
                              refresh();
                              Toast::show(this, QStringLiteral("Offer called back"));
                          },
                          [this](const ActionFailure& failure) {
                              callingBack_ = false;
                              // Without a refusal there is no answer about the offer itself, so
                              // the error and the button stay as they were for another try.
                              if (!failure.refusal) {
                                  refresh();
                              } else if (failure.refusal->isMissing() || failure.refusal->isForbidden()) {
                                  // The earlier offer is gone or out of reach, so there is nothing
                                  // left to call back; the form is cleared for a new attempt.
                                  error_.reset();
                                  offerCallBack_ = false;
                                  refresh();
                                  Toast::show(this, QStringLiteral("This offer is no longer open"), ToastOptions::warning());
                              } else {
                                  error_ = failure.message;
                                  // Editing the recipient while the request ran clears this flag,
                                  // so it is set again to bring the button back next to the new
                                  // error.
                                  offerCallBack_ = true;
                                  refresh();
                              }
                          });
}

void TransferSheet::shareInstead() {
    // Written before the route closes, as showTransferDevicesSheet() reads it once the sheet has
    // ended. ids_ may by then be shorter than the list the sheet was opened with.
    outcome_->shareInstead = true;
    outcome_->ids = ids_;
    if (ModalRoute* route = ModalRoute::of(this)) route->close(QVariant(false));
}

// ---- Opening

QCoro::Task<bool> showTransferDevicesSheet(QWidget* context, QStringList deviceIds, QString note) {
    if (deviceIds.isEmpty()) co_return false;
    // The asking view may be destroyed while the sheet is open, so it is held weakly and tested
    // before sharing opens on it.
    const QPointer<QWidget> caller(context);
    auto outcome = std::make_shared<TransferOutcome>();
    AppState* state = &AppScope::read(context);
    const AppSheetRoute::Builder build = [state, deviceIds, note, outcome](QWidget* scope) {
        return new TransferSheet(*state, deviceIds, note, outcome, scope);
    };
    co_await showAppSheet(context, build);
    // The sheet's own widgets are gone by now: sharing opens from the view that asked.
    if (outcome->shareInstead && caller && !outcome->ids.isEmpty()) {
        // One phone opens its sharing page, several open the sheet for sharing them together. Both
        // are detached, so the caller gets its answer without waiting for the user to finish
        // there.
        if (outcome->ids.size() == 1) detach(pushScreen(caller, new SharingScreen(outcome->ids.first())), transferArea);
        else detach(showShareDevicesSheet(caller, outcome->ids), transferArea);
    }
    co_return outcome->sent;
}

QCoro::Task<bool> showTransferSheet(QWidget* context, QString deviceId) {
    co_return co_await showTransferDevicesSheet(context, QStringList{std::move(deviceId)});
}
