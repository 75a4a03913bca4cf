#include "signin/login_screen.h"

#include "theme/app_text.h"
#include "widgets/page_name.h"
#include "widgets/styled_text.h"

#include <QVBoxLayout>

LoginScreen::LoginScreen(bool besideWelcome, std::optional<PendingPrompt> prompt, QWidget* parent)
    : QWidget(parent), besideWelcome_(besideWelcome), prompt_(std::move(prompt)) {
    setAccessibleName(QStringLiteral("Sign in"));
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    auto* title = new StyledText(QStringLiteral("Sign in"), &AppText::title);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(besideWelcome_ ? static_cast<QWidget*>(title) : new PageName(title));
}
