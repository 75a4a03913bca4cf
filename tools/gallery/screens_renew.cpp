// Extending the seed account's "Shop" (a week of Lite) over the phones: the renew sheet on its
// own term, and on a month that the wallet does not cover; the bigger plans it can move to.
#include "gallery_screen.h"

#include "billing/renew_sheet.h"
#include "billing/upgrade_options_sheet.h"
#include "shell/shell_tab.h"
#include "state/app_state.h"
#include "state/wallet_area.h"
#include "util/detach.h"
#include "widgets/primary_button.h"

#include <QPointer>

namespace {

const QString galleryRenewPhone = QStringLiteral("ph-1002");

// Reads the wallet first, so the sheet opens with its balance.
QCoro::Task<> openRenewSheet(QPointer<QWidget> context, AppState* state) {
    try {
        co_await state->wallet().loadWallet();
    } catch (...) {
    }
    if (context) co_await showRenewSheet(context, galleryRenewPhone);
}

GalleryScreen renewScreen(const QString& name, std::optional<BillingTerm> term) {
    return gallery::overShell(name, ShellTab::devices,
        [](QWidget* shell, GalleryContext& context) {
            detach(openRenewSheet(shell, &context.state), QStringLiteral("gallery"));
        },
        [term](const QWidget* top) {
            RenewSheet* sheet = top->findChild<RenewSheet*>();
            if (!sheet || sheet->payButton()->label() == QStringLiteral("Checking balance…")) return false;
            if (term && sheet->chosenTerm() != *term) {
                sheet->choose(*term);
                return false;
            }
            return true;
        });
}

GalleryScreen optionsScreen(const QString& name) {
    return gallery::overShell(name, ShellTab::devices,
        [](QWidget* shell, GalleryContext&) {
            detach(showUpgradeOptions(shell, galleryRenewPhone), QStringLiteral("gallery"));
        },
        [](const QWidget* top) {
            const auto* sheet = top->findChild<UpgradeSheet*>();
            return sheet && !sheet->loading();
        });
}

const bool renewScreensAdded = gallery::add({
    renewScreen(QStringLiteral("renew-sheet"), std::nullopt),
    renewScreen(QStringLiteral("renew-sheet-short"), BillingTerm::month),
    optionsScreen(QStringLiteral("upgrade-options")),
});

}  // namespace
