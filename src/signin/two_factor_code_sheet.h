#pragma once

#include "state/screen_action.h"

#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppTextButton;
class CodeEntry;
class CodeError;
class CodeInput;
class PrimaryButton;
class ResendCooldown;

enum class TwoFactorPromptResult { verified, challengeExpired, cancelled };

// The one prompt for every six-digit code: the title, the message, the six boxes, "Verify"
// and, when a resend is given, the line that sends a new code with its 60 s cooldown.
class TwoFactorCodeSheet : public QWidget {
    Q_OBJECT
public:
    using Submit = std::function<QCoro::Task<>(QString code)>;
    using Resend = std::function<QCoro::Task<>()>;

    TwoFactorCodeSheet(const QString& message, const QString& title, Submit submit, Resend onResend,
                       QWidget* parent = nullptr);

    CodeInput* codeInput() const;
    CodeError* errorLine() const;
    PrimaryButton* verifyButton() const;
    AppTextButton* resendLink() const { return resend_; }   // null without a resend
    bool busy() const;

private:
    void sendAgain();
    void refreshResend();
    // Closes the sheet with `result` once the focus is let go.
    void finish(TwoFactorPromptResult result);

    Submit submit_;
    Resend onResend_;
    CodeEntry* entry_;
    AppTextButton* resend_ = nullptr;
    ResendCooldown* cooldown_;
    ScreenAction resendAction_;   // last: its steps touch all of the above
};

// Asks for a code over the window of `context`. `submit` checks it with the service: a refusal
// keeps the sheet open with its wording, except "invalid_challenge", which closes it as
// challengeExpired. Closing it any other way is cancelled.
QCoro::Task<TwoFactorPromptResult> showTwoFactorCodeSheet(QWidget* context, QString message, QString title,
                                                          TwoFactorCodeSheet::Submit submit,
                                                          TwoFactorCodeSheet::Resend onResend = {});
