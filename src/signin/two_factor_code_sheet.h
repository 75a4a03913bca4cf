#pragma once

#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>

class AppTextButton;
class AppTextField;
class FieldError;
class PrimaryButton;

enum class TwoFactorPromptResult { verified, challengeExpired, cancelled };

// The six-digit code sheet of a second factor: the title, the message, the code field, "Verify"
// and, when a resend is given, "Send a new code".
class TwoFactorCodeSheet : public QWidget {
    Q_OBJECT
public:
    using Submit = std::function<QCoro::Task<>(QString code)>;
    using Resend = std::function<QCoro::Task<>()>;

    TwoFactorCodeSheet(const QString& message, const QString& title, Submit submit, Resend onResend,
                       QWidget* parent = nullptr);

    AppTextField* codeField() const { return code_; }
    PrimaryButton* verifyButton() const { return verify_; }
    AppTextButton* resendLink() const { return resend_; }

private:
    QCoro::Task<> verify();
    QCoro::Task<> sendAgain();
    void setBusy(bool busy);

    Submit submit_;
    Resend onResend_;
    AppTextField* code_;
    PrimaryButton* verify_;
    AppTextButton* resend_ = nullptr;
    bool busy_ = false;
};

// Asks for the code over the window of `context`; `submit` checks it with the service (an
// ApiException keeps the sheet open with its wording, except "invalid_challenge", which closes
// it as challengeExpired). Closing it otherwise is cancelled.
QCoro::Task<TwoFactorPromptResult> showTwoFactorCodeSheet(QWidget* context, QString message, QString title,
                                                          TwoFactorCodeSheet::Submit submit,
                                                          TwoFactorCodeSheet::Resend onResend = {});
