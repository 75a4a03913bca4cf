#pragma once

#include "models/billing_term.h"
#include "models/device_status.h"
#include "models/plan.h"
#include "models/region.h"
#include "models/restart_schedule.h"
#include "models/retention.h"
#include "models/shared_from.h"
#include "models/stream_preference.h"
#include "models/suspension_reason.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// The app's record of one rented phone. The application state builds it from the service's
// device and subscription and changes it in place; screens only read it. Derived values are
// computed on every read.
struct RozorOdive {
    QString id;
    QString name;
    QString model;
    std::optional<QString> modelProfile;   // none is not "": without one the default profile applies
    QString androidVersion;
    std::optional<RestartSchedule> restartSchedule;
    std::optional<SharedFrom> sharedFrom;
    int shareCount = 0;
    QString deviceCode;
    Region region;
    QString androidLabel;   // "Android 14"
    Plan plan;
    DeviceStatus status = DeviceStatus::offline;
    bool upgrading = false;
    double storageUsedGb = 0;
    bool storageKnown = false;
    QDateTime paidUntil;
    int daysLeft = 0;       // whole days until paidUntil, never negative
    BillingTerm term = BillingTerm::month;
    bool rootEnabled = false;
    std::optional<QByteArray> thumbnail;
    std::optional<QString> thumbnailEtag;
    std::optional<QDateTime> thumbnailAt;
    std::optional<double> thumbnailAspect;
    std::optional<QByteArray> lastScreen;
    std::optional<QDateTime> lastScreenAt;
    std::optional<double> lastScreenAspect;
    double setUpProgress = 1.0;   // 0..1 while provisioning
    bool settingUp = false;       // provisioning reached its final step
    std::optional<QDateTime> retainedUntil;
    std::optional<int> purchasedDays;
    bool autoRenew = true;
    StreamPreference stream;
    qint64 recentUse = 0;         // ordering key of the recently-used order
    qint64 priceCents = -1;       // the subscription's price of one term; -1 when unknown
    QString couponCode;
    std::optional<SuspensionReason> suspensionReason;

    friend bool operator==(const RozorOdive&, const RozorOdive&) = default;

    // The subscription's price when known (0 included), else the catalogue's for the term.
    qint64 termPriceCents() const;
    double termPrice() const { return termPriceCents() / 100.0; }
    QString priceLine() const;   // "$9.99/mo"

    // The paid period ends within days (or hours, on its last day) and the phone is not expired.
    bool expiringSoon() const;
    double cycleFraction() const;
    double storageFraction() const;
    bool storageCaution() const { return storageFraction() >= 0.85; }
    Retention retention() const;
    std::optional<int> setUpPercent() const;
    // The newer of the service's thumbnail and the locally captured screen.
    std::optional<QByteArray> picture() const;
};
