#pragma once

#include "records/api_account_deletion.h"
#include "state/screen_action.h"

#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class ApiException;
class AppState;
class AppTextField;
class PressScale;
class PrimaryButton;
class QVBoxLayout;

// "Change password": the current password and the new one twice, checked here before the
// service is asked. Closes with true once the service took the new password.
class ChangePasswordSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int minimumLength = 8;     // UTF-16 code units, as the service counts
    static constexpr int maximumLength = 200;

    ChangePasswordSheet(QPointer<AppState> state, QWidget* parent = nullptr);

    AppTextField* currentField() const { return current_; }
    AppTextField* newField() const { return new_; }
    AppTextField* againField() const { return again_; }
    PrimaryButton* saveButton() const { return save_; }
    bool saving() const { return saving_; }

    // What the form refuses before anything is sent, and under which field; none when it passes.
    struct Refusal {
        bool underCurrent = false;   // else under the "again" field
        QString text;
    };
    static std::optional<Refusal> refusal(const QString& current, const QString& next, const QString& again);

private:
    void submit();
    void setSaving(bool saving);

    QPointer<AppState> state_;
    AppTextField* current_;
    AppTextField* new_;
    AppTextField* again_;
    PrimaryButton* save_;
    bool saving_ = false;
    ScreenAction action_;   // last: its steps touch all of the above
};

// A sheet that asks for the password and/or the six-digit code and sends them: the
// re-authentication before a passkey is added and the identity check before deleting.
class IdentityCheckSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int codeLength = 6;

    AppTextField* passwordField() const { return password_; }
    AppTextField* codeField() const { return code_; }
    PressScale* submitButton() const { return button_; }
    bool asksCode() const { return wantsCode_; }
    bool busy() const { return busy_; }

    // A code field keeps digits only, at most six.
    static QString codeFormat(const QString& before, const QString& after);

protected:
    struct Texts {
        QString text;
        QString button;
        QString busyButton;
        bool destructive = false;
    };
    IdentityCheckSheet(QPointer<AppState> state, const Texts& texts, bool askPassword, bool askCode, QWidget* parent);

    // The request with what the sheet asks for; its result closes the sheet. Throws ApiException.
    virtual QCoro::Task<QVariant> send(std::optional<QString> password, std::optional<QString> code) = 0;
    // The service refused: words it under a field.
    virtual void refused(const ApiException& error) = 0;

    // Adds the code field (once) with `error` under it.
    void wantCode(const QString& error);
    void passwordError(const QString& text);
    void codeError(const QString& text);

    QPointer<AppState> state_;

private:
    void submit();
    void setBusy(bool busy);

    Texts texts_;
    bool wantsCode_;
    AppTextField* password_ = nullptr;
    AppTextField* code_ = nullptr;
    PressScale* button_ = nullptr;
    bool busy_ = false;
    ScreenAction action_;   // last: its steps touch all of the above
};

// "Confirm it's you" before a passkey is added: closes with the registration challenge that
// the password and/or the authenticator's code obtained.
class ReauthSheet final : public IdentityCheckSheet {
    Q_OBJECT
public:
    ReauthSheet(QPointer<AppState> state, bool askPassword, bool askCode, QWidget* parent = nullptr);

protected:
    QCoro::Task<QVariant> send(std::optional<QString> password, std::optional<QString> code) override;
    void refused(const ApiException& error) override;
};

// "Confirm it's you" before the account is deleted: closes with the deletion once the service
// accepted the password and, where it wants one, the code.
class ConfirmIdentitySheet final : public IdentityCheckSheet {
    Q_OBJECT
public:
    ConfirmIdentitySheet(QPointer<AppState> state, bool askPassword, bool askCode, QWidget* parent = nullptr);

protected:
    QCoro::Task<QVariant> send(std::optional<QString> password, std::optional<QString> code) override;
    void refused(const ApiException& error) override;
};

// Each over the window of `context`, none (or false) when dismissed.
QCoro::Task<bool> showChangePasswordSheet(QWidget* context);
QCoro::Task<std::optional<QJsonObject>> showReauthSheet(QWidget* context);
// `forceCode`: the service already asked for the code.
QCoro::Task<std::optional<ApiAccountDeletion>> showConfirmIdentitySheet(QWidget* context, bool forceCode);
