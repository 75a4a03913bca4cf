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

const RozorOdive* DevicesBanners::storageLowPhone(const AppState& state) {
    for (const RozorOdive& phone : state.phones().devices())
        if (phone.storageCaution()) return &phone;
    return nullptr;
}

QString DevicesBanners::storageTitle(const RozorOdive& phone) { return phone.name + QStringLiteral(" is low on storage"); }

QString DevicesBanners::storageMessage(const RozorOdive& phone) {
    return Fmt::storageSpaced(phone.storageUsedGb, phone.plan.storageGb) + QStringLiteral(" used; free up space");
}

QStringList DevicesBanners::keysOf(const AppState& state, QString* storageKey) {
    QStringList keys;
    // The line tells since when, so it is compared as shown.
    if (IncidentBanner::wanted(state)) {
        const QList<NewsPost>& incidents = state.content().incidents();
        keys << QStringLiteral("incident:") + incidents.front().title + u'|' + IncidentBanner::statusLine(incidents) + u'|' +
                    IncidentBanner::target(incidents) + (IncidentBanner::colorFor(incidents).token() == &AppColors::error ? u'!' : u'.');
    }
    if (const QStringList renewals = RenewalPanel::renewalsOf(state); !renewals.isEmpty()) {
        keys << QStringLiteral("renewals:") + renewals.join(u',');
    } else if (const RozorOdive* low = storageLowPhone(state)) {
        keys << QStringLiteral("storage");
        *storageKey = low->id + u'|' + storageTitle(*low) + u'|' + storageMessage(*low);
    }
    for (const ShareInvitation& invitation : state.sharing().pendingInvitations()) keys << QStringLiteral("invite-") + invitation.id;
    for (const OwnershipTransfer& offer : state.sharing().pendingOwnershipOffers()) keys << QStringLiteral("transfer-") + offer.id;
    return keys;
}

AlertBanner* DevicesBanners::alertFor(const RozorOdive& phone) {
    const QString id = phone.id;
    return new AlertBanner(storageTitle(phone), storageMessage(phone), &AppColors::warning, [this, id] {
        if (actions_.openPhone) actions_.openPhone(id);
    });
}

void DevicesBanners::refresh(const AppState& state) {
    QString storageKey;
    const QStringList keys = keysOf(state, &storageKey);
    if (keys == keys_ && storageKey == storageKey_) return;
    keys_ = keys;
    storageKey_ = storageKey;
    // A banner may be what asked for this refresh: old ones leave after the event.
    while (QLayoutItem* item = column_->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    storage_ = nullptr;

    if (IncidentBanner::wanted(state)) column_->addWidget(new IncidentBanner(state.content().incidents()));
    if (const QStringList renewals = RenewalPanel::renewalsOf(state); !renewals.isEmpty()) {
        RenewalPanelActions panel;
        panel.openPhone = actions_.openSubscription;
        if (state.wallet().canAddMoney()) panel.addMoney = actions_.addMoney;
        panel.showRest = actions_.openNotifications;
        column_->addWidget(new RenewalPanel(renewals, panel));
    } else if (const RozorOdive* low = storageLowPhone(state)) {
        storage_ = alertFor(*low);
        column_->addWidget(storage_);
    }
    for (const ShareInvitation& invitation : state.sharing().pendingInvitations()) column_->addWidget(new InvitationBanner(invitation));
    for (const OwnershipTransfer& offer : state.sharing().pendingOwnershipOffers()) column_->addWidget(new TransferBanner(offer));
    setVisible(!keys_.isEmpty());
    updateGeometry();
}
