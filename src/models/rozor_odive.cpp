#include "models/rozor_odive.h"

#include "util/clock.h"
#include "util/fmt.h"

#include <algorithm>
#include <cmath>

qint64 RozorOdive::termPriceCents() const { return priceCents >= 0 ? priceCents : term.priceCentsIn(plan); }

QString RozorOdive::priceLine() const { return Fmt::price(termPrice()) + term.suffix(); }

bool RozorOdive::expiringSoon() const {
    if (status == DeviceStatus::expired) return false;
    // On the last day the period counts only while it is still ahead.
    if (daysLeft == 0) return paidUntil > Clock::current().now();
    return daysLeft < 4;
}

double RozorOdive::cycleFraction() const { return std::clamp(double(daysLeft) / term.days(), 0.0, 1.0); }

double RozorOdive::storageFraction() const {
    // A plan without a known size has no fraction to show (and no division by zero).
    if (!storageKnown || plan.storageGb <= 0) return 0;
    return storageUsedGb / plan.storageGb;
}

Retention RozorOdive::retention() const {
    const int days = purchasedDays.value_or(term.days());
    if (days > 30) return Retention::week;
    if (days < 2) return Retention::none;
    return Retention::day;
}

std::optional<int> RozorOdive::setUpPercent() const {
    if (status != DeviceStatus::provisioning || settingUp || !(setUpProgress > 0)) return std::nullopt;
    return int(std::lround(std::clamp(setUpProgress, 0.0, 1.0) * 100));
}

std::optional<QByteArray> RozorOdive::picture() const {
    if (!lastScreen) return thumbnail;
    if (!thumbnail || !thumbnailAt || !lastScreenAt) return lastScreen;
    return *thumbnailAt > *lastScreenAt ? thumbnail : lastScreen;
}
