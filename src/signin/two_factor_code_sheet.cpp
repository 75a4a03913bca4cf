#include "signin/two_factor_code_sheet.h"

#include "api/api_exception.h"
#include "theme/app_text.h"
#include "util/detach.h"
#include "widgets/app_sheet.h"
#include "widgets/app_sheet_route.h"
#include "widgets/app_text_button.h"
#include "widgets/app_text_field.h"
#include "widgets/modal_route.h"
#include "widgets/primary_button.h"
#include "widgets/styled_text.h"

#include <QPointer>
#include <QVBoxLayout>

namespace {

constexpr int codeLength = 6;
constexpr int twoFactorGap = 12;

enum class Closed { verified = 1, challengeExpired = 2 };

}  // namespace

TwoFactorCodeSheet::TwoFactorCodeSheet(const QString& message, const QString& title, Submit submit, Resend onResend,
                                       QWidget* parent)
    : QWidget(parent), submit_(std::move(submit)), onResend_(std::move(onResend)) {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(twoFactorGap);
    layout->addWidget(new StyledText(title, [] { return AppText::titleXs(); }));
    layout->addWidget(new StyledText(message, [] { return AppText::body(); }, true));
    AppTextField::Options field;
    field.hint = QStringLiteral("6-digit code");
    field.label = QStringLiteral("Code");
    field.autofocus = true;
    field.maxRunes = codeLength;
    code_ = new AppTextField(field, column);
    connect(code_, &AppTextField::textChanged, this, [this] { code_->setError(std::nullopt); });
    layout->addWidget(code_);
    verify_ = new PrimaryButton(QStringLiteral("Verify"), [this] { detach(verify(), QStringLiteral("sign-in[code]")); }, column);
    layout->addWidget(verify_);
    if (onResend_) {
        resend_ = new AppTextButton(QStringLiteral("Send a new code"),
                                    [this] { detach(sendAgain(), QStringLiteral("sign-in[code]")); }, column);
        layout->addWidget(resend_, 0, Qt::AlignHCenter);
    }
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new AppSheet(column, AppSheet::defaultPadding(), this));
}

void TwoFactorCodeSheet::setBusy(bool busy) {
    busy_ = busy;
    verify_->setLabel(busy ? QStringLiteral("Verifying…") : QStringLiteral("Verify"));
    verify_->setEnabled(!busy);
}

QCoro::Task<> TwoFactorCodeSheet::verify() {
    if (busy_) co_return;
    const QString code = code_->text().trimmed();
    if (code.size() != codeLength) {
        code_->setError(QStringLiteral("Enter the 6-digit code"));
        co_return;
    }
    setBusy(true);
    QPointer guard(this);
    std::optional<QString> failure;
    try {
        co_await submit_(code);
        if (!guard) co_return;
        if (ModalRoute* route = ModalRoute::of(this)) route->close(int(Closed::verified));
        co_return;
    } catch (const ApiException& error) {
        if (!guard) co_return;
        if (error.isInvalidChallenge()) {
            if (ModalRoute* route = ModalRoute::of(this)) route->close(int(Closed::challengeExpired));
            co_return;
        }
        failure = error.isInvalidCode() ? QStringLiteral("That code isn't right. Try again") : error.message();
    } catch (const std::exception& error) {
        qWarning().noquote() << QStringLiteral("sign-in: code check failed (%1)").arg(QString::fromUtf8(error.what()));
        if (!guard) co_return;
        failure = QStringLiteral("Something went wrong.");
    }
    setBusy(false);
    code_->setError(failure);
}

QCoro::Task<> TwoFactorCodeSheet::sendAgain() {
    if (!onResend_ || !resend_->isEnabled()) co_return;
    resend_->setLabel(QStringLiteral("Sending…"));
    resend_->setEnabled(false);
    QPointer guard(this);
    std::optional<QString> failure;
    try {
        co_await onResend_();
    } catch (const ApiException& error) {
        failure = error.message();
    } catch (const std::exception& error) {
        qWarning().noquote() << QStringLiteral("sign-in: resend failed (%1)").arg(QString::fromUtf8(error.what()));
        failure = QStringLiteral("Something went wrong.");
    }
    if (!guard) co_return;
    resend_->setLabel(QStringLiteral("Send a new code"));
    resend_->setEnabled(true);
    if (failure) code_->setError(failure);
    else code_->setText({});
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
