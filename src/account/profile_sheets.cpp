/*
 * Builds the two sheets of the personal-details page and turns what they were closed with into
 * typed results. A sheet ends by passing a value to AccountSheet::close; the matching show
 * function awaits the sheet, receives that value as a QVariant and decodes it, with an invalid
 * variant meaning that nothing was chosen. The encoding is therefore a contract between each sheet
 * and its show function: an AvatarAction as an int, or a map with the keys "email" and "password".
 * Nothing is sent from here; acting on the result is left to the caller.
 */
#include "account/profile_sheets.h"

#include "account/account_sheet.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "widgets/app_sheet_route.h"
#include "widgets/app_text_field.h"
#include "widgets/primary_button.h"
#include "widgets/settings_group.h"
#include "widgets/settings_row.h"
#include "widgets/styled_text.h"

#include <QRegularExpression>
#include <QVBoxLayout>

// ---- The picture sheet

ProfilePictureSheet::ProfilePictureSheet(bool hasPhoto, QWidget* parent) : QWidget(parent) {
    auto* column = new QWidget;
    QVBoxLayout* layout = AccountSheet::column(column, QStringLiteral("Profile picture"));
    layout->addSpacing(AccountSheet::titleGap);
    QList<QWidget*> rows;
    SettingsRow::Options pick;
    pick.label = QStringLiteral("Choose a photo");
    pick.status = QStringLiteral("PNG or JPEG, cropped square for you");
    pick.icon = &AppIcons::image;
    pick.chevron = true;
    pick.onTap = [this] { AccountSheet::close(this, int(AvatarAction::pick)); };
    rows << new SettingsRow(pick);
    // Removal is offered only when there is a photo, so without one the group holds a single row.
    if (hasPhoto) {
        SettingsRow::Options remove;
        remove.label = QStringLiteral("Remove photo");
        remove.icon = &AppIcons::trash;
        remove.labelColor = ColorRef(&AppColors::error);
        remove.chevron = true;
        remove.onTap = [this] { AccountSheet::close(this, int(AvatarAction::remove)); };
        rows << new SettingsRow(remove);
    }
    layout->addWidget(new SettingsGroup(rows));
    AccountSheet::wrap(this, column);
}

QCoro::Task<std::optional<AvatarAction>> showProfilePictureSheet(QWidget* context, bool hasPhoto) {
    // The flag is captured by value, so the builder does not depend on this function's variables
    // whenever the route calls it.
    const AppSheetRoute::Builder build = [hasPhoto](QWidget* scope) { return new ProfilePictureSheet(hasPhoto, scope); };
    const QVariant chosen = co_await showAppSheet(context, build);
    if (!chosen.isValid()) co_return std::nullopt;
    const int value = chosen.toInt();
    if (value == int(AvatarAction::pick)) co_return AvatarAction::pick;
    if (value == int(AvatarAction::remove)) co_return AvatarAction::remove;
    // A number that matches neither action counts as a dismissal. toInt() gives 0 for a value it
    // cannot convert, and the actions start at 1, so such a value ends up here too.
    co_return std::nullopt;
}

// ---- The new-address sheet

NewEmailSheet::NewEmailSheet(const QString& currentEmail, bool askPassword, QWidget* parent)
    : QWidget(parent), currentEmail_(currentEmail) {
    auto* column = new QWidget;
    QVBoxLayout* layout = AccountSheet::column(column, QStringLiteral("Change email"));
    layout->addSpacing(AccountSheet::textGap);
    layout->addWidget(new StyledText(QStringLiteral("We'll send a code to the new address to make sure it's yours."),
                                     [] { return AppText::bodyXs(); }, true));
    layout->addSpacing(AccountSheet::fieldGap);
    AppTextField::Options email;
    email.hint = QStringLiteral("New email address");
    email.autofocus = true;
    // An error describes the fields as they were at the last submit, so typing in either field
    // removes it.
    email.onChanged = [this](const QString&) { setError(std::nullopt); };
    // With a password below, Enter here would send before it is typed.
    if (!askPassword) email.onSubmitted = [this](const QString&) { submit(); };
    email_ = new AppTextField(email);
    layout->addWidget(email_);
    // Without this branch password_ stays null, and the rest of the class reads that as "no
    // password asked": it decides where errors appear, what is checked and what the result holds.
    if (askPassword) {
        layout->addSpacing(AccountSheet::fieldSpacing);
        AppTextField::Options password;
        password.hint = QStringLiteral("Current password");
        password.obscure = true;
        password.onChanged = [this](const QString&) { setError(std::nullopt); };
        password.onSubmitted = [this](const QString&) { submit(); };
        password_ = new AppTextField(password);
        layout->addWidget(password_);
    }
    layout->addSpacing(AccountSheet::buttonGap);
    send_ = new PrimaryButton(QStringLiteral("Send code"), [this] { submit(); });
    layout->addWidget(send_);
    AccountSheet::wrap(this, column);
}

// The checks run from the address down to the password and stop at the first failure, so one
// message is shown at a time. Being static, it depends on its arguments alone and needs no sheet.
std::optional<QString> NewEmailSheet::refusal(const QString& email, const QString& currentEmail, bool askPassword,
                                              const QString& password) {
    static const QRegularExpression address(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    const QString trimmed = email.trimmed();
    if (!address.match(trimmed).hasMatch()) return QStringLiteral("Enter an email address.");
    if (trimmed.compare(currentEmail, Qt::CaseInsensitive) == 0) return QStringLiteral("That's already your address.");
    if (askPassword && password.isEmpty()) return QStringLiteral("Enter your password.");
    return std::nullopt;
}

void NewEmailSheet::setError(std::optional<QString> error) {
    // One error line: under the password when there is one, else under the address.
    if (password_) password_->setError(std::move(error));
    else email_->setError(std::move(error));
}

void NewEmailSheet::submit() {
    const QString email = email_->text().trimmed();
    // The password is taken exactly as typed, since spaces at its ends may belong to it; the
    // address is trimmed.
    const QString password = password_ ? password_->text() : QString();
    if (const std::optional<QString> refused = refusal(email, currentEmail_, password_ != nullptr, password)) {
        setError(refused);
        return;
    }
    QVariantMap value{{QStringLiteral("email"), email}};
    // The key is present only when a password was asked for, which lets showNewEmailSheet() leave
    // the result's password unset instead of empty.
    if (password_) value.insert(QStringLiteral("password"), password);
    AccountSheet::close(this, value);
}

QCoro::Task<std::optional<NewEmail>> showNewEmailSheet(QWidget* context, QString currentEmail, bool askPassword) {
    // Both values are copied into the builder, and currentEmail is itself a by-value parameter,
    // because the coroutine is suspended while the sheet is open and the caller's string may be
    // gone by then.
    const AppSheetRoute::Builder build = [currentEmail, askPassword](QWidget* scope) {
        return new NewEmailSheet(currentEmail, askPassword, scope);
    };
    const QVariant chosen = co_await showAppSheet(context, build);
    if (!chosen.isValid()) co_return std::nullopt;
    const QVariantMap value = chosen.toMap();
    NewEmail result{value.value(QStringLiteral("email")).toString(), std::nullopt};
    if (value.contains(QStringLiteral("password"))) result.password = value.value(QStringLiteral("password")).toString();
    co_return result;
}
