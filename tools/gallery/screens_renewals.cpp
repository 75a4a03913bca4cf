// The renewals panel over the phones grid: one phone, and five with three rows and the rest
// behind "And 2 more phones", each with the panel 999 and 1000 px wide (stacked rows, then
// three columns); and in its place in the phones pane. The phones are the seed account's, moved
// to the dates each need comes with.
#include "gallery_renderer.h"
#include "gallery_screen.h"

#include "billing/renewal_panel.h"
#include "models/rozor_odive.h"
#include "phones/devices_banners.h"
#include "phones/devices_screen.h"
#include "shell/app_shell.h"
#include "shell/shell_tab.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/catalogue_area.h"
#include "state/phones_area.h"
#include "state/wallet_area.h"
#include "util/clock.h"
#include "util/detach.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// Shows the renewals panel alone on a page at a fixed width, and inside the phones pane of the
// whole shell. For the panel alone, copies of seed phones are given new ids, names and dates and
// passed straight to it; the copy made here keeps the other fields of its base, so one seed phone
// can stand for several. For the pane, the phones in the app state are changed in place and the
// listeners told, which has to wait until the list is no longer refreshing. Both kinds load the
// wallet if needed, and their ready tests wait for the balance and for the panel's snooze to be
// read.
RozorOdive galleryRenewal(const RozorOdive& base, const QString& id, const QString& name) {
    RozorOdive phone = base;
    phone.id = id;
    phone.name = name;
    return phone;
}

QList<RozorOdive> galleryRenewals(GalleryContext& context, bool many) {
    // One reading of the clock serves all the dates, so the distances between them are exact.
    const QDateTime now = Clock::current().now();
    const QList<RozorOdive>& seed = context.state.phones().devices();
    // `value` gives a default phone when the seed list is shorter than expected, where an index
    // would be out of range.
    RozorOdive ending = galleryRenewal(seed.value(1), QStringLiteral("gallery-ending"), QStringLiteral("Weekend phone"));
    ending.autoRenew = false;
    ending.daysLeft = 2;
    // The days left and the end date are set separately and have to agree: 2 days and 3 hours are
    // 183,600 seconds, which is 2 whole days.
    ending.paidUntil = now.addSecs(2 * 86'400 + 3 * 3600);
    if (!many) return {ending};

    RozorOdive expired = galleryRenewal(seed.value(0), QStringLiteral("gallery-expired"), QStringLiteral("Photo backup"));
    expired.status = DeviceStatus::expired;
    expired.daysLeft = 0;
    // Paid time ended a day ago and the phone is kept for 6 more days, so both dates lie around
    // now and the phone is expired but still retained.
    expired.paidUntil = now.addSecs(-86'400);
    expired.retainedUntil = now.addSecs(6 * 86'400);
    RozorOdive lastDay = galleryRenewal(seed.value(2), QStringLiteral("gallery-last-day"), QStringLiteral("Launch rig"));
    lastDay.term = BillingTerm::month;
    lastDay.priceCents = -1;
    lastDay.daysLeft = 0;
    // 5 hours and 40 minutes are 20,400 seconds, less than a day, which matches the 0 days left
    // set above while the phone is still paid.
    lastDay.paidUntil = now.addSecs(5 * 3600 + 40 * 60);
    // A second copy of the first seed phone. It takes the untouched seed and not the expired copy,
    // so it keeps the seed's status.
    RozorOdive later = galleryRenewal(seed.value(0), QStringLiteral("gallery-later"), QStringLiteral("Night shift"));
    later.autoRenew = false;
    later.daysLeft = 3;
    later.paidUntil = now.addSecs(3 * 86'400 + 3600);
    RozorOdive short2 = galleryRenewal(seed.value(2), QStringLiteral("gallery-short"), QStringLiteral("Gaming rig"));
    short2.daysLeft = 3;
    // An hour after the phone before it: 3 days and 2 hours against 3 days and 1 hour. Both
    // therefore have 3 days left but a definite order.
    short2.paidUntil = now.addSecs(3 * 86'400 + 7200);
    // The expired phone comes first, then the others by the time they have left: 20,400, 183,600,
    // 262,800 and 266,400 seconds. Keep this order when changing a date above.
    return {expired, lastDay, ending, later, short2};
}

// The panel stands between two stretches, which take up the spare width, so it stays centred at
// exactly the width asked for whatever the size of the page.
GalleryScreen renewalPanelScreen(const QString& name, bool many, int width) {
    return {.name = name,
            .frame = GalleryScreen::Frame::root,
            .signedIn = true,
            .build =
                [many, width](GalleryContext& context) -> QWidget* {
                    // The load is skipped when a balance is already there. It is detached because
                    // build must return the page at once; the ready test waits for the result.
                    if (!context.state.wallet().walletCents()) detach(context.state.wallet().loadWallet(), QStringLiteral("gallery"));
                    auto* page = new QWidget;
                    auto* column = new QVBoxLayout(page);
                    column->setContentsMargins(0, 24, 0, 24);
                    auto* line = new QHBoxLayout;
                    // The panel needs its actions, but here they do nothing, so pressing a button
                    // changes no state.
                    RenewalPanel::Actions actions{[](const RozorOdive&) {}, [](qint64) {}, [] {}};
                    auto* panel = new RenewalPanel(galleryRenewals(context, many), actions);
                    // The width is fixed because the layout changes between 999 and 1000: a panel
                    // free to stretch could land on the wrong side of that limit.
                    panel->setFixedWidth(width);
                    line->addStretch(1);
                    line->addWidget(panel);
                    line->addStretch(1);
                    column->addLayout(line);
                    column->addStretch(1);
                    return page;
                },
            .shown = {},
            .ready =
                [](const QWidget* screen) {
                    const auto* panel = screen->findChild<RenewalPanel*>();
                    return panel && panel->snoozeRead() && panel->isVisible() &&
                           AppScope::read(screen).wallet().walletCents().has_value();
                },
            .size = std::nullopt};
}

// The seed account's three phones as the pane would list them: one expired, one ending with
// renewal off, one on its last day that the balance cannot renew.
void galleryRenewalsInPane(AppState& state) {
    // The pointers from `findDevice` lead to the state's own phones, so these edits are seen by
    // whatever else reads them. A phone that is not found is skipped.
    const QDateTime now = Clock::current().now();
    if (RozorOdive* work = state.phones().findDevice(QStringLiteral("ph-1001"))) {
        work->status = DeviceStatus::expired;
        work->daysLeft = 0;
        work->paidUntil = now.addSecs(-86'400);
        work->retainedUntil = now.addSecs(6 * 86'400);
    }
    if (RozorOdive* shop = state.phones().findDevice(QStringLiteral("ph-1002"))) {
        shop->autoRenew = false;
        shop->daysLeft = 2;
        shop->paidUntil = now.addSecs(2 * 86'400 + 3 * 3600);
    }
    // The status and the renewal setting stay as seeded; just the time left is cut to under a day.
    if (RozorOdive* rig = state.phones().findDevice(QStringLiteral("ph-1003"))) {
        rig->daysLeft = 0;
        rig->paidUntil = now.addSecs(5 * 3600 + 40 * 60);
    }
    // Writing through the pointers tells nobody, so the listeners are notified once, after the
    // last edit, and see the three changes together.
    state.notifyListeners();
}

GalleryScreen renewalsInPane() {
    return {.name = QStringLiteral("devices-renewals"),
            .frame = GalleryScreen::Frame::root,
            .signedIn = true,
            .build =
                [](GalleryContext& context) -> QWidget* {
                    if (!context.state.wallet().walletCents()) detach(context.state.wallet().loadWallet(), QStringLiteral("gallery"));
                    return new AppShell(ShellTab::devices);
                },
            .shown =
                [](QWidget*, GalleryContext& context) {
                    // A list still loading would answer over the changed phones.
                    GalleryRenderer::loopUntil([&] { return !context.state.phones().refreshingDevices(); },
                                               std::chrono::seconds(10));
                    galleryRenewalsInPane(context.state);
                },
            .ready =
                [](const QWidget* screen) {
                    // The panel is reached step by step from the shell to the phones section and
                    // its banners. A step that is not there yet gives null, and the screen is
                    // simply not ready.
                    const auto* shell = qobject_cast<const AppShell*>(screen);
                    const auto* pane = shell ? qobject_cast<const DevicesScreen*>(shell->sectionPage(ShellTab::devices)) : nullptr;
                    const RenewalPanel* panel = pane ? pane->banners()->renewalPanel() : nullptr;
                    const AppState& state = AppScope::read(screen);
                    // The first phone's status is checked again because a refresh that ended later
                    // would bring back the seeded phones. Together with the count of 3 it shows
                    // that the changed phones are the ones on display.
                    const RozorOdive* work = state.phones().deviceOrNull(QStringLiteral("ph-1001"));
                    return panel && panel->snoozeRead() && panel->shownPhones().size() == 3 && panel->isVisible() &&
                           state.wallet().walletCents().has_value() && !state.phones().refreshingDevices() && work &&
                           work->status == DeviceStatus::expired;
                },
            .size = std::nullopt};
}

// The panel is added on both sides of the width limit, with one phone and with five, so a change
// to either layout shows up in both cases.
const bool renewalScreensAdded = gallery::add({
    renewalsInPane(),
    renewalPanelScreen(QStringLiteral("renewal-panel-one-999"), false, 999),
    renewalPanelScreen(QStringLiteral("renewal-panel-one-1000"), false, 1000),
    renewalPanelScreen(QStringLiteral("renewal-panel-more-999"), true, 999),
    renewalPanelScreen(QStringLiteral("renewal-panel-more-1000"), true, 1000),
});

}  // namespace
