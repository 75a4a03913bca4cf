/*
 * Reads a subscription's term, price, renewal and coupon. A price or auto-renew that was not sent
 * reads as 0 or false, so these accessors alone cannot show that a key was left out.
 */
#include "records/api_subscription.h"

#include "util/saturating.h"

using namespace Qt::Literals::StringLiterals;

QString ApiSubscription::term() const { return text("term"_L1); }
qint64 ApiSubscription::priceCents() const { return integer("price_cents"_L1); }
bool ApiSubscription::autoRenew() const { return flag("auto_renew"_L1, false); }
std::optional<QDateTime> ApiSubscription::renewsOn() const { return time("renews_on"_L1); }
std::optional<QDateTime> ApiSubscription::retainedUntil() const { return time("retained_until"_L1); }

std::optional<int> ApiSubscription::purchasedDays() const {
    // An empty result is passed on, so no stated length stays distinct from 0 days.
    const auto days = wire::integerIfPresent(json(), "purchased_days"_L1);
    return days ? std::optional<int>(saturating::toInt(*days)) : std::nullopt;
}

std::optional<QJsonObject> ApiSubscription::coupon() const { return strictObject("coupon"_L1); }

QString ApiSubscription::couponCode() const {
    // Goes through the strict coupon(), so a "coupon" of the wrong kind is a fault here too.
    const auto object = coupon();
    return object ? wire::text(*object, "code"_L1) : QString();
}
