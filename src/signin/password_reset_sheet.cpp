#include "signin/password_reset_sheet.h"

#include "api/api_exception.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/sign_in_area.h"
#include "theme/app_text.h"
#include "util/detach.h"
#include "widgets/app_sheet.h"
#include "widgets/app_sheet_route.h"
#include "widgets/app_text_field.h"
#include "widgets/modal_route.h"
#include "widgets/primary_button.h"
#include "widgets/styled_text.h"

#include <QPointer>
#include <QVBoxLayout>

namespace {
constexpr int resetGap = 12;
}

PasswordResetSheet::PasswordResetSheet(const QString& email, QWidget* parent) : QWidget(parent) {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(resetGap);
    layout->addWidget(new StyledText(QStringLiteral("Reset your password"), [] { return AppText::titleXs(); }));
    AppTextField::Options field;
    field.hint = QStringLiteral("Email");
    field.label = QStringLiteral("Email");
    email_ = new AppTextField(field, column);
    email_->setText(email);
    connect(email_, &AppTextField::textChanged, this, [this] { email_->setError(std::nullopt); });
    layout->addWidget(email_);
    send_ = new PrimaryButton(QStringLiteral("Send link"), [this] { detach(sendLink(), QStringLiteral("sign-in[reset]")); },
                              column);
    layout->addWidget(send_);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new AppSheet(column, AppSheet::defaultPadding(), this));
}

QCoro::Task<> PasswordResetSheet::sendLink() {
    if (busy_) co_return;
    const QString email = email_->text().trimmed();
    if (!email.contains(u'@')) {
        email_->setError(QStringLiteral("Enter the email you signed up with"));
        co_return;
    }
    busy_ = true;
    send_->setLabel(QStringLiteral("Sending…"));
    send_->setEnabled(false);
    QPointer guard(this);
    std::optional<QString> failure;
    try {
        co_await AppScope::read(this).signInArea().requestPasswordReset(email);
        if (!guard) co_return;
        if (ModalRoute* route = ModalRoute::of(this)) route->close(true);
        co_return;
    } catch (const ApiException& error) {
        failure = error.message();
    } catch (const std::exception& error) {
        qWarning().noquote() << QStringLiteral("sign-in: password reset failed (%1)").arg(QString::fromUtf8(error.what()));
        failure = QStringLiteral("Something went wrong.");
    }
    if (!guard) co_return;
    busy_ = false;
    send_->setLabel(QStringLiteral("Send link"));
    send_->setEnabled(true);
    email_->setError(failure);
}

QCoro::Task<> showPasswordResetSheet(QWidget* context, QString email) {
    const AppSheetRoute::Builder build = [=](QWidget* scope) { return new PasswordResetSheet(email, scope); };
    co_await showAppSheet(context, build);
}
