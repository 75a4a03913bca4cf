#pragma once

#include "state/screen_action.h"

#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppTextButton;
class AppTextField;
class FieldError;
class PrimaryButton;
class ResendCooldown;
class StyledText;

// The forgotten-password sheet: confirm the address, the service mails a link, then "Check
// your email" with "Send again" after a 60 s cooldown or "Use a different email".
class PasswordResetSheet : public QWidget {
    Q_OBJECT
public:
    using Request = std::function<QCoro::Task<>(QString email)>;

    PasswordResetSheet(const QString& email, Request request, QWidget* parent = nullptr);

    AppTextField* emailField() const { return email_; }
    PrimaryButton* sendButton() const { return send_; }
    // Under the field in the form state (a failed send), above "Done" in the sent state.
    FieldError* formLine() const { return formLine_; }
    FieldError* sentLine() const { return sentLine_; }
    PrimaryButton* doneButton() const { return done_; }
    AppTextButton* sendAgainButton() const { return again_; }
    AppTextButton* differentEmailButton() const { return different_; }
    // The address the link last went to: none in the form state.
    const std::optional<QString>& sentTo() const { return sentTo_; }

private:
    void send();
    void differentEmail();
    void refresh();
    void refreshAgain();   // the "Send again" button

    Request request_;
    StyledText* title_;
    StyledText* message_;
    QWidget* form_;
    AppTextField* email_;
    FieldError* formLine_;
    PrimaryButton* send_;
    QWidget* sent_;
    FieldError* sentLine_;
    PrimaryButton* done_;
    AppTextButton* again_;
    AppTextButton* different_;
    ResendCooldown* cooldown_;

    std::optional<QString> error_;
    bool networkError_ = false;
    std::optional<QString> sentTo_;
    ScreenAction action_;   // last: its steps touch all of the above
};

// Opens the sheet over the window of `context` with `email` filled in; completes when it has
// closed. The link is asked for through the state's sign-in area, signed in or not.
QCoro::Task<> showPasswordResetSheet(QWidget* context, QString email);
