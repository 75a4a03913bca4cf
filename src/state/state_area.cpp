/*
 * Supplies do-nothing defaults, so an area overrides just what concerns it.
 */
#include "state/state_area.h"

QCoro::Task<> StateArea::loadForSession(LoadWave) { co_return; }

void StateArea::forgetPhone(const QString&) {}
