/*
 * Builds the sheets that ask for a password or a one-time code before a sensitive change: changing
 * the password, adding a passkey and deleting the account. Each show function reads what it needs
 * from the state, opens its sheet and waits; the sheet closes itself with a QVariant, and an
 * invalid one means nothing was done. The last two share a base that checks the input and runs the
 * request, while the subclass supplies send() and decides in refused() which field shows an error.
 * Sheets hold the state through a QPointer, so it may vanish while they are open.
 */
#include "account/security_sheets.h"

#include "account/account_sheet.h"
#include "api/api_exception.h"
#include "state/accounts_area.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "theme/app_text.h"
#include "widgets/app_sheet_route.h"
#include "widgets/app_text_field.h"
#include "widgets/destructive_button.h"
#include "widgets/primary_button.h"
#include "widgets/styled_text.h"

#include <QVBoxLayout>

namespace {

const QString idSheetSheetArea = QStringLiteral("security[sheet]");

}  // namespace

// ---- Changing the password

ChangePasswordSheet::ChangePasswordSheet(QPointer<AppState> state, QWidget* parent)
    : QWidget(parent), state_(std::move(state)), action_(idSheetSheetArea) {
    auto* column = new QWidget;
    QVBoxLayout* layout = AccountSheet::column(column, QStringLiteral("Change password"));
    layout->addSpacing(AccountSheet::textGap);
    layout->addWidget(new StyledText(QStringLiteral("At least 8 characters. Every other device is signed out once it changes."),
                                     [] { return AppText::bodyXs(); }, true));
    layout->addSpacing(AccountSheet::fieldGap);
    // Captures by reference, which holds because it is used within this constructor alone. The
    // onSubmitted callback it takes is stored in the field and outlives it.
    const auto field = [&](const QString& hint, bool autofocus, std::function<void(const QString&)> onSubmitted) {
        AppTextField::Options options;
        options.hint = hint;
        options.obscure = true;
        options.autofocus = autofocus;
        options.onSubmitted = std::move(onSubmitted);
        return new AppTextField(options);
    };
    current_ = field(QStringLiteral("Current password"), true, {});
    new_ = field(QStringLiteral("New password"), false, {});
    // Enter sends from the last field only; the first two get an empty callback. Enter therefore
    // reaches submit() without going through the button.
    again_ = field(QStringLiteral("New password again"), false, [this](const QString&) { submit(); });
    layout->addWidget(current_);
    layout->addSpacing(AccountSheet::fieldSpacing);
    layout->addWidget(new_);
    layout->addSpacing(AccountSheet::fieldSpacing);
    layout->addWidget(again_);
    layout->addSpacing(AccountSheet::buttonGap);
    save_ = new PrimaryButton(QStringLiteral("Change password"), [this] { submit(); });
    layout->addWidget(save_);
    AccountSheet::wrap(this, column);
    AccountSheet::focusWhenShown(current_);
}

std::optional<ChangePasswordSheet::Refusal> ChangePasswordSheet::refusal(const QString& current, const QString& next,
                                                                           const QString& again) {
    // The checks run in order and the first failure wins. With a current password typed, "short"
    // as the new one and "other" as its repeat, the answer is the length message, not the
    // mismatch. The flag in Refusal chooses the field: true puts the text under the current
    // password, false under the repeated one.
    if (current.isEmpty()) return Refusal{true, QStringLiteral("Enter your current password")};
    // Both limits are inclusive. QString::size() counts UTF-16 units, so a character outside the
    // basic plane, such as most emoji, counts as two.
    if (next.size() < minimumLength) return Refusal{false, QStringLiteral("At least 8 characters")};
    if (next.size() > maximumLength) return Refusal{false, QStringLiteral("200 characters or fewer")};
    // Compares with the current password as typed just now; whether that one is right is found out
    // by the request.
    if (next == current) return Refusal{false, QStringLiteral("Choose a password you haven't used here")};
    if (again != next) return Refusal{false, QStringLiteral("The two new passwords don't match")};
    return std::nullopt;
}

void ChangePasswordSheet::setSaving(bool saving) {
    // The flag is needed besides the disabled button, because Enter in the last field calls
    // submit() directly.
    saving_ = saving;
    save_->setLabel(saving ? QStringLiteral("Saving…") : QStringLiteral("Change password"));
    save_->setEnabled(!saving);
}

void ChangePasswordSheet::submit() {
    if (saving_) return;
    const QString current = current_->text();
    const QString next = new_->text();
    // Messages of the previous attempt are removed first, so an old one cannot stand beside a new
    // one. The new-password field has none to clear: what is wrong with it is shown under the
    // repeated field.
    current_->setError(std::nullopt);
    again_->setError(std::nullopt);
    if (const std::optional<Refusal> refused = refusal(current, next, again_->text())) {
        (refused->underCurrent ? current_ : again_)->setError(refused->text);
        return;
    }
    const QPointer<AppState> state = state_;
    // Checked before setSaving(true); returning after it would leave the sheet stuck on its saving
    // label.
    if (!state) return;
    setSaving(true);
    // The request works on copies of the texts, so later typing does not alter what is sent.
    // Passwords go out exactly as typed, without trimming.
    action_.start([state, current, next] { return state->accounts().changePassword(current, next); },
                  [this] {
                      // The true given here is what showChangePasswordSheet returns. Saving is not
                      // reset, since the sheet is closing. If it was already closed during the
                      // request, there is nothing left to do.
                      if (AccountSheet::open(this)) AccountSheet::close(this, true);
                  },
                  [this](const ActionFailure& failure) {
                      if (!AccountSheet::open(this)) return;
                      setSaving(false);
                      // failure.refusal is set when the service itself refused, so it is tested
                      // before it is used. A wrong current password goes under its own field;
                      // everything else, a lost connection included, goes under the last one.
                      if (failure.refusal && failure.refusal->isInvalidCredentials())
                          current_->setError(QStringLiteral("That isn't your current password"));
                      else again_->setError(failure.message);
                  });
}

QCoro::Task<bool> showChangePasswordSheet(QWidget* context) {
    const QPointer<AppState> state(&AppScope::read(context));
    const AppSheetRoute::Builder build = [state](QWidget* scope) { return new ChangePasswordSheet(state, scope); };
    const QVariant result = co_await showAppSheet(context, build);
    // A sheet closed without a value gives an invalid QVariant, which counts as "not changed".
    co_return result.isValid() && result.toBool();
}

// ---- Proving who it is

QString IdentityCheckSheet::codeFormat(const QString&, const QString& after) {
    // Rebuilds the text from its ASCII digits and stops at codeLength, so a pasted "12 34-567"
    // becomes "123456". The earlier text is ignored. Digits of other scripts are dropped, which
    // QChar::isDigit() would let through.
    QString digits;
    for (const QChar c : after)
        if (c >= u'0' && c <= u'9' && digits.size() < codeLength) digits += c;
    return digits;
}

IdentityCheckSheet::IdentityCheckSheet(QPointer<AppState> state, const Texts& texts, bool askPassword, bool askCode,
                                       QWidget* parent)
    : QWidget(parent), state_(std::move(state)), texts_(texts), wantsCode_(askCode), action_(idSheetSheetArea) {
    auto* column = new QWidget;
    QVBoxLayout* layout = AccountSheet::column(column, QStringLiteral("Confirm it's you"));
    layout->addSpacing(AccountSheet::textGap);
    layout->addWidget(new StyledText(texts.text, [] { return AppText::bodyXs(); }, true));
    layout->addSpacing(AccountSheet::fieldGap);
    // Without a password to ask for, password_ stays null; submit() and passwordError() rely on
    // that to tell the two layouts apart.
    if (askPassword) {
        AppTextField::Options password;
        password.hint = QStringLiteral("Password");
        password.obscure = true;
        password.autofocus = true;
        // With a code to type below, Enter here would send before it is there.
        password.onSubmitted = [this](const QString&) {
            // wantsCode_ is read when Enter is pressed, not when the field is made, so Enter stops
            // sending as soon as wantCode() has revealed the code field.
            if (!wantsCode_) submit();
        };
        password_ = new AppTextField(password);
        layout->addWidget(password_);
    }
    // The code field is made even when no code is asked for yet, so that wantCode() can reveal it
    // later without rebuilding the sheet.
    AppTextField::Options code;
    code.hint = QStringLiteral("6-digit code");
    code.autofocus = !askPassword && askCode;
    code.inputFormatters = {&IdentityCheckSheet::codeFormat};
    code.onSubmitted = [this](const QString&) { submit(); };
    code_ = new AppTextField(code);
    // This is a hint for on-screen keyboards and filters nothing; codeFormat is what keeps other
    // characters out.
    code_->editor()->setInputMethodHints(Qt::ImhDigitsOnly);
    // Hidden until asked for; never shown before it has a parent, which would make it a window.
    if (!askCode) code_->hide();
    if (askPassword) layout->addSpacing(AccountSheet::fieldSpacing);
    layout->addWidget(code_);
    layout->addSpacing(AccountSheet::buttonGap);
    const PressScale::Action tap = [this] { submit(); };
    // The two button classes are told apart again in setBusy(), so a third kind would need its own
    // branch there.
    if (texts.destructive) {
        button_ = new DestructiveButton(texts.button, tap, true);
    } else {
        button_ = new PrimaryButton(texts.button, tap);
    }
    layout->addWidget(button_);
    AccountSheet::wrap(this, column);
    AccountSheet::focusWhenShown(password_ ? password_ : code_);
}

void IdentityCheckSheet::wantCode(const QString& error) {
    // Showing the field and moving the focus happen on the first call only. A later call changes
    // just the message and leaves the cursor where the user put it.
    if (!wantsCode_) {
        wantsCode_ = true;
        code_->show();
        code_->editor()->setFocus(Qt::OtherFocusReason);
    }
    code_->setError(error);
}

// Falls back to the code field when the sheet has no password field, so callers need not check.
void IdentityCheckSheet::passwordError(const QString& text) { (password_ ? password_ : code_)->setError(text); }

void IdentityCheckSheet::codeError(const QString& text) { code_->setError(text); }

void IdentityCheckSheet::setBusy(bool busy) {
    busy_ = busy;
    const QString label = busy ? texts_.busyButton : texts_.button;
    // qobject_cast gives null for the class that does not match, so one of the two lines sets the
    // label. The button is not disabled here; repeated taps are stopped by busy_ in submit().
    if (auto* primary = qobject_cast<PrimaryButton*>(button_)) primary->setLabel(label);
    if (auto* destructive = qobject_cast<DestructiveButton*>(button_)) destructive->setLabel(label);
}

void IdentityCheckSheet::submit() {
    if (busy_) return;
    // nullopt means that no password is asked for, while an empty string means that the field was
    // left empty. Only the second is an error below.
    const std::optional<QString> password = password_ ? std::optional(password_->text()) : std::nullopt;
    const QString code = code_->text().trimmed();
    if (password_) password_->setError(std::nullopt);
    code_->setError(std::nullopt);
    if (password && password->isEmpty()) {
        password_->setError(QStringLiteral("Enter your password"));
        return;
    }
    // Checked only while a code is wanted. The formatter already limits the length, so what this
    // catches is a code that is too short, such as five digits.
    if (wantsCode_ && code.size() != codeLength) {
        code_->setError(QStringLiteral("Enter the 6-digit code"));
        return;
    }
    setBusy(true);
    // A code is sent only if one was asked for: a sheet with just a password passes nullopt, and
    // after wantCode() the next attempt carries both. send() is the subclass's, so the same flow
    // serves both sheets.
    action_.start([this, password, sent = wantsCode_ ? std::optional(code) : std::nullopt] { return send(password, sent); },
                  [this](QVariant result) {
                      if (AccountSheet::open(this)) AccountSheet::close(this, result);
                  },
                  [this](const ActionFailure& failure) {
                      if (!AccountSheet::open(this)) return;
                      // Must come before the next attempt can start, since submit() returns at
                      // once while busy_ is set. The typed texts are left in place for that retry.
                      setBusy(false);
                      // A refusal by the service is sorted by the subclass; other failures have no
                      // code to sort by, so their message goes under the first field.
                      if (failure.refusal) refused(*failure.refusal);
                      else passwordError(failure.message);
                  });
}

// ---- Before a passkey is added

ReauthSheet::ReauthSheet(QPointer<AppState> state, bool askPassword, bool askCode, QWidget* parent)
    : IdentityCheckSheet(std::move(state),
                         {.text = QStringLiteral("A passkey is a new way into your account, so it is only added after you show "
                                                 "your %1 again.")
                                      .arg(askPassword ? QStringLiteral("password") : QStringLiteral("code")),
                          .button = QStringLiteral("Continue"),
                          .busyButton = QStringLiteral("Checking…"),
                          .destructive = false},
                         askPassword, askCode, parent) {}

QCoro::Task<QVariant> ReauthSheet::send(std::optional<QString> password, std::optional<QString> code) {
    // Copied into the coroutine's frame, because the sheet may be destroyed during the wait;
    // nothing after the co_await touches a member.
    const QPointer<AppState> state = state_;
    if (!state) throw StateDisposed();
    const QJsonObject challenge = co_await state->accounts().passkeyChallenge(std::move(password), std::move(code));
    // The sheet route carries a QVariant, so the challenge is wrapped here and unwrapped with
    // value<QJsonObject>() in showReauthSheet.
    co_return QVariant::fromValue(challenge);
}

void ReauthSheet::refused(const ApiException& error) {
    if (error.isInvalidCredentials()) {
        passwordError(QStringLiteral("That isn't your password"));
    } else if (error.isInvalidCode() || error.isCodeExpired()) {
        codeError(QStringLiteral("That code didn't work"));
    } else if (error.isAccountLocked()) {
        passwordError(QStringLiteral("Too many attempts. Try again in a few minutes"));
    } else if (passwordField() || !asksCode()) {
        // Other refusals go under the field the user actually filled in. An account with a
        // password gets them there; one with two-factor but no password has just the code field
        // and takes the branch below.
        passwordError(error.message());
    } else {
        codeError(error.message());
    }
}

QCoro::Task<std::optional<QJsonObject>> showReauthSheet(QWidget* context) {
    const QPointer<AppState> state(&AppScope::read(context));
    // Both flags are read once, before the sheet opens, and decide its fields and its text; a
    // later change of the state does not rearrange an open sheet.
    const bool askPassword = state->accounts().hasPassword();
    const bool askCode = state->accounts().twoFactorEnabled();
    const AppSheetRoute::Builder build = [state, askPassword, askCode](QWidget* scope) {
        return new ReauthSheet(state, askPassword, askCode, scope);
    };
    const QVariant result = co_await showAppSheet(context, build);
    if (!result.isValid()) co_return std::nullopt;
    co_return result.value<QJsonObject>();
}

// ---- Before the account is deleted

ConfirmIdentitySheet::ConfirmIdentitySheet(QPointer<AppState> state, bool askPassword, bool askCode, QWidget* parent)
    : IdentityCheckSheet(std::move(state),
                         {.text = QStringLiteral("The account is deleted as soon as this is accepted."),
                          .button = QStringLiteral("Delete my account"),
                          .busyButton = QStringLiteral("Deleting…"),
                          .destructive = true},
                         askPassword, askCode, parent) {}

QCoro::Task<QVariant> ConfirmIdentitySheet::send(std::optional<QString> password, std::optional<QString> code) {
    const QPointer<AppState> state = state_;
    if (!state) throw StateDisposed();
    // deleteAccount takes the code first and the password second, the reverse of send()'s own
    // parameters and of passkeyChallenge.
    const ApiAccountDeletion deletion = co_await state->accounts().deleteAccount(std::move(code), std::move(password));
    // The record travels as its JSON, and showConfirmIdentitySheet builds it again from the same
    // object.
    co_return QVariant::fromValue(deletion.json());
}

void ConfirmIdentitySheet::refused(const ApiException& error) {
    // The order decides the outcome. When only the password was asked for and the service wants a
    // code too, the second case reveals the field, and the next submit sends both. Were the
    // asksCode() case tested before that one, a repeated demand for a code would show the
    // service's text instead.
    if (error.isInvalidCredentials()) {
        passwordError(QStringLiteral("That isn't your password"));
    } else if (error.isTwofactorRequired()) {
        // The password stays as typed: only the code is still missing.
        wantCode(QStringLiteral("Enter the code from your authenticator app"));
    } else if (error.isInvalidCode() || error.isCodeExpired() || asksCode()) {
        // Once a code is asked for, refusals not matched above also land here, next to the field
        // filled in last.
        codeError(error.message());
    } else {
        passwordError(error.message());
    }
}

QCoro::Task<std::optional<ApiAccountDeletion>> showConfirmIdentitySheet(QWidget* context, bool forceCode) {
    const QPointer<AppState> state(&AppScope::read(context));
    const bool askPassword = state->accounts().hasPassword();
    // forceCode asks for the code from the start even when the state's flag says two-factor is
    // off, so the first attempt already carries it.
    const bool askCode = forceCode || state->accounts().twoFactorEnabled();
    const AppSheetRoute::Builder build = [state, askPassword, askCode](QWidget* scope) {
        return new ConfirmIdentitySheet(state, askPassword, askCode, scope);
    };
    const QVariant result = co_await showAppSheet(context, build);
    // Nothing was deleted through this sheet if it closed without a value, so the caller gets
    // nullopt rather than an empty deletion record.
    if (!result.isValid()) co_return std::nullopt;
    co_return ApiAccountDeletion(result.value<QJsonObject>());
}
