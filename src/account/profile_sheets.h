#pragma once

#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class AppTextField;
class PrimaryButton;

// What the profile picture sheet was closed with.
enum class AvatarAction { pick = 1, remove = 2 };

// "Profile picture": choose a photo, and remove the one there is.
class ProfilePictureSheet : public QWidget {
    Q_OBJECT
public:
    ProfilePictureSheet(bool hasPhoto, QWidget* parent = nullptr);
};

// The choice of the picture sheet over the window of `context`; none when dismissed.
QCoro::Task<std::optional<AvatarAction>> showProfilePictureSheet(QWidget* context, bool hasPhoto);

// The new address an e-mail change goes to, and the password when it was asked for.
struct NewEmail {
    QString email;
    std::optional<QString> password;
};

// "Change email": the new address and, for an account with a password, the current password,
// checked here before anything is sent.
class NewEmailSheet : public QWidget {
    Q_OBJECT
public:
    NewEmailSheet(const QString& currentEmail, bool askPassword, QWidget* parent = nullptr);

    AppTextField* emailField() const { return email_; }
    AppTextField* passwordField() const { return password_; }
    PrimaryButton* sendButton() const { return send_; }
    // Checks the fields and closes with them when they pass.
    void submit();

    // The local refusal of `email` (trimmed) against the current address, none when it passes.
    static std::optional<QString> refusal(const QString& email, const QString& currentEmail, bool askPassword,
                                          const QString& password);

private:
    void setError(std::optional<QString> error);

    QString currentEmail_;
    AppTextField* email_;
    AppTextField* password_ = nullptr;
    PrimaryButton* send_;
};

// The sheet over the window of `context`; none when dismissed.
QCoro::Task<std::optional<NewEmail>> showNewEmailSheet(QWidget* context, QString currentEmail, bool askPassword);
