#include "widgets/empty_state.h"

#include "theme/app_text.h"
#include "widgets/primary_button.h"
#include "widgets/styled_text.h"

#include <QVBoxLayout>

EmptyState::EmptyState(QWidget* illustration, const QString& title, const QString& message,
                       const QString& actionLabel, std::function<void()> action, QWidget* parent,
                       const style::EmptyState& st)
    : QWidget(parent), button_(new PrimaryButton(actionLabel, std::move(action), nullptr, *st.button)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(st.paddingX, 0, st.paddingX, 0);
    column->setSpacing(0);
    column->setAlignment(Qt::AlignCenter);
    if (illustration) column->addWidget(illustration, 0, Qt::AlignHCenter);
    column->addSpacing(st.illustrationGap);
    auto* heading = new StyledText(title, [&st] { return AppText::displaySm().withColor(st.title); }, true);
    heading->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    column->addWidget(heading);
    column->addSpacing(st.titleGap);
    auto* body = new StyledText(message, [&st] {
        return AppText::bodySm().withSize(st.messageSize).withHeight(st.messageLineHeight / st.messageSize).withColor(st.message);
    }, true);
    body->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    body->setMaximumTextWidth(st.messageMaxWidth);
    column->addWidget(body, 0, Qt::AlignHCenter);
    column->addSpacing(st.messageGap);
    button_->setButtonHeight(st.buttonHeight);
    button_->setRadius(st.buttonRadius);
    button_->setFullWidth(false);
    button_->setTextStyle(AppText::button().withSize(st.buttonTextSize));
    column->addWidget(button_, 0, Qt::AlignHCenter);
}
