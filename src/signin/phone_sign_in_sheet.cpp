#include "signin/phone_sign_in_sheet.h"

#include "theme/app_text.h"
#include "widgets/app_sheet.h"
#include "widgets/app_sheet_route.h"
#include "widgets/styled_text.h"

#include <QVBoxLayout>

QCoro::Task<> showPhoneSignInSheet(QWidget* context, std::function<void()> onSignedIn) {
    (void)onSignedIn;   // called by the approval flow once it exists
    const AppSheetRoute::Builder build = [](QWidget* scope) {
        auto* column = new QWidget;
        auto* layout = new QVBoxLayout(column);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new StyledText(QStringLiteral("Sign in with your phone"), [] { return AppText::titleXs(); }));
        auto* page = new QWidget(scope);
        page->setAccessibleName(QStringLiteral("Sign in with your phone"));
        auto* outer = new QVBoxLayout(page);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(new AppSheet(column, AppSheet::defaultPadding(), page));
        return page;
    };
    co_await showAppSheet(context, build);
}
