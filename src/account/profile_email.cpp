// The personal-details page: moving the account to another e-mail address.
#include "account/profile_screen.h"

#include "account/profile_sheets.h"
#include "api/api_exception.h"
#include "signin/two_factor_code_sheet.h"
#include "state/accounts_area.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "util/clock.h"
#include "util/detach.h"
#include "widgets/toast.h"

#include <QPointer>

#include <memory>

namespace {

const QString emailArea = QStringLiteral("profile[email]");

// One run of an e-mail change: every request sends these as they stand when it goes out.
struct EmailChange {
    QString email;
    std::optional<QString> password;
    std::optional<QString> code;          // from the authenticator app
    std::optional<QString> currentCode;   // mailed to the address being left
};

QCoro::Task<> sendChange(QPointer<AppState> state, std::shared_ptr<EmailChange> change) {
    if (!state) throw StateDisposed();
    co_await state->accounts().beginEmailChange(change->email, change->code, change->currentCode, change->password);
}

// A resend of the current address's code: the service answering that it wants that code means
// a new one went out.
QCoro::Task<> resendCurrentCode(QPointer<AppState> state, std::shared_ptr<EmailChange> change) {
    change->currentCode.reset();
    try {
        co_await sendChange(state, change);
    } catch (const ApiException& error) {
        if (!error.isCurrentEmailCodeRequired()) throw;
    }
}

QCoro::Task<> confirmChange(QPointer<AppState> state, QString code) {
    if (!state) throw StateDisposed();
    try {
        co_await state->accounts().confirmEmailChange(std::move(code));
    } catch (const ApiException& error) {
        // The code sheet would word these as an expired code; they keep their own code and say
        // what happened.
        if (error.isEmailTaken()) {
            throw ApiException(error.code(), QStringLiteral("That address was just taken by another account."), false, error.status());
        }
        if (error.isNoPendingChange()) {
            throw ApiException(error.code(), QStringLiteral("This change has lapsed. Start it again."), false, error.status());
        }
        throw;
    }
}

// The code sheet for the new address; the pending prompt goes as it closes, whether or not the
// page is still there.
QCoro::Task<TwoFactorPromptResult> newAddressCode(QWidget* from, QString newEmail, TwoFactorCodeSheet::Submit verify,
                                                  TwoFactorCodeSheet::Resend resend) {
    const TwoFactorPromptResult result =
        co_await showTwoFactorCodeSheet(from, QStringLiteral("We sent a 6-digit code to %1.").arg(newEmail),
                                        QStringLiteral("Confirm your new email"), std::move(verify), std::move(resend));
    detach(PendingPromptStore::instance().clear(), emailArea);
    co_return result;
}

QString requestRefusal(const ApiException& error) {
    if (error.isRouteMissing()) return QStringLiteral("Changing your email isn't available on this server yet");
    if (error.isInvalidCredentials()) return QStringLiteral("Wrong password");
    if (error.isEmailTaken()) return QStringLiteral("That address already has an account");
    if (error.isSameEmail()) return QStringLiteral("That's already your address");
    if (error.isCodeRecentlySent()) return QStringLiteral("A code was sent a moment ago");
    return error.message();
}

}  // namespace

void ProfileScreen::changeEmail() {
    const QPointer<AppState> state(&AppScope::read(this));
    const QString currentEmail = state->accounts().accountEmail();
    life_.start(showNewEmailSheet(this, currentEmail, state->accounts().hasPassword()), emailArea,
                [this, state, currentEmail](std::optional<NewEmail> chosen) {
        if (!chosen || !stillShown() || !state) return;
        auto change = std::make_shared<EmailChange>(EmailChange{chosen->email, chosen->password, std::nullopt, std::nullopt});
        const Resend send = [state, change] { return sendChange(state, change); };
        emailAction_.start(send, [this, change, send] {
            if (stillShown()) codePrompt(change->email, send);
        }, [this, state, change, send, currentEmail](const ActionFailure& failure) {
            // Anything but the service's refusal is only logged.
            if (!failure.refusal || !stillShown()) return;
            QCoro::Task<TwoFactorPromptResult> prove;
            if (failure.refusal->isCurrentEmailCodeRequired()) {
                const TwoFactorCodeSheet::Submit verify = [state, change](QString code) {
                    change->currentCode = code;
                    return sendChange(state, change);
                };
                const TwoFactorCodeSheet::Resend resend = [state, change] { return resendCurrentCode(state, change); };
                prove = showTwoFactorCodeSheet(
                    this, QStringLiteral("We sent a 6-digit code to %1, the address you're changing from.").arg(currentEmail),
                    QStringLiteral("Confirm your current email"), verify, resend);
            } else if (failure.refusal->isTwofactorRequired()) {
                const TwoFactorCodeSheet::Submit verify = [state, change](QString code) {
                    change->code = code;
                    return sendChange(state, change);
                };
                prove = showTwoFactorCodeSheet(this, QStringLiteral("The 6-digit code from your authenticator app."),
                                               QStringLiteral("Enter your code"), verify);
            } else {
                Toast::show(this, requestRefusal(*failure.refusal), ToastOptions::warning());
                return;
            }
            life_.start(std::move(prove), emailArea, [this, change, send](TwoFactorPromptResult result) {
                if (stillShown() && result == TwoFactorPromptResult::verified) codePrompt(change->email, send);
            });
        });
    });
}

void ProfileScreen::codePrompt(QString newEmail, Resend resend) {
    const QPointer<AppState> state(&AppScope::read(this));
    detach(PendingPromptStore::instance().write(
               PendingPrompt{.kind = QStringLiteral("email_change"), .issuedAt = Clock::current().now(), .email = newEmail}),
           emailArea);
    const TwoFactorCodeSheet::Submit verify = [state](QString code) { return confirmChange(state, std::move(code)); };
    life_.start(newAddressCode(this, newEmail, verify, resend), emailArea, [this, newEmail](TwoFactorPromptResult result) {
        if (!stillShown()) return;
        if (result == TwoFactorPromptResult::challengeExpired) {
            Toast::show(this, QStringLiteral("Start the email change again."), ToastOptions::warning());
        } else if (result == TwoFactorPromptResult::verified) {
            Toast::show(this, QStringLiteral("Your email is now ") + newEmail);
        }
    });
}
