/*
 * Compares the running version with the service's two limits; an empty limit never holds.
 */
#include "models/app_release.h"

#include "models/app_version.h"

bool AppRelease::blocks() const { return !minimum.isEmpty() && AppVersion::isBelow(minimum); }
bool AppRelease::isNewerThan() const { return !latest.isEmpty() && AppVersion::isBelow(latest); }
