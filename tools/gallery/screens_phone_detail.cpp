// The page of one phone in each of its states at both widths around the layout's break, by
// itself so that its content is the window's width less its margins; its More sheet, root
// sheet, reset-and-delete group and the typed delete confirmation.
#include "gallery_screen.h"

#include "models/device_status.h"
#include "models/shared_from.h"
#include "models/suspension_reason.h"
#include "phones/danger_group.h"
#include "phones/device_detail_parts.h"
#include "phones/device_detail_screen.h"
#include "phones/grid_action.h"
#include "phones/root_access_sheet.h"
#include "phones/show_danger_zone.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "util/clock.h"
#include "util/detach.h"
#include "widgets/confirmation_sheet.h"
#include "widgets/modal_route.h"
#include "widgets/navigator.h"
#include "widgets/settings_row.h"
#include "widgets/toolbar_button.h"

#include <QDateTime>
#include <QTimer>

#include <functional>
#include <vector>

namespace {

using PhoneChange = std::function<void(RozorOdive&)>;

// Adds to the gallery the page of one phone in a range of states, and the sheets and confirmations
// opened from it. `detailScreen` is the common path: it edits the phone's record in the state,
// builds the page from the id, runs an optional step once the page is shown, and then waits for
// the content and an optional further check. The plain states come from a table that is expanded
// to two window sizes each, while the screens with something open over the page are listed singly.
// Steps that press controls find them by label or position, so they depend on the page's wording
// and order.
const QString detailGalleryArea = QStringLiteral("gallery");

void changePhone(GalleryContext& context, const QString& id, const PhoneChange& how) {
    // Edits the record through the pointer the state hands out, so a page built afterwards from
    // the same id can show the change. An unknown id gives null and changes nothing.
    if (RozorOdive* phone = context.state.phones().findDevice(id)) how(*phone);
}

// The page of `id` after `how` changed its record; `shown` runs once it is up.
GalleryScreen detailScreen(const QString& name, const QString& id, PhoneChange how,
                         std::function<void(QWidget*)> shown = {}, std::function<bool(const QWidget*)> ready = {},
                         std::optional<QSize> size = std::nullopt) {
    return {.name = name,
            .frame = GalleryScreen::Frame::root,
            .signedIn = true,
            .build =
                [id, how](GalleryContext& context) -> QWidget* {
                    // The change comes before the page is constructed, so the page starts from the
                    // altered record. An empty `how` leaves the phone as the seed has it.
                    if (how) changePhone(context, id, how);
                    return new DeviceDetailScreen(id);
                },
            .shown =
                [shown](QWidget* screen, GalleryContext&) {
                    // Calling an empty std::function throws, and the status screens pass none,
                    // hence the test.
                    if (shown) shown(screen);
                },
            .ready =
                [ready](const QWidget* screen) {
                    const auto* page = qobject_cast<const DeviceDetailScreen*>(screen);
                    // The extra check runs last, after the content exists and the proxies have
                    // been read; a screen that gives none is ready at that point.
                    return page && page->content() && gallery::proxiesRead(page) && (!ready || ready(screen));
                },
            .size = size};
}

GridAction* detailTileOf(QWidget* screen, const QString& label) {
    // Searches the whole tree below the screen and returns the first tile whose label matches
    // exactly, or null, which callers must test.
    for (auto* tile : screen->findChildren<GridAction*>())
        if (tile->label() == label) return tile;
    return nullptr;
}

bool detailModalUp(const QWidget* screen) {
    const ModalRoute* route = ModalRoute::topOf(screen);
    // A route still in transition does not count, so the picture is not taken halfway through its
    // entrance.
    return route && !route->isTransitioning();
}

void putOnline(RozorOdive& phone) { phone.status = DeviceStatus::online; }

void shareFromAnn(RozorOdive& phone) {
    // Sets only the share and leaves the status alone. The end date is worked out when the screen
    // is built, not when it is registered, so it lies nine days after the clock's time at that
    // moment.
    phone.sharedFrom = SharedFrom{QStringLiteral("sh-1"), QStringLiteral("ann@orvane.example"), false,
                                  Clock::current().now().addDays(9)};
}

// The page in one state at the two widths around the layout's break: 800 wide leaves the
// content 760 (the tiles beside the panel), 799 leaves 759 (the panel above the tiles).
std::vector<GalleryScreen> atBothWidths(const QString& status, const QString& id, const PhoneChange& how) {
    // The suffix gives the content's width and not the window's: "online" becomes
    // "phone-detail-online-760" in a window 800 wide.
    const QString name = QStringLiteral("phone-detail-") + status;
    return {detailScreen(name + QStringLiteral("-760"), id, how, {}, {}, QSize(800, 900)),
            detailScreen(name + QStringLiteral("-759"), id, how, {}, {}, QSize(799, 900))};
}

std::vector<GalleryScreen> detailStatusScreens() {
    struct Status {
        const char* name;
        const char* id;
        PhoneChange how;
    };
    // An empty change, as for "offline", shows the seed's record untouched. The two suspended
    // entries differ only in their reason, so each must set it along with the status.
    const QList<Status> statuses = {
        {"online", "ph-1001",
         [](RozorOdive& phone) {
             putOnline(phone);
             phone.rootEnabled = true;
             phone.shareCount = 2;
         }},
        {"offline", "ph-1002", {}},
        {"reconnecting", "ph-1001", [](RozorOdive& phone) { phone.status = DeviceStatus::reconnecting; }},
        {"provisioning", "ph-1003",
         [](RozorOdive& phone) {
             phone.status = DeviceStatus::provisioning;
             phone.setUpProgress = 0.4;
         }},
        {"maintenance", "ph-1002", [](RozorOdive& phone) { phone.status = DeviceStatus::maintenance; }},
        {"expired", "ph-1002", [](RozorOdive& phone) { phone.status = DeviceStatus::expired; }},
        {"wallet-owing", "ph-1003",
         [](RozorOdive& phone) {
             phone.status = DeviceStatus::suspended;
             phone.suspensionReason = SuspensionReason::walletOwing;
         }},
        {"renewal-failed", "ph-1003",
         [](RozorOdive& phone) {
             phone.status = DeviceStatus::suspended;
             phone.suspensionReason = SuspensionReason::dunningExhausted;
         }},
        {"shared", "ph-1003", shareFromAnn},
        {"expired-shared", "ph-1003",
         [](RozorOdive& phone) {
             shareFromAnn(phone);
             phone.status = DeviceStatus::expired;
         }},
    };
    std::vector<GalleryScreen> screens;
    // The vector returned by `atBothWidths` lives until the inner loop ends, so its screens can be
    // moved out. Ten states at two widths give 20 screens.
    for (const Status& status : statuses)
        for (GalleryScreen& screen : atBothWidths(QString::fromLatin1(status.name), QString::fromLatin1(status.id), status.how))
            screens.push_back(std::move(screen));
    return screens;
}

const bool phoneDetailStatusScreensAdded = gallery::add(detailStatusScreens());

const bool phoneDetailScreensAdded = gallery::add({
    detailScreen(QStringLiteral("phone-detail-more"), QStringLiteral("ph-1001"), putOnline,
               [](QWidget* screen) {
                   for (auto* button : screen->findChildren<ToolbarButton*>())
                       if (button->label() == u"More") button->activate();
               },
               detailModalUp),
    detailScreen(QStringLiteral("phone-detail-root"), QStringLiteral("ph-1001"),
               [](RozorOdive& phone) {
                   putOnline(phone);
                   phone.rootEnabled = true;
               },
               [](QWidget* screen) {
                   // If no tile carries this label nothing opens, and `detailModalUp` keeps the
                   // screen from becoming ready.
                   if (auto* tile = detailTileOf(screen, QStringLiteral("Root"))) tile->activate();
               },
               detailModalUp),
    detailScreen(QStringLiteral("phone-detail-root-confirm"), QStringLiteral("ph-1001"),
               [](RozorOdive& phone) {
                   putOnline(phone);
                   phone.rootEnabled = true;
               },
               [](QWidget* screen) {
                   // Opened directly instead of by way of the root sheet, so the confirmation
                   // stands over the page alone.
                   detach(confirmRootChange(screen, QStringLiteral("ph-1001"), false), detailGalleryArea);
               },
               [](const QWidget* screen) {
                   const ModalRoute* route = ModalRoute::topOf(screen);
                   return route && !route->isTransitioning() && route->findChild<ConfirmationSheet*>();
               }),
    detailScreen(QStringLiteral("phone-detail-danger"), QStringLiteral("ph-1001"), putOnline,
               [](QWidget* screen) {
                   detach(showDangerZone(screen, QStringLiteral("ph-1001")), detailGalleryArea);
               },
               detailModalUp),
    detailScreen(QStringLiteral("phone-detail-delete"), QStringLiteral("ph-1001"), putOnline,
               [](QWidget* screen) {
                   detach(showDangerZone(screen, QStringLiteral("ph-1001")), detailGalleryArea);
                   // The group's delete row, once the panel is in.
                   QTimer::singleShot(400, screen, [screen] {
                       // Searched from the window because the panel need not be a child of the
                       // page. The timer is bound to `screen`, so it does not fire once the page
                       // is destroyed.
                       if (auto* group = screen->window()->findChild<DangerGroup*>()) {
                           const auto rows = group->findChildren<SettingsRow*>();
                           // Delete is taken to be the group's last row. A row placed after it
                           // would be pressed in its stead.
                           if (!rows.isEmpty() && rows.last()->press()) rows.last()->press()->activate();
                       }
                   });
               },
               [](const QWidget* screen) {
                   const ModalRoute* route = ModalRoute::topOf(screen);
                   // The danger panel is itself a modal route, so the sheet is asked for by type;
                   // otherwise the screen would be ready before the delayed press had opened the
                   // confirmation.
                   return route && !route->isTransitioning() && route->findChild<ConfirmationSheet*>();
               }),
});

}  // namespace
