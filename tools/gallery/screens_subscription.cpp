// A phone's subscription page over the seed account: running with weeks left, ending within
// days with renewal off, and expired with its data kept.
#include "gallery_screen.h"

#include "billing/subscription_screen.h"
#include "models/device_status.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "util/clock.h"

#include <QDateTime>

#include <functional>

namespace {

using SubscriptionChange = std::function<void(RozorOdive&)>;

// Describes one subscription page for the phone `id`. An empty `how` leaves the phone as the state
// has it.
GalleryScreen subscriptionScreen(const QString& name, const QString& id, SubscriptionChange how) {
    return {.name = name,
            .frame = GalleryScreen::Frame::root,
            .signedIn = true,
            .build =
                [id, how](GalleryContext& context) -> QWidget* {
                    // The phone is changed in place before the page is created, so the page starts
                    // from the changed values. If the id is not found, the change is skipped and
                    // the page is still built.
                    if (RozorOdive* phone = context.state.phones().findDevice(id); phone && how) how(*phone);
                    return new SubscriptionScreen(id);
                },
            .shown = {},
            .ready =
                [](const QWidget* screen) {
                    const auto* page = qobject_cast<const SubscriptionScreen*>(screen);
                    return page && page->showsPhone();
                },
            .size = std::nullopt};
}

const bool subscriptionScreensAdded = gallery::add({
    subscriptionScreen(QStringLiteral("subscription-active"), QStringLiteral("ph-1001"), {}),
    subscriptionScreen(QStringLiteral("subscription-ending"), QStringLiteral("ph-1002"),
                       [](RozorOdive& phone) {
                           // The day count and the paid-until date are separate fields, so both
                           // are set to the same two days. The date comes from the app's Clock, as
                           // the page's data should not depend on a fixed day.
                           phone.autoRenew = false;
                           phone.daysLeft = 2;
                           phone.paidUntil = Clock::current().now().addDays(2);
                       }),
    subscriptionScreen(QStringLiteral("subscription-expired"), QStringLiteral("ph-1002"),
                       [](RozorOdive& phone) {
                           // Paid until yesterday and retained for six more days, which puts seven
                           // days between the two dates.
                           phone.status = DeviceStatus::expired;
                           phone.daysLeft = 0;
                           phone.paidUntil = Clock::current().now().addDays(-1);
                           phone.retainedUntil = Clock::current().now().addDays(6);
                       }),
});

}  // namespace
