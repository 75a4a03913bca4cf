/*
 * Reads the outcome of a coupon check, with its amounts in whole cents.
 */
#include "records/api_coupon_preview.h"

using namespace Qt::Literals::StringLiterals;

QString ApiCouponPreview::code() const { return text("code"_L1); }
QString ApiCouponPreview::description() const { return text("description"_L1); }
qint64 ApiCouponPreview::totalCents() const { return integer("total_cents"_L1); }
qint64 ApiCouponPreview::discountCents() const { return integer("discount_cents"_L1); }

bool ApiCouponPreview::isLifetime() const {
    // The kind is tested before the text, so a missing or numeric duration gives false; the
    // comparison is case-sensitive, so "Lifetime" does not match.
    const QJsonValue duration = at("duration"_L1);
    return duration.isString() && duration.toString() == "lifetime"_L1;
}
