#pragma once

#include "records/api_record.h"

// One invoice (a purchase, renewal or upgrade) or wallet top-up receipt.
class ApiInvoice : public ApiRecord {
public:
    using ApiRecord::ApiRecord;

    QString id() const;
    QString kind() const;       // "purchase" by default; "topup" for a wallet top-up
    QString status() const;     // "paid", "refunded", "failed", …
    QString provider() const;   // "stripe" (card), "play" (Google Play), "dev" (test payments)
    QString number() const;
    std::optional<QDateTime> at() const;   // when it was issued
    std::optional<QDateTime> periodStart() const;
    std::optional<QDateTime> periodEnd() const;
    QString plan() const;
    QString term() const;
    QString deviceId() const;
    QString deviceName() const;
    QString couponCode() const;
    QString cardBrand() const;
    QString cardLast4() const;
    qint64 amountCents() const;   // the total charged
    qint64 discountCents() const;
    qint64 amountRefundedCents() const;
    qint64 walletCentsUsed() const;   // the part of the total paid from the wallet
    qint64 cardCents() const;         // the rest
    bool viaPlay() const;
    // A paid wallet top-up by card or test payment; Google Play top-ups never are.
    bool isRefundableTopUp() const;
};
