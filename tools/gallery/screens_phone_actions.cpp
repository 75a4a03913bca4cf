// What a phone's actions open over the Devices pane of the seed account: the menu of one phone,
// the menu of several, a tile's ring, the not-paid explanation, the batch outcome and the
// batch renew sheet.
#include "gallery_screen.h"

#include "models/rozor_odive.h"
#include "phones/batch_outcome_sheet.h"
#include "phones/batch_renew_sheet.h"
#include "phones/devices_pane_parts.h"
#include "phones/devices_screen.h"
#include "phones/phone_actions.h"
#include "phones/phone_menus.h"
#include "shell/app_shell.h"
#include "shell/shell_tab.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "util/detach.h"
#include "widgets/app_menu.h"
#include "widgets/confirmation_sheet.h"
#include "widgets/hover_ring.h"
#include "widgets/modal_route.h"
#include "widgets/primary_button.h"

#include <QApplication>
#include <QWidget>

namespace {

// Adds to the gallery a set of screens that show the Devices section of a signed-in AppShell with
// a menu, sheet or ring opened over it. `over` makes most of them from two functions: one opens
// something on the pane, the other recognises it in the top modal route. Both stages go through
// `paneOf`, so nothing is opened and no screen counts as ready until the work phone's tile is
// visible. The ring screen is written out in full because it is judged by the tile's own HoverRing
// and not by a modal route. Registration happens as a side effect of initialising the constant at
// the end.
const QString workPhone = QStringLiteral("ph-1001");
const QStringList seedPhones{QStringLiteral("ph-1001"), QStringLiteral("ph-1002"), QStringLiteral("ph-1003")};

DevicesScreen* paneOf(const QWidget* screen) {
    const auto* shell = qobject_cast<const AppShell*>(screen);
    auto* pane = shell ? qobject_cast<DevicesScreen*>(shell->sectionPage(ShellTab::devices)) : nullptr;
    // Null unless the pane and the tile of ph-1001 are both visible, so a non-null result also
    // tells callers that the tiles are up. The casts pass null along, which lets a screen that is
    // not an AppShell end here too.
    return pane && pane->isVisible() && pane->tileOf(workPhone) && pane->tileOf(workPhone)->isVisible() ? pane : nullptr;
}

// The Devices pane with something opened over it once its tiles are up.
GalleryScreen over(const QString& name, std::function<void(DevicesScreen* pane, GalleryContext&)> open,
                   std::function<bool(const QWidget* top)> shows) {
    return {.name = name,
            .frame = GalleryScreen::Frame::root,
            .signedIn = true,
            .build = [](GalleryContext&) { return new AppShell(ShellTab::devices); },
            .shown =
                [open](QWidget* screen, GalleryContext& context) {
                    // Handles the events already queued, so that the tiles can appear before
                    // `paneOf` looks for them. The look happens once: if the pane is still not up,
                    // `open` is skipped and not tried again.
                    QApplication::processEvents();
                    if (DevicesScreen* pane = paneOf(screen)) open(pane, context);
                },
            .ready = [shows](const QWidget* screen) {
                // The null test on `top` has to come before `shows`, since the checks passed in
                // call `findChild` on it directly.
                const ModalRoute* top = ModalRoute::topOf(screen);
                return paneOf(screen) && top && shows(top);
            }};
}

// Looked up afresh for opening and for each readiness check, so no pointer to a ring is kept
// between them. Null when the pane, the tile or the ring is absent.
HoverRing* workRing(const QWidget* screen) {
    const DevicesScreen* pane = paneOf(screen);
    QWidget* tile = pane ? pane->tileOf(workPhone) : nullptr;
    return tile ? tile->findChild<HoverRing*>() : nullptr;
}

const bool phoneActionScreensAdded = gallery::add({
    over(QStringLiteral("phone-menu"),
         [](DevicesScreen* pane, GalleryContext&) {
             detach(showDeviceMenu(pane, workPhone, pane->mapToGlobal(QPoint(220, 160))), QStringLiteral("gallery"));
         },
         [](const QWidget* top) { return qobject_cast<const AppMenuRoute*>(top) != nullptr; }),
    over(QStringLiteral("phones-menu"),
         [](DevicesScreen* pane, GalleryContext&) {
             detach(showDevicesMenu(pane, seedPhones, pane->mapToGlobal(QPoint(220, 160)), [] {}), QStringLiteral("gallery"));
         },
         [](const QWidget* top) { return qobject_cast<const AppMenuRoute*>(top) != nullptr; }),
    {.name = QStringLiteral("phone-ring"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = true,
     .build = [](GalleryContext&) { return new AppShell(ShellTab::devices); },
     .shown =
         [](QWidget* screen, GalleryContext& context) {
             QApplication::processEvents();
             gallery::openRing(workRing(screen), context.clock);
         },
     .ready = [](const QWidget* screen) {
         const HoverRing* ring = workRing(screen);
         // Being open is not enough: `pop` and `fan` must both have reached 1 before the picture
         // is taken as settled.
         return ring && ring->isOpen() && ring->pop() >= 1 && ring->fan() >= 1;
     }},
    over(QStringLiteral("phone-not-paid"),
         [](DevicesScreen* pane, GalleryContext& context) {
             // A local copy, so the suspension set below reaches `startPhone` without altering the
             // phone held in the state.
             RozorOdive phone = context.state.phones().device(QStringLiteral("ph-1002"));
             phone.status = DeviceStatus::suspended;
             phone.suspensionReason = SuspensionReason::walletOwing;
             startPhone(pane, context.state, phone);
         },
         [](const QWidget* top) { return top->findChild<ConfirmationSheet*>() != nullptr; }),
    over(QStringLiteral("batch-outcome"),
         [](DevicesScreen* pane, GalleryContext&) {
             // The outcome is made up of fixed text, so no restart has to run, or fail, to show
             // the sheet.
             detach(showBatchOutcome(pane,
                                     {{"ph-1002", "Shop", "The phone is busy. Try again in a moment."},
                                      {"ph-1003", "Gaming rig", "The phone is not running."}},
                                     QStringLiteral("Not restarted"), {{"ph-1004", "Studio build", "still setting up"}},
                                     QStringLiteral("Restarted 1 of 3")),
                    QStringLiteral("gallery"));
         },
         [](const QWidget* top) { return top->findChild<BatchOutcomeSheet*>() != nullptr; }),
    over(QStringLiteral("batch-renew"),
         [](DevicesScreen* pane, GalleryContext&) { detach(showBatchRenewSheet(pane, seedPhones), QStringLiteral("gallery")); },
         [](const QWidget* top) {
             const auto* sheet = top->findChild<BatchRenewSheet*>();
             // The sheet exists before its balance is known, so its presence alone would be too
             // early. The text must match the button's label exactly, or the comparison would pass
             // while the check is still going on.
             return sheet && sheet->mainButton()->label() != QStringLiteral("Checking balance…");
         }),
    over(QStringLiteral("batch-renew-one"),
         [](DevicesScreen* pane, GalleryContext&) {
             detach(showBatchRenewSheet(pane, {QStringLiteral("ph-1002")}), QStringLiteral("gallery"));
         },
         [](const QWidget* top) {
             const auto* sheet = top->findChild<BatchRenewSheet*>();
             return sheet && sheet->mainButton()->label() != QStringLiteral("Checking balance…");
         }),
});

}  // namespace
