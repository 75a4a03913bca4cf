#pragma once

#include "models/billing_term.h"
#include "models/upgrade_option.h"

#include <QDateTime>
#include <QList>

// What moving a phone to a bigger plan would cost, as the service states it.
struct UpgradeQuote {
    BillingTerm term;
    QDateTime renewsOn;   // local time
    double remainingDays = 0;
    qint64 creditCents = 0;   // value of the unused time
    bool upgradable = true;
    QList<UpgradeOption> options;

    // The remaining days rounded up ("1 day", "N days"), or "less than a day" below one.
    QString remainingDaysLabel() const;
};
