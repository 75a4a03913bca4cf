/*
 * Names the recipient of a share, preferring the account number over the email.
 */
#include "models/device_share.h"

#include "util/account_number.h"

QString DeviceShare::who() const { return accountNumber ? AccountNumber::format(*accountNumber) : email; }
