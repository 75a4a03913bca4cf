/*
 * Reads one upgrade choice: the target plan as a nested record, and the amounts in cents from the
 * option's own keys.
 */
#include "records/api_upgrade_option.h"

using namespace Qt::Literals::StringLiterals;

ApiPlan ApiUpgradeOption::plan() const {
    // The default object holds an empty "id" text instead of lacking the key, so even a strict
    // read of "id" finds a text.
    return ApiPlan(strictObject("plan"_L1).value_or(QJsonObject{{"id"_L1, QString()}}));
}

qint64 ApiUpgradeOption::creditCents() const { return integer("credit_cents"_L1); }
qint64 ApiUpgradeOption::remainingPriceCents() const { return integer("remaining_price_cents"_L1); }
qint64 ApiUpgradeOption::dueCents() const { return integer("due_cents"_L1); }
qint64 ApiUpgradeOption::leftoverCents() const { return integer("leftover_cents"_L1); }
qint64 ApiUpgradeOption::nextPeriodPriceCents() const { return integer("next_period_price_cents"_L1); }
