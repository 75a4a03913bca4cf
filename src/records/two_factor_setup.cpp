/*
 * Reads the two texts that start an authenticator set-up.
 */
#include "records/two_factor_setup.h"

using namespace Qt::Literals::StringLiterals;

QString TwoFactorSetup::otpauthUrl() const { return text("otpauth_url"_L1); }
QString TwoFactorSetup::secret() const { return text("secret"_L1); }
