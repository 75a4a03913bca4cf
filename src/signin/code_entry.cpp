#include "signin/code_entry.h"

#include "api/api_exception.h"
#include "signin/code_error.h"
#include "util/detach.h"
#include "widgets/bare_layout.h"
#include "widgets/code_input.h"
#include "widgets/modal_route.h"
#include "widgets/primary_button.h"

#include <QDebug>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <exception>

CodeEntry::CodeEntry(Options options, QWidget* parent) : QWidget(parent), options_(std::move(options)) {
    QVBoxLayout* layout = bareColumn(this);
    CodeInput::Options input;
    input.autofocus = options_.autofocus;
    input.onChanged = [this](const QString&) {
        if (error_->text()) setError(std::nullopt);
    };
    input.onCompleted = [this](const QString&) { detach(submit(), options_.area); };
    code_ = new CodeInput(std::move(input), this);
    layout->addWidget(code_);
    error_ = new CodeError(this);
    layout->addWidget(error_);
    layout->addSpacing(options_.buttonGap);
    button_ = new PrimaryButton(options_.label, [this] { detach(submit(), options_.area); }, this);
    layout->addWidget(button_);
}

void CodeEntry::setError(std::optional<QString> text) {
    code_->setHasError(text.has_value());
    error_->setText(std::move(text));
}

void CodeEntry::setBusy(bool busy) {
    busy_ = busy;
    button_->setLabel(busy ? options_.busyLabel : options_.label);
    button_->setEnabled(!busy);
    code_->setEnabled(!busy);
}

QCoro::Task<> CodeEntry::submit() {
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
        co_await options_.send(code);
        if (!guard) co_return;
        options_.accepted();
        co_return;
    } catch (const ApiException& error) {
        if (!guard) co_return;
        failure = options_.refusal(error);
        if (!failure) co_return;
    } catch (const std::exception& error) {
        // Not the service's refusal: the sheet must not stay busy for good.
        qWarning().noquote() << QStringLiteral("%1: sending the code failed (%2)").arg(options_.area, QString::fromUtf8(error.what()));
        if (!guard) co_return;
        failure = plainFailureText();
    }
    setBusy(false);
    setError(failure);
    // Disabling the boxes while busy took the focus: give it back for the next try, unless
    // the sheet is on its way out meanwhile.
    const ModalRoute* route = ModalRoute::of(this);
    if (!route || !route->isClosing()) code_->editor()->setFocus(Qt::OtherFocusReason);
}
