// Where the phone records meet areas that are not built yet: pictures and the last screen,
// file and install queues, in-app notifications, sharing and the wallet.

#include "state/app_state.h"

void AppState::startPreviewFetch(const QString&, const QString&, const std::optional<QDateTime>&) { ++previewFetches_; }

void AppState::startLastScreenLoad(const QString&) { ++lastScreenLoads_; }

void AppState::dropTransferQueue(const QString& id) { forgetHooks_.append(QStringLiteral("transfers ") + id); }

void AppState::dropInstallQueue(const QString& id) { forgetHooks_.append(QStringLiteral("installs ") + id); }

void AppState::removeNotificationsOf(const QString& id) { forgetHooks_.append(QStringLiteral("notifications ") + id); }

void AppState::resolveTransferOffer(const std::optional<QString>& deviceId, const std::optional<QString>& transferId) {
    settledNotices_.append(QStringLiteral("transfer %1 %2").arg(deviceId.value_or("-"), transferId.value_or("-")));
}

void AppState::resolveInvitation(const std::optional<QString>& deviceId, const std::optional<QString>& shareId) {
    settledNotices_.append(QStringLiteral("share %1 %2").arg(deviceId.value_or("-"), shareId.value_or("-")));
}

void AppState::resolveRenewal(const QString& deviceId) { settledNotices_.append(QStringLiteral("renewal ") + deviceId); }

bool AppState::walletAvailable() const { return true; }
