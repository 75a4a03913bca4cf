#include "signin/register_screen.h"

#include "theme/app_text.h"
#include "widgets/page_name.h"
#include "widgets/styled_text.h"

#include <QVBoxLayout>

RegisterScreen::RegisterScreen(bool fromWelcome, std::optional<QString> webToken, QWidget* parent)
    : QWidget(parent), fromWelcome_(fromWelcome), webToken_(std::move(webToken)) {
    setAccessibleName(QStringLiteral("Create account"));
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    auto* title = new StyledText(QStringLiteral("Create account"), &AppText::title);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(new PageName(title));
}
