#pragma once

#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

class AppTextField;
class PrimaryButton;

// "Reset your password": the e-mail field and "Send link", which asks the service for a link.
class PasswordResetSheet : public QWidget {
    Q_OBJECT
public:
    explicit PasswordResetSheet(const QString& email, QWidget* parent = nullptr);

    AppTextField* emailField() const { return email_; }
    PrimaryButton* sendButton() const { return send_; }

private:
    QCoro::Task<> sendLink();

    AppTextField* email_;
    PrimaryButton* send_;
    bool busy_ = false;
};

// Opens the sheet over the window of `context` with `email` filled in; completes when it closes.
QCoro::Task<> showPasswordResetSheet(QWidget* context, QString email);
