#pragma once

#include "models/upgrade_option.h"
#include "models/upgrade_quote.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

// The plan picked for an upgrade, with the quote it was priced in.
struct UpgradeChoice {
    UpgradeQuote quote;
    UpgradeOption option;
};

// The sheet listing the bigger plans a phone can move to; none when dismissed. Not built yet:
// it offers nothing and completes with none at once.
QCoro::Task<std::optional<UpgradeChoice>> showUpgradeOptions(QWidget* context, QString deviceId);
