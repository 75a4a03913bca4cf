/*
 * Asks for a code in a modal sheet and turns the way the sheet closed into a result. A CodeEntry
 * runs the submit function on the typed code and reports back through two callbacks: acceptance
 * closes the route, while a refusal either closes it or becomes the error text. The optional
 * resend link has its own action and a cooldown, and refreshResend rebuilds its label from the
 * state of both. The route carries a plain int, which showTwoFactorCodeSheet maps back to
 * TwoFactorPromptResult.
 */
#include "signin/two_factor_code_sheet.h"

#include "api/api_exception.h"
#include "signin/code_entry.h"
#include "signin/resend_cooldown.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "widgets/app_sheet.h"
#include "widgets/app_sheet_route.h"
#include "widgets/app_text_button.h"
#include "widgets/code_input.h"
#include "widgets/modal_route.h"
#include "widgets/primary_button.h"
#include "widgets/styled_text.h"
#include "widgets/toast.h"

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

constexpr int codeMessageGap = 3;
constexpr int codeInputGap = 20;
constexpr int codeButtonGap = 16;
constexpr int codeResendGap = 6;

// What the route closes with; dismissing it gives no value at all.
enum class Closed { verified = 1, challengeExpired = 2 };

const QString codeArea = QStringLiteral("code prompt");

// How a refused code reads; `resendable` when the sheet can send a new one.
QString refusalText(const ApiException& error, bool resendable) {
    if (error.isInvalidCode()) return QStringLiteral("That code isn't right. Try again");
    if (error.isCodeExpired()) {
        // Without a resend the code comes from an authenticator app, so the advice is to read the
        // newest one there instead of asking for another.
        return resendable ? QStringLiteral("That code expired. Send a new one")
                          : QStringLiteral("That code expired. Enter the newest one from your authenticator app");
    }
    if (error.isTooManyAttempts()) {
        return resendable ? QStringLiteral("Too many tries. Request a new code")
                          : QStringLiteral("Too many tries. Wait a minute, then try the newest code");
    }
    if (error.isAccountLocked()) return QStringLiteral("Too many attempts. Try again in a few minutes");
    // A refusal with no wording of its own here shows the exception's message.
    return error.message();
}

}  // namespace

// An empty `onResend` leaves resend_ null: no link is built and sendAgain returns at once, so the
// cooldown stays at 0. The cooldown object is created either way, which lets the other methods
// read it without a null check.
TwoFactorCodeSheet::TwoFactorCodeSheet(const QString& message, const QString& title, Submit submit, Resend onResend,
                                       QWidget* parent)
    : QWidget(parent),
      submit_(std::move(submit)),
      onResend_(std::move(onResend)),
      cooldown_(new ResendCooldown(this)),
      resendAction_(codeArea) {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new StyledText(title, [] { return AppText::headingSm(); }, true));
    layout->addSpacing(codeMessageGap);
    layout->addWidget(new StyledText(message, [] { return AppText::bodyXs(); }, true));
    layout->addSpacing(codeInputGap);
    const bool resendable = bool(onResend_);
    entry_ = new CodeEntry({.label = QStringLiteral("Verify"),
                            .busyLabel = QStringLiteral("Verifying…"),
                            .autofocus = true,
                            .buttonGap = codeButtonGap,
                            .area = codeArea,
                            .send = submit_,
                            .refusal = [this, resendable](const ApiException& error) -> std::optional<QString> {
                                // No further code can answer an invalid challenge, so the sheet
                                // closes with that result and there is no text to show.
                                if (error.isInvalidChallenge()) {
                                    finish(TwoFactorPromptResult::challengeExpired);
                                    return std::nullopt;
                                }
                                return refusalText(error, resendable);
                            },
                            .accepted = [this] { finish(TwoFactorPromptResult::verified); }},
                           column);
    layout->addWidget(entry_);
    if (onResend_) {
        layout->addSpacing(codeResendGap);
        resend_ = new AppTextButton({}, [this] { sendAgain(); }, column);
        layout->addWidget(resend_, 0, Qt::AlignHCenter);
        connect(cooldown_, &ResendCooldown::changed, this, &TwoFactorCodeSheet::refreshResend);
        // The link was made with an empty label; this first call gives it its words and colour.
        refreshResend();
    }
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new AppSheet(column, AppSheet::defaultPadding(), this));
}

CodeInput* TwoFactorCodeSheet::codeInput() const { return entry_->input(); }

CodeError* TwoFactorCodeSheet::errorLine() const { return entry_->errorLine(); }

PrimaryButton* TwoFactorCodeSheet::verifyButton() const { return entry_->button(); }

bool TwoFactorCodeSheet::busy() const { return entry_->busy(); }

// Rebuilds the link from the two things that hold a resend back. The countdown is tested first, so
// with 42 seconds left the label reads "Resend in 42s" even if the send that started the wait
// still counts as busy.
void TwoFactorCodeSheet::refreshResend() {
    if (!resend_) return;
    const bool sending = resendAction_.busy();
    const bool waiting = cooldown_->running() || sending;
    if (cooldown_->running()) resend_->setLabel(QStringLiteral("Resend in %1s").arg(cooldown_->left()));
    else if (sending) resend_->setLabel(QStringLiteral("Sending…"));
    else resend_->setLabel(QStringLiteral("Send a new code"));
    // Only the colour tells the user to wait: the link is not disabled here, and sendAgain turns
    // early presses away itself.
    resend_->setColor(waiting ? ColorRef(&AppColors::textMuted) : ColorRef(&AppColors::accent));
}

void TwoFactorCodeSheet::finish(TwoFactorPromptResult result) {
    if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
    // Whatever is not `verified` becomes challengeExpired, so `cancelled` must not be passed in; a
    // dismissed sheet reaches that result by closing without a value.
    const Closed closed = result == TwoFactorPromptResult::verified ? Closed::verified : Closed::challengeExpired;
    if (ModalRoute* route = ModalRoute::of(this)) route->close(int(closed));
}

void TwoFactorCodeSheet::sendAgain() {
    // Presses during the wait or while a send is running are dropped, which keeps it to one
    // request at a time.
    if (!onResend_ || cooldown_->running() || resendAction_.busy()) return;
    entry_->setError(std::nullopt);
    // The request holds its own copy of the function and does not reach through `this`; the two
    // steps after it do use the sheet.
    resendAction_.start([resend = onResend_] { return resend(); },
                        [this] {
                            entry_->input()->clear();
                            // Starting the cooldown emits changed, and the connection made in the
                            // constructor then updates the link, so no refreshResend call is
                            // needed here.
                            cooldown_->start();
                            Toast::Options options;
                            options.icon = &AppIcons::check;
                            options.accent = ColorRef(&AppColors::accent);
                            Toast::show(this, QStringLiteral("New code sent"), options);
                        },
                        [this](const ActionFailure& failure) {
                            // The service still holds a recent code: only the wait is shown.
                            if (failure.refusal && failure.refusal->isCodeRecentlySent()) {
                                cooldown_->start();
                                return;
                            }
                            // No cooldown starts on this path, so the link has to be taken back
                            // from "Sending…" by hand; the user may try again at once.
                            refreshResend();
                            entry_->setError(failure.message);
                        });
    // Shows "Sending…" now, since the cooldown emits nothing when a send begins.
    refreshResend();
}

QCoro::Task<TwoFactorPromptResult> showTwoFactorCodeSheet(QWidget* context, QString message, QString title,
                                                          TwoFactorCodeSheet::Submit submit,
                                                          TwoFactorCodeSheet::Resend onResend) {
    // Built before the wait: GCC 12 destroys a capturing lambda written inside co_await twice.
    const AppSheetRoute::Builder build = [=](QWidget* scope) {
        return new TwoFactorCodeSheet(message, title, submit, onResend, scope);
    };
    const QVariant answer = co_await showAppSheet(context, build);
    // A dismissed sheet gives an invalid QVariant. The Closed values start at 1, so a value that
    // toInt cannot convert, which reads as 0, matches neither and also ends as cancelled.
    if (answer.isValid() && answer.toInt() == int(Closed::verified)) co_return TwoFactorPromptResult::verified;
    if (answer.isValid() && answer.toInt() == int(Closed::challengeExpired)) co_return TwoFactorPromptResult::challengeExpired;
    co_return TwoFactorPromptResult::cancelled;
}
