// The Store section of the seed account: staged in a narrow window, on one page in a wide one,
// and the checkout sheet the narrow store opens.
#include "gallery_screen.h"

#include "billing/checkout_sheet.h"
#include "billing/store_screen.h"
#include "shell/app_shell.h"
#include "shell/shell_tab.h"
#include "state/app_state.h"
#include "state/catalogue_area.h"
#include "util/detach.h"
#include "widgets/modal_route.h"

#include <QPointer>

#include <memory>

namespace {

constexpr QSize storeNarrowSize{820, 900};
constexpr QSize storeWideSize{1440, 900};

StoreScreen* storeIn(const QWidget* screen) {
    auto* shell = qobject_cast<const AppShell*>(screen);
    if (!shell) return nullptr;
    QWidget* page = shell->sectionPage(ShellTab::store);
    if (!page) return nullptr;
    if (auto* store = qobject_cast<StoreScreen*>(page)) return store;
    return page->findChild<StoreScreen*>();
}

bool storeReady(const QWidget* screen) {
    StoreScreen* store = storeIn(screen);
    return store && !store->skeletonShown() && !store->plan().id.isEmpty();
}

GalleryScreen storeScreen(const QString& name, QSize size) {
    return {.name = name,
            .frame = GalleryScreen::Frame::root,
            .signedIn = true,
            .build = [](GalleryContext&) { return new AppShell(ShellTab::store); },
            .shown = {},
            .ready = storeReady,
            .size = size};
}

GalleryScreen checkoutScreen() {
    GalleryScreen screen = storeScreen(QStringLiteral("checkout"), storeNarrowSize);
    // Opened once per rendering (one shell each), when the store knows a region; ready is
    // asked again until the sheet is up.
    auto openedOver = std::make_shared<QPointer<QWidget>>();
    screen.ready = [openedOver](const QWidget* shell) {
        if (!storeReady(shell)) return false;
        if (const ModalRoute* top = ModalRoute::topOf(shell)) return top->findChild<CheckoutSheet*>() != nullptr;
        StoreScreen* store = storeIn(shell);
        const std::optional<Region> region = store->region();
        if (!region || *openedOver == shell) return false;
        *openedOver = const_cast<QWidget*>(shell);
        detach(showCheckoutSheet(store, store->version(), store->plan(), *region, store->term()), QStringLiteral("gallery"));
        return false;
    };
    return screen;
}

const bool storeScreensAdded = gallery::add({
    storeScreen(QStringLiteral("store-narrow"), storeNarrowSize),
    storeScreen(QStringLiteral("store-wide"), storeWideSize),
    checkoutScreen(),
});

}  // namespace
