#include "records/api_account_deletion.h"

#include "util/saturating.h"

using namespace Qt::Literals::StringLiterals;

int ApiAccountDeletion::devicesDeleting() const { return saturating::toInt(integer("devices_deleting"_L1)); }
