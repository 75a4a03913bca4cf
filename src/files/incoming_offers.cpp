/*
 * Builds the confirmation for an ownership offer out of the texts derived from it and returns the
 * sheet's answer.
 */
#include "files/incoming_offers.h"

#include "files/transfer_texts.h"
#include "models/ownership_transfer.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "widgets/confirmation_sheet.h"

QCoro::Task<bool> confirmTakingPhone(QWidget* context, OwnershipTransfer offer) {
    ConfirmationOptions options;
    options.icon = &AppIcons::phone;
    // An offer without a note gets a sheet without one; the warning colour is for a carry that
    // keeps access.
    if (const std::optional<QString> note = carryNote(offer)) {
        options.note = *note;
        options.noteColor = keepsAccess(offer.carry) ? ColorRef(&AppColors::warning) : ColorRef(&AppColors::textSecondary);
    }
    co_return co_await showConfirmationSheet(context, QStringLiteral("Take the phone"), takingMessage(offer),
                                             takingTitle(offer), options);
}
