#include "files/incoming_offers.h"

#include "models/ownership_transfer.h"
#include "theme/app_icons.h"
#include "widgets/confirmation_sheet.h"

QCoro::Task<bool> confirmTakingPhone(QWidget* context, OwnershipTransfer offer) {
    ConfirmationOptions options;
    options.icon = &AppIcons::people;
    co_return co_await showConfirmationSheet(context, QStringLiteral("Take it"),
                                             QStringLiteral("It moves to your account with its subscription."),
                                             QStringLiteral("Take ") + offer.deviceName + QStringLiteral("?"), options);
}

