#pragma once

#include "models/plan.h"

// One plan that a phone can move to, with what the move costs.
struct UpgradeOption {
    Plan plan;
    qint64 creditCents = 0;
    qint64 remainingPriceCents = 0;
    qint64 dueCents = 0;   // what the upgrade costs now
    qint64 leftoverCents = 0;
    qint64 nextPeriodPriceCents = 0;
};
