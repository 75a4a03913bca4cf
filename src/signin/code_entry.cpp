#include "signin/code_entry.h"

#include "api/api_exception.h"
#include "signin/code_error.h"
#include "widgets/bare_layout.h"
#include "widgets/code_input.h"
#include "widgets/modal_route.h"
#include "widgets/primary_button.h"

#include <QLineEdit>
#include <QVBoxLayout>

CodeEntry::CodeEntry(Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), action_(options_.area, {.busyAfterSuccess = true}) {
    QVBoxLayout* layout = bareColumn(this);
    CodeInput::Options input;
    input.autofocus = options_.autofocus;
    input.onChanged = [this](const QString&) {
        if (error_->text()) setError(std::nullopt);
    };
    input.onCompleted = [this](const QString&) { submit(); };
    code_ = new CodeInput(std::move(input), this);
    layout->addWidget(code_);
    error_ = new CodeError(this);
    layout->addWidget(error_);
    layout->addSpacing(options_.buttonGap);
    button_ = new PrimaryButton(options_.label, [this] { submit(); }, this);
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

void CodeEntry::submit() {
    if (busy_) return;
    const QString code = code_->text().trimmed();
    if (code.size() != 6) {
        setError(QStringLiteral("Enter the 6-digit code"));
        return;
    }
    setBusy(true);
    setError(std::nullopt);
    action_.start([send = options_.send, code] { return send(code); }, [this] { options_.accepted(); },
                  [this](const ActionFailure& failure) {
                      // Anything but the service's refusal must not leave the sheet busy for good either.
                      std::optional<QString> text = failure.message;
                      if (failure.refusal) text = options_.refusal(*failure.refusal);
                      if (!text) return;
                      setBusy(false);
                      setError(text);
                      // Disabling the boxes while busy took the focus: give it back for the next
                      // try, unless the sheet is on its way out meanwhile.
                      const ModalRoute* route = ModalRoute::of(this);
                      if (!route || !route->isClosing()) code_->editor()->setFocus(Qt::OtherFocusReason);
                  });
}
