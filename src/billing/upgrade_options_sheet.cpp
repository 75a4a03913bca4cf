#include "billing/upgrade_options_sheet.h"

QCoro::Task<std::optional<UpgradeChoice>> showUpgradeOptions(QWidget*, QString) { co_return std::nullopt; }
