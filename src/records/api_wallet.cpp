/*
 * Reads the wallet's balance and its two payment switches, which count as on unless sent as false.
 */
#include "records/api_wallet.h"

using namespace Qt::Literals::StringLiterals;

qint64 ApiWallet::balanceCents() const { return integer("balance_cents"_L1); }
bool ApiWallet::cardPaymentsEnabled() const { return flag("card_payments_enabled"_L1, true); }
bool ApiWallet::playEnabled() const { return flag("play_enabled"_L1, true); }
