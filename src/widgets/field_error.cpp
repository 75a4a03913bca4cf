#include "widgets/field_error.h"

#include "theme/app_colors.h"
#include "theme/app_text.h"
#include "widgets/app_text_button.h"
#include "widgets/styled_text.h"

#include <QAccessible>
#include <QHBoxLayout>

FieldError::FieldError(const QString& message, const QString& actionLabel, std::function<void()> onAction,
                       QWidget* parent)
    : QWidget(parent),
      text_(new StyledText(message, [] { return AppText::caption().withColor(&AppColors::error); }, true, this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(text_, 1, Qt::AlignVCenter);
    // A live region: screen readers read the message when it shows up or changes.
    setAccessibleName(message);
    setAction(actionLabel, std::move(onAction));
}

QString FieldError::message() const { return text_->text(); }

void FieldError::setMessage(const QString& message) {
    if (message == text_->text()) return;
    text_->setText(message);
    setAccessibleName(message);
    QAccessibleEvent event(text_, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void FieldError::setAction(const QString& label, std::function<void()> onAction) {
    delete action_;
    action_ = nullptr;
    if (label.isEmpty() || !onAction) return;
    action_ = new AppTextButton(label, std::move(onAction), this);
    action_->setTextStyle(AppText::chip());
    static_cast<QHBoxLayout*>(layout())->addWidget(action_, 0, Qt::AlignVCenter);
}
