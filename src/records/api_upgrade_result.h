#pragma once

// A successful upgrade. It carries nothing: the upgrade operation makes one once the service
// has accepted the request.
class ApiUpgradeResult {};
