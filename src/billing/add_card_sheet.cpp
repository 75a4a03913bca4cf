/*
 * Builds the add-card form, checks it when the user saves, and runs the request that turns the
 * typed card into a stored payment method. Each edit of the number works out the brand again, and
 * the brand sets the CVC's label and length. save() stops on a running request or a bad field;
 * otherwise submit() hands the cardSaved() coroutine to life_, whose callback shows the failure or
 * fills result_ and closes the sheet. showAddCardSheet() holds the same shared slot and reads it
 * once the sheet has ended, so the slot has to be filled before the route closes.
 */
#include "billing/add_card_sheet.h"

#include "api/card_tokenizer.h"
#include "billing/alert_line.h"
#include "billing/card_formatters.h"
#include "models/card_details.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/wallet_area.h"
#include "theme/app_colors.h"
#include "theme/app_icon.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "util/clock.h"
#include "util/detach.h"
#include "widgets/app_sheet_route.h"
#include "widgets/app_text_field.h"
#include "widgets/form_sheet_frame.h"
#include "widgets/modal_route.h"
#include "widgets/primary_button.h"
#include "widgets/styled_text.h"
#include "widgets/toast.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

const QString cardUnavailable = QStringLiteral(
    "Card payments are not configured on the server yet. Nothing was sent and your card has not been stored.");
const QString cardUnexpected = QStringLiteral("Something went wrong, and the card was not saved. Try again.");

// The saved card, or the words for why it was not saved.
struct CardSaved {
    // submit() tells success from failure by this member alone; each handler in cardSaved() leaves
    // it empty and sets `failure`.
    std::optional<ApiPaymentMethod> card;
    QString failure;
};

// Goes on once started, even if the sheet closes: the card may already be with the provider.
QCoro::Task<CardSaved> cardSaved(QPointer<AppState> state, CardDetails details) {
    // Failures are turned into words here, so the caller's callback gets a value and needs no
    // handler of its own.
    CardSaved saved;
    try {
        // With the app state already gone the card is not sent at all.
        if (!state) throw StateDisposed();
        const CardToken token = co_await CardTokenizer::tokenize(std::move(details));
        // The state may have been destroyed during the wait, which leaves the QPointer null, so it
        // is tested again before wallet() is called through it.
        if (!state) throw StateDisposed();
        saved.card = co_await state->wallet().addPaymentMethod(token);
    } catch (const CardEntryUnavailable&) {
        saved.failure = cardUnavailable;
    } catch (const CardDeclined& declined) {
        saved.failure = declined.message();
    } catch (const ApiException& refused) {
        saved.failure = refused.message();
    } catch (...) {
        // current_exception() has something to describe just while the handler runs, so the text
        // for the log is taken here. The user gets the general wording instead.
        qWarning().noquote() << QStringLiteral("cards: not saved (%1)").arg(describeException(std::current_exception()));
        saved.failure = cardUnexpected;
    }
    co_return saved;
}

// Keeps the first `max` ASCII digits and drops the rest: "12a345" with a limit of 3 gives "123".
// The range test, unlike QChar::isDigit(), turns away the digits of other scripts.
QString cvcDigits(const QString& text, int max) {
    QString out;
    for (const QChar c : text)
        if (c >= u'0' && c <= u'9' && out.size() < max) out.append(c);
    return out;
}


// Once the field has formatted a user's edit, puts the caret where `caretIn` says for the text
// it kept. The field alone would leave it in place when the kept text equals the old one, so a
// Backspace on a group's blank would look like nothing happened.
void placeCaretAfterEdits(AppTextField* field, std::function<int(const QString&)> caretIn) {
    // textEdited belongs to QLineEdit and is not emitted by setText(), so text set from code moves
    // no caret here. Another kind of editor is left alone.
    auto* line = qobject_cast<QLineEdit*>(field->editor());
    if (!line) return;
    // Connected after the field's own handler, so this runs once the text is formatted.
    QObject::connect(line, &QLineEdit::textEdited, field,
                     [line, caretIn = std::move(caretIn)] { line->setCursorPosition(caretIn(line->text())); });
}

}  // namespace

// `result` is shared with whoever opened the sheet and is written on success only, so a sheet
// closed without a saved card leaves it as it was.
AddCardSheet::AddCardSheet(AppState& state, std::shared_ptr<std::optional<ApiPaymentMethod>> result, QWidget* parent)
    : QWidget(parent), state_(&state), result_(std::move(result)) {
    FormSheetFrame frame(QStringLiteral("Add a card"),
                         QStringLiteral("Used to add money to your balance. Your card details go straight to our "
                                        "payment provider; we keep only the brand and the last four digits."));
    QWidget* column = frame.column();
    QVBoxLayout* layout = frame.rows();
    if (CardTokenizer::testMode()) {
        layout->addWidget(alertLine(QStringLiteral("Test mode: cards added here are not real payments."), &AppColors::warning,
                                    nullptr, column));
    }

    // Made before the number field, because the field's options carry it as the trailing widget.
    brand_ = new StyledText({}, [] { return AppText::labelStrong().withColor(&AppColors::textSecondary); }, false);
    AppTextField::Options number;
    number.hint = QStringLiteral("Card number");
    number.label = QStringLiteral("Card number");
    number.trailing = brand_;
    number.autofocus = true;
    number.inputFormatters = {CardNumberFormatter()};
    number.onChanged = [this](const QString&) { numberChanged(); };
    number_ = new AppTextField(number, column);
    number_->editor()->setInputMethodHints(Qt::ImhDigitsOnly);
    // The formatter's call operator gives the field the text without the caret, so the kept text
    // is run through formatEditUpdate() once more to get its caret.
    placeCaretAfterEdits(number_, [](const QString& text) { return CardNumberFormatter::formatEditUpdate({}, text).caret; });
    layout->addWidget(number_);

    auto* pair = new QWidget(column);
    auto* pairRow = new QHBoxLayout(pair);
    pairRow->setContentsMargins(0, 0, 0, 0);
    pairRow->setSpacing(FormSheetFrame::gap);
    AppTextField::Options expiry;
    expiry.hint = QStringLiteral("MM/YY");
    expiry.label = QStringLiteral("Expiry date, MM/YY");
    expiry.inputFormatters = {ExpiryFormatter()};
    expiry_ = new AppTextField(expiry, pair);
    expiry_->editor()->setInputMethodHints(Qt::ImhDigitsOnly);
    placeCaretAfterEdits(expiry_, [](const QString& text) { return ExpiryFormatter::formatEditUpdate({}, text).caret; });
    pairRow->addWidget(expiry_, 1, Qt::AlignTop);
    AppTextField::Options cvc;
    cvc.hint = QStringLiteral("CVC");
    cvc.label = QStringLiteral("CVC");
    // The limit is looked up at each edit from what the number field then holds: four digits for
    // amex, three for anything else, an empty number included.
    cvc.inputFormatters = {[this](const QString&, const QString& after) {
        return cvcDigits(after, CardBrand::of(CardDetails{number_->text(), {}, {}, {}}.digits()) == CardBrand::amex ? 4 : 3);
    }};
    cvc_ = new AppTextField(cvc, pair);
    cvc_->editor()->setInputMethodHints(Qt::ImhDigitsOnly);
    pairRow->addWidget(cvc_, 1, Qt::AlignTop);
    layout->addWidget(pair);

    AppTextField::Options postal;
    postal.hint = QStringLiteral("Postcode (optional)");
    postal.label = QStringLiteral("Postcode (optional)");
    // Upper-casing keeps the length, so the caret stays where the user typed.
    auto postalCaret = std::make_shared<int>(0);
    // Notes the caret while the edit is being formatted, for the handler installed below to put
    // back. The position sits in a shared_ptr because both lambdas go on using it after this
    // constructor has returned.
    postal.inputFormatters = {[this, postalCaret](const QString&, const QString& after) {
        if (auto* line = qobject_cast<QLineEdit*>(postal_->editor())) *postalCaret = line->cursorPosition();
        return after.toUpper();
    }};
    postal.onSubmitted = [this](const QString&) { save(); };
    postal_ = new AppTextField(postal, column);
    // The noted caret could lie past the end of the kept text, so it is held to the text's length.
    placeCaretAfterEdits(postal_, [postalCaret](const QString& text) { return std::min(*postalCaret, int(text.size())); });
    layout->addWidget(postal_);

    errorRow_ = alertLine({}, &AppColors::warning, &error_, column);
    errorRow_->hide();
    layout->addWidget(errorRow_);

    save_ = new PrimaryButton(QStringLiteral("Save card"), [this] { save(); });
    save_->setFullWidth(true);
    frame.addFoot(save_);
    frame.finish(this);
    // Brings the brand text and the CVC label to their state for an empty number. It writes to
    // brand_ and cvc_, so both must exist by now.
    numberChanged();
}

// Takes the texts as the fields show them, with the number's blanks and the expiry's slash still
// in.
CardDetails AddCardSheet::details() const {
    return CardDetails{number_->text(), expiry_->text(), cvc_->text(), postal_->text()};
}

// isHidden() reflects an explicit hide, not whether the sheet is on screen, so the answer also
// holds before the sheet is first shown.
QString AddCardSheet::errorText() const { return errorRow_->isHidden() ? QString() : error_->text(); }

QString AddCardSheet::brandText() const { return brand_->text(); }

void AddCardSheet::numberChanged() {
    const CardBrand brand = details().brand();
    brand_->setText(brand == CardBrand::unknown ? QString() : brand.label());
    const bool amex = brand == CardBrand::amex;
    // Going from amex to another brand with "1234" typed turns the label back to "CVC" and leaves
    // "123". The field is not written when nothing has to be cut.
    cvc_->setLabel(amex ? QStringLiteral("CVC (4)") : QStringLiteral("CVC"));
    // A CVC typed for a longer brand is cut to what this one takes.
    if (const QString kept = cvcDigits(cvc_->text(), amex ? 4 : 3); kept != cvc_->text()) cvc_->setText(kept);
}

// busy_ is needed besides the disabled button, because Enter in the postcode field calls save()
// without going through the button.
void AddCardSheet::setBusy(bool busy) {
    busy_ = busy;
    save_->setLabel(busy ? QStringLiteral("Saving…") : QStringLiteral("Save card"));
    save_->setEnabled(!busy);
}

void AddCardSheet::showError(const QString& text) {
    error_->setText(text);
    errorRow_->setVisible(!text.isEmpty());
}

void AddCardSheet::save() {
    if (busy_) return;
    // One copy of the fields and one reading of the clock serve both the messages and the final
    // verdict, so the two cannot disagree if a month ends in between.
    const CardDetails typed = details();
    const QDateTime now = Clock::current().now();
    // All three errors are set again on each attempt, so a message left from an earlier one is
    // replaced even when another field is now at fault.
    number_->setError(typed.numberError());
    expiry_->setError(typed.expiryError(now));
    cvc_->setError(typed.cvcError());
    showError({});   // also fits the sheet to the field errors
    if (!typed.isValid(now)) return;
    // Set before the request starts, so a second press or Enter finds busy_ and returns.
    setBusy(true);
    submit(typed);
}

void AddCardSheet::submit(const CardDetails& typed) {
    // cardSaved() takes the state pointer and the details by value, so neither this sheet nor
    // `typed` has to outlive the request. The callback does use the sheet, which is why it goes
    // through life_.
    life_.start(cardSaved(state_, typed), QStringLiteral("cards"), [this](CardSaved saved) {
        // Comes before the outcome is looked at, so that after a failure the form can be sent
        // again.
        setBusy(false);
        if (!saved.card) return showError(saved.failure);
        *result_ = *saved.card;
        // The card is already in *result_ here; closing first could let showAddCardSheet() read an
        // empty slot.
        if (ModalRoute* route = ModalRoute::of(this)) route->close(true);
        Toast::show(this, saved.card->label() + QStringLiteral(" added"));
    });
}

QCoro::Task<std::optional<ApiPaymentMethod>> showAddCardSheet(QWidget* context) {
    if (!context) co_return std::nullopt;
    AppState& state = AppScope::read(context);
    // The sheet and this coroutine each hold a share, so the slot is still there to read after the
    // sheet has been destroyed.
    auto result = std::make_shared<std::optional<ApiPaymentMethod>>();
    co_await showAppSheet(context, [&](QWidget* scope) { return new AddCardSheet(state, result, scope); });
    co_return *result;
}
