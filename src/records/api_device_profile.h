#pragma once

#include "records/api_record.h"

#include <QHash>

// A device model that phones can present themselves as.
class ApiDeviceProfile : public ApiRecord {
public:
    using ApiRecord::ApiRecord;

    // The profiles of a listing answer: its "profiles", else "device_profiles", else "items",
    // keeping the objects with a text "id". Anything else reads as no profiles; never a fault.
    static QList<ApiDeviceProfile> listFrom(const QJsonValue& answer);

    QString id() const;
    QString name() const;   // the id when not sent
    // Android version → whether the profile is complete for it; true only for the JSON true.
    QHash<QString, bool> complete() const;
    // Looked up as given, then in its bare form ("Android 14" and "android14" → "14").
    bool completeFor(const QString& androidVersion) const;

private:
    static QString bare(const QString& version);
};
