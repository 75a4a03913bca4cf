#pragma once

#include "widgets/placeholder_page.h"

#include <QtGlobal>
#include <qcoro/qcorotask.h>

#include <optional>

// The wallet's add-money sheet, until it is built: it names the amount it was opened for.
class TopUpSheet : public PlaceholderPage {
public:
    explicit TopUpSheet(std::optional<qint64> shortfallCents, QWidget* parent = nullptr);
    std::optional<qint64> shortfallCents() const { return shortfallCents_; }

private:
    std::optional<qint64> shortfallCents_;
};

// Opens the add-money sheet with `shortfallCents` preset, only while the account has a
// wallet; completes when it closes.
QCoro::Task<> showTopUpSheet(QWidget* context, std::optional<qint64> shortfallCents = std::nullopt);
