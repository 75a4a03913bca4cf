/*
 * Mails a code unless one went out before, asks for it in the shared code sheet and reports
 * whether the address was confirmed. An address found confirmed before the sheet opens ends the
 * flow early with true. The pending prompt is written just before the sheet is shown and cleared
 * once it closes, whatever the result.
 */
#include "signin/verify_email.h"

#include "auth/pending_prompt.h"
#include "signin/two_factor_code_sheet.h"
#include "state/accounts_area.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "util/clock.h"
#include "util/detach.h"
#include "widgets/toast.h"

namespace {

const QString verifyArea = QStringLiteral("code prompt[email]");

QString verifyMessage(const QString& address, const QString& reason) {
    const QString sent = QStringLiteral("We sent a 6-digit code to %1.").arg(address);
    // Each sentence fills its own %1 before the two are joined, so a "%1" inside the address is
    // not replaced by the reason.
    return reason.isEmpty() ? sent : sent + QStringLiteral(" Confirming it lets you %1.").arg(reason);
}

}  // namespace

QCoro::Task<bool> showVerifyEmailSheet(QWidget* context, QString reason, bool resume) {
    const QPointer<QWidget> shown(context);
    const QPointer<AppState> state(&AppScope::read(context));
    if (state->accounts().emailVerified()) co_return true;

    if (!resume) {
        std::optional<QString> refusal;
        try {
            co_await state->accounts().resendEmailVerification();
        } catch (const ApiException& error) {
            // A code sent moments ago is still good: ask for it.
            if (!error.isCodeRecentlySent()) refusal = error.message();
        }
        if (refusal) {
            if (shown) Toast::show(shown, *refusal, ToastOptions::failure());
            co_return false;
        }
    }
    if (!shown || !state) co_return false;
    // The address may have been confirmed while the mail request was waiting, in which case no
    // sheet is needed.
    if (state->accounts().emailVerified()) co_return true;

    detach(PendingPromptStore::instance().write(
               PendingPrompt{.kind = QStringLiteral("verify_email"), .issuedAt = Clock::current().now()}),
           verifyArea);
    const TwoFactorCodeSheet::Submit submit = [state](QString code) -> QCoro::Task<> {
        if (!state) throw StateDisposed();
        co_await state->accounts().verifyEmail(std::move(code));
    };
    const TwoFactorCodeSheet::Resend resend = [state]() -> QCoro::Task<> {
        if (!state) throw StateDisposed();
        co_await state->accounts().resendEmailVerification();
    };
    const TwoFactorPromptResult result = co_await showTwoFactorCodeSheet(
        shown, verifyMessage(state->accounts().accountEmail(), reason), QStringLiteral("Confirm your email"), submit, resend);
    detach(PendingPromptStore::instance().clear(), verifyArea);
    // An expired challenge and a dismissed sheet both count as unconfirmed.
    co_return result == TwoFactorPromptResult::verified;
}
