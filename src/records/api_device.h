#pragma once

#include "models/stream_preference.h"
#include "records/api_record.h"
#include "records/api_shared_from.h"
#include "records/api_thumbnail.h"
#include "records/api_transfer.h"

// One rented phone as the service reports it.
class ApiDevice : public ApiRecord {
public:
    using ApiRecord::ApiRecord;

    QString id() const;
    QString name() const;
    QString model() const;
    bool carriesModel() const;   // the key is there, even with null
    std::optional<QString> modelProfile() const;
    bool modelOnDevice() const;
    QString androidVersion() const;
    QString deviceCode() const;
    QString region() const;      // "region", else "region_code"
    QString planId() const;      // "plan" as a text or its "id", else "plan_id"
    QString state() const;       // wire name, "offline" by default
    int stateProgress() const;   // set-up progress in percent
    std::optional<QString> suspensionReason() const;
    bool rootEnabled() const;
    bool upgrading() const;
    bool deleting() const;
    std::optional<int> purchasedDays() const;
    int shareCount() const;
    std::optional<QDateTime> createdAt() const;
    std::optional<QDateTime> lastUsedAt() const;
    std::optional<ApiSharedFrom> sharedFrom() const;
    std::optional<ApiTransfer> pendingTransfer() const;
    std::optional<ApiThumbnail> thumbnail() const;
    std::optional<QJsonObject> restartSchedule() const;   // raw
    bool carriesRestartSchedule() const;   // tells a present null (no schedule) from an absent key
    StreamPreference stream() const;
    bool carriesStream() const;
};
