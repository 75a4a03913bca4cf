// The plan upgrade of the seed account's "Shop" (a week of Lite) over the phones: the bill to
// confirm, with something due and with a credit that covers it all; the phone being rebuilt
// and back online; its subscription page while it is rebuilt. And one renewal row for each need.
#include "gallery_screen.h"

#include "billing/renewal_row.h"
#include "billing/subscription_screen.h"
#include "billing/subscription_upgrade.h"
#include "models/rozor_odive.h"
#include "shell/shell_tab.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/catalogue_area.h"
#include "state/phones_area.h"
#include "state/subscriptions_area.h"
#include "state/wallet_area.h"
#include "theme/app_colors.h"
#include "util/clock.h"
#include "util/detach.h"
#include "widgets/primary_button.h"

#include <QPointer>
#include <QVBoxLayout>

namespace {

const QString galleryUpgradePhone = QStringLiteral("ph-1002");

UpgradeOption galleryOptionFor(const UpgradeQuote& quote, const QString& planId) {
    for (const UpgradeOption& option : quote.options)
        if (option.plan.id == planId) return option;
    return quote.options.value(0);
}

// Reads the wallet and the quote first, so the bill shows its balance.
QCoro::Task<> openUpgradeReview(QPointer<QWidget> context, AppState* state, bool nothingDue) {
    try {
        co_await state->wallet().loadWallet();
    } catch (...) {
    }
    const UpgradeQuote quote = co_await state->subscriptions().upgradeQuote(galleryUpgradePhone);
    UpgradeOption option = galleryOptionFor(quote, QStringLiteral("cloud"));
    if (nothingDue) {
        // A credit above the price: the rest goes to the balance.
        option.creditCents = option.remainingPriceCents + 250;
        option.leftoverCents = 250;
        option.dueCents = 0;
    }
    if (context) co_await showUpgradeReview(context, galleryUpgradePhone, quote, option);
}

// Shown on this state's record only, so the stand-in behind the gallery stays as seeded. A
// reload of the list may put the record back meanwhile: the screen is ready once it holds.
void galleryRebuilding(AppState& state) {
    RozorOdive* phone = state.phones().findDevice(galleryUpgradePhone);
    if (!phone || phone->status == DeviceStatus::upgrading) return;
    phone->status = DeviceStatus::upgrading;
    phone->upgrading = true;
    state.notifyListeners();
}

QCoro::Task<> openUpgraded(QPointer<QWidget> context, AppState* state) {
    const UpgradeQuote quote = co_await state->subscriptions().upgradeQuote(galleryUpgradePhone);
    const UpgradeOption option = galleryOptionFor(quote, QStringLiteral("cloud"));
    const Plan before = state->phones().device(galleryUpgradePhone).plan;
    if (context) co_await showUpgraded(context, galleryUpgradePhone, before, option);
}

GalleryScreen reviewScreen(const QString& name, bool nothingDue) {
    return gallery::overShell(name, ShellTab::devices,
        [nothingDue](QWidget* shell, GalleryContext& context) {
            detach(openUpgradeReview(shell, &context.state, nothingDue), QStringLiteral("gallery"));
        },
        [](const QWidget* top) {
            const auto* sheet = top->findChild<UpgradeReviewSheet*>();
            return sheet && sheet->confirmButton()->label() != QStringLiteral("Checking balance…");
        });
}

GalleryScreen upgradedScreen(const QString& name, bool rebuilding) {
    return gallery::overShell(name, ShellTab::devices,
        [](QWidget* shell, GalleryContext& context) {
            detach(openUpgraded(shell, &context.state), QStringLiteral("gallery"));
        },
        [rebuilding](const QWidget* top) {
            const auto* sheet = top->findChild<UpgradedSheet*>();
            if (!sheet) return false;
            if (!rebuilding) return sheet->back();
            galleryRebuilding(AppScope::read(top));
            return !sheet->back();
        });
}

// The subscription page of "Shop" while it is rebuilt as a Cloud.
GalleryScreen upgradingPage() {
    return {.name = QStringLiteral("subscription-upgrading"),
            .frame = GalleryScreen::Frame::root,
            .signedIn = true,
            .build = [](GalleryContext&) -> QWidget* { return new SubscriptionScreen(galleryUpgradePhone); },
            .shown = {},
            .ready =
                [](const QWidget* screen) {
                    AppState& state = AppScope::read(screen);
                    if (RozorOdive* phone = state.phones().findDevice(galleryUpgradePhone); phone && phone->plan.id != u"cloud") {
                        phone->plan = state.catalogue().phonePlan(QStringLiteral("cloud"));
                        SubscriptionsArea::switchTerm(*phone, phone->term);   // priced as a Cloud
                        state.notifyListeners();
                    }
                    galleryRebuilding(state);
                    const auto* page = qobject_cast<const SubscriptionScreen*>(screen);
                    return page && page->showsPhone();
                },
            .size = std::nullopt};
}

// One row per need, made from the seed's phones with the dates each need comes with.
QWidget* renewalRows(GalleryContext& context) {
    const QDateTime now = Clock::current().now();
    const QList<RozorOdive>& phones = context.state.phones().devices();
    RozorOdive expired = phones.value(2);
    expired.status = DeviceStatus::expired;
    expired.retainedUntil = now.addSecs(36 * 3600);
    RozorOdive autoRenewOff = phones.value(1);
    autoRenewOff.autoRenew = false;
    autoRenewOff.daysLeft = 2;
    autoRenewOff.paidUntil = now.addDays(2);
    RozorOdive lastDay = phones.value(0);
    lastDay.daysLeft = 0;
    lastDay.paidUntil = now.addSecs(5 * 3600 + 40 * 60);
    RozorOdive covered = phones.value(0);
    covered.name = QStringLiteral("Covered phone");
    covered.daysLeft = 3;
    covered.paidUntil = now.addDays(3);

    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(8);
    const RenewalRow::Actions actions{[] {}, [](qint64) {}, [](QWidget*) {}};
    column->addWidget(new RenewalRow(expired, RenewalNeed::stopped, expired.termPriceCents(), 150, actions, page));
    column->addWidget(new RenewalRow(autoRenewOff, RenewalNeed::act, 0, 2500, actions, page));
    column->addWidget(new RenewalRow(lastDay, RenewalNeed::topUp, 849, 150, actions, page));
    column->addWidget(new RenewalRow(covered, RenewalNeed::none, 0, 2500, actions, page));
    column->addStretch(1);
    return page;
}

const bool upgradeScreensAdded = gallery::add({
    reviewScreen(QStringLiteral("upgrade-review"), false),
    reviewScreen(QStringLiteral("upgrade-review-nothing-due"), true),
    upgradedScreen(QStringLiteral("upgraded-rebuilding"), true),
    upgradedScreen(QStringLiteral("upgraded-back-online"), false),
    upgradingPage(),
    GalleryScreen{.name = QStringLiteral("renewal-rows"), .signedIn = true, .build = renewalRows, .shown = {}, .ready = {}},
});

}  // namespace
