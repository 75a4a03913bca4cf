/*
 * Reads an invoice or receipt and derives a few facts from it: the part charged to a card, whether
 * Google Play handled it, and whether it is a top-up that can be refunded. The derived values call
 * the plain accessors, so the defaults set there apply to them as well.
 */
#include "records/api_invoice.h"

#include "util/saturating.h"

using namespace Qt::Literals::StringLiterals;

QString ApiInvoice::id() const { return requiredText("id"_L1); }
QString ApiInvoice::kind() const { return text("kind"_L1, QStringLiteral("purchase")); }
QString ApiInvoice::status() const { return text("status"_L1); }
QString ApiInvoice::provider() const { return text("provider"_L1); }
QString ApiInvoice::number() const { return text("number"_L1); }
std::optional<QDateTime> ApiInvoice::at() const { return time("at"_L1); }
std::optional<QDateTime> ApiInvoice::periodStart() const { return time("period_start"_L1); }
std::optional<QDateTime> ApiInvoice::periodEnd() const { return time("period_end"_L1); }
QString ApiInvoice::plan() const { return text("plan"_L1); }
QString ApiInvoice::term() const { return text("term"_L1); }
QString ApiInvoice::deviceId() const { return text("device_id"_L1); }
QString ApiInvoice::deviceName() const { return text("device_name"_L1); }
QString ApiInvoice::couponCode() const { return text("coupon_code"_L1); }
QString ApiInvoice::cardBrand() const { return text("card_brand"_L1); }
QString ApiInvoice::cardLast4() const { return text("card_last4"_L1); }
qint64 ApiInvoice::amountCents() const { return integer("amount_cents"_L1); }
qint64 ApiInvoice::discountCents() const { return integer("discount_cents"_L1); }
qint64 ApiInvoice::amountRefundedCents() const { return integer("amount_refunded_cents"_L1); }
qint64 ApiInvoice::walletCentsUsed() const { return integer("wallet_cents_used"_L1); }

// Amounts are clamped to 64 bits when read; their difference may still not fit.
qint64 ApiInvoice::cardCents() const { return saturating::difference(amountCents(), walletCentsUsed()); }

// The match is exact, so "Play" with a capital gives false.
bool ApiInvoice::viaPlay() const { return provider() == "play"_L1; }

bool ApiInvoice::isRefundableTopUp() const {
    // The local hides the method of the same name, so this-> is needed to call it.
    const QString provider = this->provider();
    // All three conditions must hold. An invoice without a "kind" reads as a purchase and gives
    // false, and so does a top-up whose status has become "refunded".
    return kind() == "topup"_L1 && status() == "paid"_L1 && (provider == "stripe"_L1 || provider == "dev"_L1);
}
