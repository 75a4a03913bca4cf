#include "billing/subscription_upgrade.h"

#include "billing/upgrade_options_sheet.h"

#include <QPointer>
#include <QWidget>

QCoro::Task<> showUpgrade(QWidget* page, QString deviceId) {
    const QPointer<QWidget> mounted(page);
    const auto choice = co_await showUpgradeOptions(page, deviceId);
    if (!choice || !mounted) co_return;
}
