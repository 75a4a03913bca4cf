#pragma once

#include "records/api_record.h"
#include "records/api_upgrade_option.h"

// What moving a phone to a bigger plan would cost.
class ApiUpgradeQuote : public ApiRecord {
public:
    using ApiRecord::ApiRecord;

    bool upgradable() const;   // true by default
    QList<ApiUpgradeOption> options() const;
    QString term() const;      // the term the phone runs on
    std::optional<QDateTime> renewsOn() const;
    int purchasedDays() const;
    double remainingDays() const;   // 0 when not sent
    qint64 spentCents() const;
    qint64 creditCents() const;
    qint64 walletBalanceCents() const;
};
