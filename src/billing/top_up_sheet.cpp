#include "billing/top_up_sheet.h"

#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/wallet_area.h"
#include "util/fmt.h"
#include "widgets/app_sheet.h"
#include "widgets/app_sheet_route.h"

#include <QPointer>
#include <QVBoxLayout>

TopUpSheet::TopUpSheet(std::optional<qint64> shortfallCents, QWidget* parent)
    : PlaceholderPage(QStringLiteral("Add money"),
                      shortfallCents ? QStringLiteral("Adding ") + Fmt::price(*shortfallCents / 100.0) +
                                           QStringLiteral(" to your balance appears here.")
                                     : QStringLiteral("Adding money to your balance appears here."),
                      parent),
      shortfallCents_(shortfallCents) {}

QCoro::Task<> showTopUpSheet(QWidget* context, std::optional<qint64> shortfallCents) {
    if (!context || !AppScope::read(context).wallet().walletAvailable()) co_return;
    co_await showAppSheet(context, [shortfallCents](QWidget* scope) {
        auto* holder = new QWidget(scope);
        auto* layout = new QVBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new AppSheet(new TopUpSheet(shortfallCents), AppSheet::defaultPadding(), holder));
        return holder;
    });
}
