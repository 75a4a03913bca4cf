#pragma once

#include "auth/pending_prompt.h"
#include "state/screen_action.h"

#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AccountAvatar;
class AccountNumberGroup;
class AppTextButton;
class AppTextField;
class PressScale;
class PrimaryButton;
class SettingsRow;
class Spinner;
class StyledText;
class AppIcon;

// "Personal details": the account's picture, display name and e-mail address, and its wallet
// number. Every change goes through the application state; the page follows it, except the
// name field, which keeps what the user types. Made with an "email_change" prompt, it asks for
// that change's code again once its first frame is up.
class ProfileScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int avatarSize = 88;
    static constexpr int badgeSize = 30;
    static constexpr int nameLimit = 60;   // code points

    explicit ProfileScreen(std::optional<PendingPrompt> resume = std::nullopt, QWidget* parent = nullptr);
    ~ProfileScreen() override;

    const std::optional<PendingPrompt>& prompt() const { return resume_; }

    AccountAvatar* avatar() const { return avatar_; }
    PressScale* picture() const { return picture_; }
    AppTextButton* photoButton() const { return photoButton_; }
    AppTextField* nameField() const { return nameField_; }
    PrimaryButton* saveButton() const { return saveButton_; }
    AccountNumberGroup* accountNumber() const { return number_; }
    bool pictureBusy() const { return pictureBusy_; }
    bool saving() const { return saving_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    using Resend = std::function<QCoro::Task<>()>;

    QWidget* buildPicture();
    void refresh();
    void refreshEmail();
    void refreshSave();
    void setPictureBusy(bool busy);
    void nameEdited(const QString& text);
    // Whether the page is still where the user left it: nothing after a wait runs otherwise.
    bool stillShown() const;

    void saveName();
    void changeAvatar();
    void changeEmail();
    void codePrompt(QString newEmail, Resend resend);

    std::optional<PendingPrompt> resume_;
    bool saving_ = false;
    bool nameChanged_ = false;
    bool pictureBusy_ = false;

    AccountAvatar* avatar_ = nullptr;
    PressScale* picture_ = nullptr;
    AppIcon* badgeIcon_ = nullptr;
    Spinner* badgeSpinner_ = nullptr;
    AppTextButton* photoButton_ = nullptr;
    AppTextField* nameField_ = nullptr;
    PrimaryButton* saveButton_ = nullptr;
    SettingsRow* emailRow_ = nullptr;
    StyledText* emailNote_ = nullptr;
    AccountNumberGroup* number_ = nullptr;
    ScreenAction nameAction_;
    ScreenAction emailAction_;
    Lifetime life_;   // last: it ends before what its callbacks touch
};
