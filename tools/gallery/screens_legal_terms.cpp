// The shared sheets over the Phones page of the seed account: the legal pages, and the billing
// term of a Cloud phone, once as the catalogue sells it and once with two terms on sale.
#include "gallery_screen.h"

#include "shell/shell_tab.h"
#include "state/app_state.h"
#include "state/catalogue_area.h"
#include "util/detach.h"
#include "widgets/billing_term_sheet.h"
#include "widgets/legal_sheet.h"


namespace {

const QString termsGalleryArea = QStringLiteral("gallery");

// The seed's Cloud plan, with a week at a quarter off and the year under a sale label when
// `onSale`.
Plan cloudPlan(const AppState& state, bool onSale) {
    Plan plan = state.catalogue().phonePlan(QStringLiteral("cloud"));
    if (!onSale) return plan;
    for (TermOffer& offer : plan.terms) {
        if (offer.termId != u"week" && offer.termId != u"year") continue;
        offer.listPriceCents = offer.priceCents;
        offer.priceCents = offer.priceCents * 3 / 4;
        offer.display.clear();
        offer.onSale = true;
        if (offer.termId == u"year") offer.saleLabel = QStringLiteral("Winter deal");
    }
    return plan;
}

GalleryScreen termScreen(const QString& name, bool onSale) {
    return gallery::overShell(name, ShellTab::devices,
        [onSale](QWidget* shell, GalleryContext& context) {
            detach(showBillingTermSheet(shell, BillingTerm::month, {}, cloudPlan(context.state, onSale)), termsGalleryArea);
        },
        [](const QWidget* top) { return top->findChild<BillingTermSheet*>() != nullptr; });
}

const bool legalTermsScreensAdded = gallery::add({
    gallery::overShell(QStringLiteral("legal"), ShellTab::devices,
        [](QWidget* shell, GalleryContext&) { detach(showLegalSheet(shell), termsGalleryArea); },
        [](const QWidget* top) { return top->findChild<LegalSheet*>() != nullptr; }),
    termScreen(QStringLiteral("billing-term"), false),
    termScreen(QStringLiteral("billing-term-sale"), true),
});

}  // namespace
