/*
 * Fills a strip of banners from the app state. refresh() turns what should show into a list of
 * keys and compares it with the last one: equal keys only update the banners in place, different
 * keys empty the column and fill it again. keysOf() and the filling half of refresh() must
 * therefore choose the same banners in the same order. updateShown() decides whether the strip is
 * visible, after a refill and whenever the renewal panel reports a change.
 */
#include "phones/devices_banners.h"

#include "billing/renewal_panel.h"
#include "billing/top_up_sheet.h"
#include "files/sharing_banners.h"
#include "models/rozor_odive.h"
#include "state/app_state.h"
#include "state/content_area.h"
#include "state/phones_area.h"
#include "state/sharing_area.h"
#include "state/wallet_area.h"
#include "theme/app_colors.h"
#include "util/fmt.h"
#include "widgets/alert_banner.h"
#include "widgets/incident_banner.h"

#include <QVBoxLayout>

namespace {

constexpr int bannerSide = 20;   // the grid's side padding
constexpr int bannerGap = 10;

}  // namespace

DevicesBanners::DevicesBanners(DevicesBannerActions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)), column_(new QVBoxLayout(this)) {
    column_->setContentsMargins(bannerSide, 0, bannerSide, 0);
    column_->setSpacing(bannerGap);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    hide();   // an empty strip would still take the body's gap
}

AlertBanner* DevicesBanners::storageBanner() const { return storage_; }
RenewalPanel* DevicesBanners::renewalPanel() const { return renewals_; }

// The limit is inclusive: 3 days left counts, 4 does not unless the phone has expired or is low on
// storage.
bool DevicesBanners::concerns(const RozorOdive& phone) {
    return phone.status == DeviceStatus::expired || phone.daysLeft <= 3 || phone.storageCaution();
}

// Callers use the pointer at once and keep only the phone's id, since the list behind it may
// change.
const RozorOdive* DevicesBanners::storageLowPhone(const AppState& state) {
    for (const RozorOdive& phone : state.phones().devices())
        if (phone.storageCaution()) return &phone;
    return nullptr;
}

QString DevicesBanners::storageTitle(const RozorOdive& phone) { return phone.name + QStringLiteral(" is low on storage"); }

QString DevicesBanners::storageMessage(const RozorOdive& phone) {
    return Fmt::storageSpaced(phone.storageUsedGb, phone.plan.storageGb) + QStringLiteral(" used; free up space");
}

QStringList DevicesBanners::keysOf(const AppState& state, bool renewals) {
    QStringList keys;
    // The line tells since when, so it is compared as shown.
    if (IncidentBanner::wanted(state)) {
        const QList<NewsPost>& incidents = state.content().incidents();
        // A change in title, status line, target or accent gives a new key and so a new banner.
        // front() needs at least one incident, so this is reached only when a banner is wanted.
        keys << QStringLiteral("incident:") + incidents.front().title + u'|' + IncidentBanner::statusLine(incidents) + u'|' +
                    IncidentBanner::target(incidents) + (IncidentBanner::colorFor(incidents).token() == &AppColors::error ? u'!' : u'.');
    }
    if (renewals) {
        // Neither this key nor the storage key names a phone: both banners can take other phones
        // without being made again.
        keys << QStringLiteral("renewals");
    } else if (storageLowPhone(state)) {
        keys << QStringLiteral("storage");
    }
    // One key per id, so an invitation that is answered or newly arrived changes the list and
    // refills the strip.
    for (const ShareInvitation& invitation : state.sharing().pendingInvitations()) keys << QStringLiteral("invite-") + invitation.id;
    for (const OwnershipTransfer& offer : state.sharing().pendingOwnershipOffers()) keys << QStringLiteral("transfer-") + offer.id;
    return keys;
}

AlertBanner* DevicesBanners::alertFor(const RozorOdive& phone) {
    storagePhoneId_ = phone.id;
    // Opens the phone the banner names when tapped: another phone may have taken its place.
    return new AlertBanner(storageTitle(phone), storageMessage(phone), &AppColors::warning, [this] {
        if (actions_.openPhone) actions_.openPhone(storagePhoneId_);
    });
}

void DevicesBanners::showStorageOf(const RozorOdive& phone) {
    storagePhoneId_ = phone.id;
    storage_->setTitle(storageTitle(phone));
    storage_->setMessage(storageMessage(phone));
}

void DevicesBanners::refresh(const AppState& state) {
    QList<RozorOdive> renewals = RenewalPanel::renewalsOf(state);
    RenewalPanel::Actions panel;
    if (actions_.openSubscription) {
        // Holds its own copy of the action and passes on just the phone's id; without an action
        // onRenew stays empty.
        panel.onRenew = [open = actions_.openSubscription](const RozorOdive& phone) { open(phone.id); };
    }
    if (state.wallet().canAddMoney()) panel.onTopUp = actions_.addMoney;
    panel.onShowAll = actions_.openNotifications;

    const QStringList keys = keysOf(state, !renewals.isEmpty());
    // With "renewals" and "invite-7" before and after, a phone going from 3 days left to 2 only
    // reaches the panel through setPhones(). A first refresh with nothing to show also ends here,
    // and the strip stays hidden.
    if (keys == keys_) {
        if (renewals_) renewals_->setPhones(std::move(renewals), std::move(panel));
        if (const RozorOdive* low = storage_ ? storageLowPhone(state) : nullptr) showStorageOf(*low);
        return;
    }
    // Stored before the panel is touched, because updateShown() reads keys_ if the panel signals
    // during the refill.
    keys_ = keys;
    // A banner may be what asked for this refresh: old ones leave after the event. The renewal
    // panel stays while it has phones, keeping its snoozes read.
    while (QLayoutItem* item = column_->takeAt(0)) {
        QWidget* old = item->widget();
        // takeAt() hands over the layout item but not its widget, which is still a child of the
        // strip and needs its own removal.
        delete item;
        if (!old || (old == renewals_ && !renewals.isEmpty())) continue;
        // Deletion is deferred, so the QPointer would go on naming the old panel until then; it is
        // cleared by hand, as storage_ is below.
        if (old == renewals_) renewals_ = nullptr;
        old->hide();
        old->deleteLater();
    }
    storage_ = nullptr;

    if (IncidentBanner::wanted(state)) column_->addWidget(new IncidentBanner(state.content().incidents()));
    if (!renewals.isEmpty()) {
        if (renewals_) {
            renewals_->setPhones(std::move(renewals), std::move(panel));
        } else {
            renewals_ = new RenewalPanel(std::move(renewals), std::move(panel));
            // Connected only where the panel is made; a kept panel still has its connection, and a
            // second one would call updateShown() twice.
            connect(renewals_, &RenewalPanel::shownChanged, this, &DevicesBanners::updateShown);
        }
        column_->addWidget(renewals_);
    } else if (const RozorOdive* low = storageLowPhone(state)) {
        storage_ = alertFor(*low);
        column_->addWidget(storage_);
    }
    for (const ShareInvitation& invitation : state.sharing().pendingInvitations()) column_->addWidget(new InvitationBanner(invitation));
    for (const OwnershipTransfer& offer : state.sharing().pendingOwnershipOffers()) column_->addWidget(new TransferBanner(offer));
    updateShown();
}

void DevicesBanners::updateShown() {
    const bool onlyRenewals = keys_.size() == 1 && keys_.front() == u"renewals";
    // A panel with no phones left to show hides the strip only when it is the sole key. With
    // "invite-7" beside it the strip stays for the invitation.
    setVisible(!keys_.isEmpty() && !(onlyRenewals && renewals_ && renewals_->shownPhones().isEmpty()));
    updateGeometry();
}
