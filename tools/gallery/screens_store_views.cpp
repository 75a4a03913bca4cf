// The store's catalogue views on their own, against the stand-in's seed catalogue: a narrow
// composition (header, plan tabs, the hardware strip, the wallet in a side panel, regions, summary bar) and the three states
// that stand in for the catalogue (loading, no plans, failed).
#include "gallery_screen.h"

#include "billing/store_views.h"
#include "state/app_state.h"
#include "state/catalogue_area.h"
#include "state/wallet_area.h"
#include "theme/app_text.h"
#include "util/detach.h"
#include "widgets/primary_button.h"
#include "widgets/region_pill.h"
#include "widgets/styled_text.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// Registers two gallery screens, one with the store's views filled from loaded data and one with
// the three placeholder states side by side. The first is built as an empty holder; once it is
// shown, a detached coroutine loads the catalogue and the wallet, then adds the composed column to
// the holder's layout. That screen is ready once a StoreSummaryBar exists below it, since the bar
// only arrives with the column. The second needs no data and is complete when built. The action
// callbacks handed to the views do nothing.
QWidget* storeComposition(const AppState& state);

// The catalogue is read first, so the views show the seed's plans and regions.
QCoro::Task<> fillStoreViews(QPointer<QWidget> holder, AppState* state) {
    // Both loads share one try, so a failed catalogue load also skips the wallet. The exception
    // ends here and the column is still built from what the state holds.
    try {
        co_await state->catalogue().loadCatalog();
        co_await state->wallet().loadWallet();
    } catch (...) {
    }
    // The holder can be destroyed while a load is awaited, and the QPointer is null then. The
    // state is a plain pointer and must outlive both loads.
    if (holder) holder->layout()->addWidget(storeComposition(*state));
}

QWidget* storeComposition(const AppState& state) {
    const QList<Plan> plans = state.catalogue().plans();
    // The second plan, to match tab index 1 below. A list of one falls back to its first plan, an
    // empty list to a default Plan.
    const Plan plan = plans.value(1, plans.value(0));
    // Calling first() on an empty list is not allowed, so no regions gives an empty optional.
    const std::optional<Region> region =
        state.catalogue().regions().isEmpty() ? std::nullopt : std::optional(state.catalogue().regions().first());
    const bool inStock = region && region->sells(plan);

    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(20, 20, 20, 0);
    column->setSpacing(16);
    column->addWidget(new StoreHeader(true, new StyledText(QStringLiteral("$5.00"), [] { return AppText::labelStrong(); })));
    const QList<Region> regions = state.catalogue().regions();
    column->addWidget(new StorePlanTabs(plans, 1, [regions](const Plan& p) { return outOfStockEverywhere(regions, p); },
                                        [](int) {}));
    column->addWidget(new StoreSectionHeading(QStringLiteral("Specifications")));
    column->addWidget(new StoreSpecStrip(plan));
    // The wide layout's side panel, here in the column.
    column->addWidget(new StoreSummaryPanel(new StoreWalletCard(plan, BillingTerm::month, [](const Plan&, BillingTerm) {}), 16));
    column->addWidget(new StoreSectionHeading(QStringLiteral("Server")));
    column->addWidget(new StoreRegionPills(plan, region, [](const Region&) {}));
    column->addStretch(1);
    auto* price = new StyledText(BillingTerm(BillingTerm::month).displayIn(plan),
                                 [] { return AppText::displayStyle(600, 20, 24, {}, true); });
    price->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    column->addWidget(new StoreSummaryBar({plan, BillingTerm::month, outOfStockEverywhere(regions, plan), region, inStock}, price,
                                          QStringLiteral("Renews monthly at ") + BillingTerm(BillingTerm::month).displayIn(plan),
                                          new PrimaryButton(QStringLiteral("Create cloud phone"), [] {})));
    return page;
}

QWidget* storeStates() {
    auto* page = new QWidget;
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(20, 20, 20, 20);
    row->setSpacing(20);
    // Equal stretch factors share the width: at 1100, less 40 of margins and 40 of spacing, each
    // state gets 340 if its size limits allow.
    row->addWidget(new StoreSkeleton, 1);
    row->addWidget(new StoreNoPlans([] {}), 1);
    row->addWidget(new StoreCatalogueFailed([] {}), 1);
    return page;
}

const bool storeViewsScreensAdded = gallery::add({
    {.name = QStringLiteral("store-views"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = true,
     .build =
         [](GalleryContext&) {
             auto* holder = new QWidget;
             // The layout has to exist from the start, because fillStoreViews adds the column
             // through holder->layout().
             auto* layout = new QVBoxLayout(holder);
             layout->setContentsMargins(0, 0, 0, 0);
             return holder;
         },
     .shown =
         [](QWidget* screen, GalleryContext& context) {
             detach(fillStoreViews(screen, &context.state), QStringLiteral("gallery"));
         },
     .ready = [](const QWidget* screen) { return screen->findChild<StoreSummaryBar*>() != nullptr; },
     .size = QSize(600, 900)},
    {.name = QStringLiteral("store-states"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = false,
     .build = [](GalleryContext&) { return storeStates(); },
     .shown = {},
     .ready = {},
     .size = QSize(1100, 600)},
});

}  // namespace
