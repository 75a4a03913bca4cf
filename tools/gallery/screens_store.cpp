// The Store section of the seed account: staged in a narrow window, on one page in a wide one,
// and the checkout sheet the narrow store opens.
#include "gallery_renderer.h"
#include "gallery_screen.h"
#include "gallery_standin.h"

#include "api/api_config.h"

#include "billing/checkout_sheet.h"
#include "billing/store_screen.h"
#include "shell/app_shell.h"
#include "shell/shell_tab.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/catalogue_area.h"
#include "util/detach.h"
#include "widgets/modal_route.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QUrl>

#include <memory>

namespace {

constexpr QSize storeNarrowSize{820, 900};
constexpr QSize storeWideSize{1440, 900};

// Window widths whose pane surely gives the staged layout (beside the narrowest sidebar) or the
// one-page layout (beside the widest).
bool storeNarrowFits(QSize size) { return size.width() < StoreScreen::onePageFrom + AppShell::menuStripWidth; }
bool storeWideFits(QSize size) { return size.width() >= StoreScreen::onePageFrom + AppShell::menuWidth; }

// The seed's servers carry no probe that answers: the selling one is pointed at the stand-in
// while this screen's state measures it.
QCoro::Task<> storeMeasured(QPointer<AppState> state) {
    const QString probe = QUrl(ApiConfig::baseUrl()).resolved(QUrl(QStringLiteral("/v1/regions"))).toString();
    gallery::control(QStringLiteral("catalogue"), {{"regions", QJsonArray{QJsonObject{{"code", "US"}, {"probe_url", probe}}}}});
    if (state) co_await state->catalogue().refreshRegions();
    if (state) co_await state->catalogue().measureRegionLatency(true);
}

bool storeLatencyKnown(const QWidget* screen) {
    const auto* shell = qobject_cast<const AppShell*>(screen);
    if (!shell) return false;
    const auto& latency = AppScope::read(shell).catalogue().regionLatency();
    const auto it = latency.constFind(QStringLiteral("US"));
    return it != latency.cend() && it->roundTripMs.has_value();
}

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

GalleryScreen storeScreen(const QString& name, QSize size, std::function<bool(QSize)> fits) {
    return {.name = name,
            .frame = GalleryScreen::Frame::root,
            .signedIn = true,
            .build = [](GalleryContext&) { return new AppShell(ShellTab::store); },
            .shown = [](QWidget*, GalleryContext& context) { detach(storeMeasured(&context.state), QStringLiteral("gallery")); },
            .ready = [](const QWidget* screen) { return storeReady(screen) && storeLatencyKnown(screen); },
            .size = size,
            .fits = std::move(fits)};
}

constexpr const char* checkoutOpened = "galleryCheckoutOpened";

GalleryScreen checkoutScreen() {
    GalleryScreen screen = storeScreen(QStringLiteral("checkout"), storeNarrowSize, storeNarrowFits);
    // Opened once per rendering (the shell is marked), when the store knows a region; ready is
    // asked again until the sheet is up.
    screen.ready = [](const QWidget* shell) {
        if (!storeReady(shell) || !storeLatencyKnown(shell)) return false;
        if (const ModalRoute* top = ModalRoute::topOf(shell)) return top->findChild<CheckoutSheet*>() != nullptr;
        StoreScreen* store = storeIn(shell);
        const std::optional<Region> region = store->region();
        if (!region || shell->property(checkoutOpened).toBool()) return false;
        const_cast<QWidget*>(shell)->setProperty(checkoutOpened, true);
        detach(showCheckoutSheet(store, store->version(), store->plan(), *region, store->term()), QStringLiteral("gallery"));
        return false;
    };
    return screen;
}

const bool storeScreensAdded = gallery::add({
    storeScreen(QStringLiteral("store-narrow"), storeNarrowSize, storeNarrowFits),
    storeScreen(QStringLiteral("store-wide"), storeWideSize, storeWideFits),
    checkoutScreen(),
});

}  // namespace
