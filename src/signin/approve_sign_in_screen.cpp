#include "signin/approve_sign_in_screen.h"

#include "theme/app_text.h"
#include "widgets/page_name.h"
#include "widgets/styled_text.h"

#include <QVBoxLayout>

ApproveSignInScreen::ApproveSignInScreen(QString requestId, QWidget* parent)
    : QWidget(parent), requestId_(std::move(requestId)) {
    setAccessibleName(QStringLiteral("Sign in on a computer"));
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    auto* title = new StyledText(QStringLiteral("Sign in on a computer"), &AppText::title);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(new PageName(title));
}
