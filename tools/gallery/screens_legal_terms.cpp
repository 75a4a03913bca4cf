// The shared sheets over the Phones page of the seed account: the legal pages, and the billing
// term of a Cloud phone, once as the catalogue sells it and once with two terms on sale.
#include "gallery_screen.h"

#include "shell/app_shell.h"
#include "shell/shell_tab.h"
#include "state/app_state.h"
#include "state/catalogue_area.h"
#include "util/detach.h"
#include "widgets/billing_term_sheet.h"
#include "widgets/legal_sheet.h"
#include "widgets/modal_route.h"

#include <QApplication>

namespace {

const QString termsGalleryArea = QStringLiteral("gallery");

GalleryScreen overPhones(const QString& name, std::function<void(QWidget* shell, GalleryContext&)> open,
                         std::function<bool(const QWidget* top)> shows) {
    return {.name = name,
            .frame = GalleryScreen::Frame::root,
            .signedIn = true,
            .build = [](GalleryContext&) { return new AppShell(ShellTab::devices); },
            .shown =
                [open](QWidget* screen, GalleryContext& context) {
                    QApplication::processEvents();
                    open(screen, context);
                },
            .ready = [shows](const QWidget* screen) {
                const ModalRoute* top = ModalRoute::topOf(screen);
                return top && shows(top);
            }};
}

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
    return overPhones(
        name,
        [onSale](QWidget* shell, GalleryContext& context) {
            detach(showBillingTermSheet(shell, BillingTerm::month, {}, cloudPlan(context.state, onSale)), termsGalleryArea);
        },
        [](const QWidget* top) { return top->findChild<BillingTermSheet*>() != nullptr; });
}

const bool legalTermsScreensAdded = gallery::add({
    overPhones(
        QStringLiteral("legal"),
        [](QWidget* shell, GalleryContext&) { detach(showLegalSheet(shell), termsGalleryArea); },
        [](const QWidget* top) { return top->findChild<LegalSheet*>() != nullptr; }),
    termScreen(QStringLiteral("billing-term"), false),
    termScreen(QStringLiteral("billing-term-sale"), true),
});

}  // namespace
