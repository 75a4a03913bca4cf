#include "signin/two_factor_code_sheet.h"

#include "api/api_exception.h"
#include "signin/code_error.h"
#include "signin/resend_cooldown.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "util/detach.h"
#include "widgets/app_sheet.h"
#include "widgets/app_sheet_route.h"
#include "widgets/app_text_button.h"
#include "widgets/code_input.h"
#include "widgets/modal_route.h"
#include "widgets/primary_button.h"
#include "widgets/styled_text.h"
#include "widgets/toast.h"

#include <QApplication>
#include <QLineEdit>
#include <QDebug>
#include <QPointer>
#include <QVBoxLayout>

namespace {

constexpr int codeMessageGap = 3;
constexpr int codeInputGap = 20;
constexpr int codeButtonGap = 16;
constexpr int codeResendGap = 6;

// What the route closes with; dismissing it gives no value at all.
enum class Closed { verified = 1, challengeExpired = 2 };

const QString codeArea = QStringLiteral("code prompt");

// How a refused code reads; `resendable` when the sheet can send a new one.
QString refusalText(const ApiException& error, bool resendable) {
    if (error.isInvalidCode()) return QStringLiteral("That code isn't right. Try again");
    if (error.isCodeExpired()) {
        return resendable ? QStringLiteral("That code expired. Send a new one")
                          : QStringLiteral("That code expired. Enter the newest one from your authenticator app");
    }
    if (error.isTooManyAttempts()) {
        return resendable ? QStringLiteral("Too many tries. Request a new code")
                          : QStringLiteral("Too many tries. Wait a minute, then try the newest code");
    }
    if (error.isAccountLocked()) return QStringLiteral("Too many attempts. Try again in a few minutes");
    return error.message();
}

}  // namespace

TwoFactorCodeSheet::TwoFactorCodeSheet(const QString& message, const QString& title, Submit submit, Resend onResend,
                                       QWidget* parent)
    : QWidget(parent), submit_(std::move(submit)), onResend_(std::move(onResend)), cooldown_(new ResendCooldown(this)) {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new StyledText(title, [] { return AppText::headingSm(); }, true));
    layout->addSpacing(codeMessageGap);
    layout->addWidget(new StyledText(message, [] { return AppText::bodyXs(); }, true));
    layout->addSpacing(codeInputGap);
    CodeInput::Options input;
    input.autofocus = true;
    input.onChanged = [this](const QString&) {
        if (error_->text()) setError(std::nullopt);
    };
    input.onCompleted = [this](const QString&) { detach(verify(), codeArea); };
    code_ = new CodeInput(std::move(input), column);
    layout->addWidget(code_);
    error_ = new CodeError(column);
    layout->addWidget(error_);
    layout->addSpacing(codeButtonGap);
    verify_ = new PrimaryButton(QStringLiteral("Verify"), [this] { detach(verify(), codeArea); }, column);
    layout->addWidget(verify_);
    if (onResend_) {
        layout->addSpacing(codeResendGap);
        resend_ = new AppTextButton({}, [this] { detach(sendAgain(), codeArea); }, column);
        layout->addWidget(resend_, 0, Qt::AlignHCenter);
        connect(cooldown_, &ResendCooldown::changed, this, &TwoFactorCodeSheet::refreshResend);
        refreshResend();
    }
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new AppSheet(column, AppSheet::defaultPadding(), this));
}

void TwoFactorCodeSheet::setBusy(bool busy) {
    busy_ = busy;
    verify_->setLabel(busy ? QStringLiteral("Verifying…") : QStringLiteral("Verify"));
    verify_->setEnabled(!busy);
    code_->setEnabled(!busy);
}

void TwoFactorCodeSheet::setError(std::optional<QString> text) {
    code_->setHasError(text.has_value());
    error_->setText(std::move(text));
}

void TwoFactorCodeSheet::refreshResend() {
    if (!resend_) return;
    const bool waiting = cooldown_->running() || sending_;
    if (cooldown_->running()) resend_->setLabel(QStringLiteral("Resend in %1s").arg(cooldown_->left()));
    else if (sending_) resend_->setLabel(QStringLiteral("Sending…"));
    else resend_->setLabel(QStringLiteral("Send a new code"));
    resend_->setColor(waiting ? ColorRef(&AppColors::textMuted) : ColorRef(&AppColors::accent));
}

void TwoFactorCodeSheet::finish(TwoFactorPromptResult result) {
    if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
    const Closed closed = result == TwoFactorPromptResult::verified ? Closed::verified : Closed::challengeExpired;
    if (ModalRoute* route = ModalRoute::of(this)) route->close(int(closed));
}

QCoro::Task<> TwoFactorCodeSheet::verify() {
    if (busy_) co_return;
    const QString code = code_->text().trimmed();
    if (code.size() != 6) {
        setError(QStringLiteral("Enter the 6-digit code"));
        co_return;
    }
    setBusy(true);
    setError(std::nullopt);
    QPointer guard(this);
    std::optional<QString> failure;
    try {
        co_await submit_(code);
        if (!guard) co_return;
        finish(TwoFactorPromptResult::verified);
        co_return;
    } catch (const ApiException& error) {
        if (!guard) co_return;
        if (error.isInvalidChallenge()) {
            finish(TwoFactorPromptResult::challengeExpired);
            co_return;
        }
        failure = refusalText(error, bool(onResend_));
    } catch (const std::exception& error) {
        // Not the service's refusal: the sheet must not stay busy for good.
        qWarning().noquote() << QStringLiteral("code prompt: the code check failed (%1)").arg(QString::fromUtf8(error.what()));
        if (!guard) co_return;
        failure = QStringLiteral("Something went wrong.");
    }
    setBusy(false);
    setError(failure);
    // Disabling the boxes while busy took the focus: give it back for the next try, unless
    // the sheet is on its way out meanwhile.
    const ModalRoute* route = ModalRoute::of(this);
    if (!route || !route->isClosing()) code_->editor()->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<> TwoFactorCodeSheet::sendAgain() {
    if (!onResend_ || cooldown_->running() || sending_) co_return;
    sending_ = true;
    setError(std::nullopt);
    refreshResend();
    QPointer guard(this);
    std::optional<QString> failure;
    bool sent = false;
    try {
        co_await onResend_();
        sent = true;
    } catch (const ApiException& error) {
        // The service still holds a recent code: only the wait is shown.
        if (!error.isCodeRecentlySent()) failure = error.message();
    } catch (const std::exception& error) {
        qWarning().noquote() << QStringLiteral("code prompt: sending a new code failed (%1)").arg(QString::fromUtf8(error.what()));
        failure = QStringLiteral("Something went wrong.");
    }
    if (!guard) co_return;
    sending_ = false;
    if (failure) {
        refreshResend();
        setError(failure);
        co_return;
    }
    if (sent) code_->clear();
    cooldown_->start();
    if (sent) {
        Toast::Options options;
        options.icon = &AppIcons::check;
        options.accent = ColorRef(&AppColors::accent);
        Toast::show(this, QStringLiteral("New code sent"), options);
    }
}

QCoro::Task<TwoFactorPromptResult> showTwoFactorCodeSheet(QWidget* context, QString message, QString title,
                                                          TwoFactorCodeSheet::Submit submit,
                                                          TwoFactorCodeSheet::Resend onResend) {
    // Built before the wait: GCC 12 destroys a capturing lambda written inside co_await twice.
    const AppSheetRoute::Builder build = [=](QWidget* scope) {
        return new TwoFactorCodeSheet(message, title, submit, onResend, scope);
    };
    const QVariant answer = co_await showAppSheet(context, build);
    if (answer.isValid() && answer.toInt() == int(Closed::verified)) co_return TwoFactorPromptResult::verified;
    if (answer.isValid() && answer.toInt() == int(Closed::challengeExpired)) co_return TwoFactorPromptResult::challengeExpired;
    co_return TwoFactorPromptResult::cancelled;
}
