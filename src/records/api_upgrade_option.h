#pragma once

#include "records/api_plan.h"
#include "records/api_record.h"

// One plan that a phone can move to, with what the move costs.
class ApiUpgradeOption : public ApiRecord {
public:
    using ApiRecord::ApiRecord;

    ApiPlan plan() const;   // a plan with an empty id and name when not sent
    qint64 creditCents() const;
    qint64 remainingPriceCents() const;
    qint64 dueCents() const;   // what the upgrade costs now
    qint64 leftoverCents() const;
    qint64 nextPeriodPriceCents() const;
};
