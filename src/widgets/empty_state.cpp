#include "widgets/empty_state.h"

#include "theme/app_text.h"
#include "widgets/primary_button.h"
#include "widgets/styled_text.h"

#include <QVBoxLayout>

EmptyState::EmptyState(QWidget* illustration, const QString& title, const QString& message,
                       const QString& actionLabel, std::function<void()> action, QWidget* parent)
    : QWidget(parent), button_(new PrimaryButton(actionLabel, std::move(action))) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 0, 24, 0);
    column->setSpacing(0);
    column->setAlignment(Qt::AlignCenter);
    if (illustration) column->addWidget(illustration, 0, Qt::AlignHCenter);
    column->addSpacing(30);
    auto* heading = new StyledText(title, [] { return AppText::displaySm(); }, true);
    heading->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    column->addWidget(heading);
    column->addSpacing(12);
    auto* body = new StyledText(message, [] { return AppText::bodySm().withSize(14.5).withHeight(21 / 14.5); }, true);
    body->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    body->setMaximumTextWidth(280);
    column->addWidget(body, 0, Qt::AlignHCenter);
    column->addSpacing(28);
    button_->setButtonHeight(52);
    button_->setRadius(16);
    button_->setFullWidth(false);
    button_->setTextStyle(AppText::button().withSize(15.5));
    column->addWidget(button_, 0, Qt::AlignHCenter);
}
