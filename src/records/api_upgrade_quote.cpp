/*
 * Reads an upgrade quote from its JSON: whether a move is possible, the plans on offer as nested
 * records, and the figures for the current period.
 */
#include "records/api_upgrade_quote.h"

#include "util/saturating.h"

using namespace Qt::Literals::StringLiterals;

bool ApiUpgradeQuote::upgradable() const { return flag("upgradable"_L1, true); }
// One entry that is not an object fails the whole list instead of being left out.
QList<ApiUpgradeOption> ApiUpgradeQuote::options() const { return records<ApiUpgradeOption>("options"_L1); }
QString ApiUpgradeQuote::term() const { return text("term"_L1); }
std::optional<QDateTime> ApiUpgradeQuote::renewsOn() const { return time("renews_on"_L1); }
int ApiUpgradeQuote::purchasedDays() const { return saturating::toInt(integer("purchased_days"_L1)); }
// Stays a real number, so 12.5 days keep their half, where purchasedDays() would give 12.
double ApiUpgradeQuote::remainingDays() const { return optionalReal("remaining_days"_L1).value_or(0.0); }
qint64 ApiUpgradeQuote::spentCents() const { return integer("spent_cents"_L1); }
qint64 ApiUpgradeQuote::creditCents() const { return integer("credit_cents"_L1); }
qint64 ApiUpgradeQuote::walletBalanceCents() const { return integer("wallet_balance_cents"_L1); }
