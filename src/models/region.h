#pragma once

#include <QString>
#include <QStringList>

#include <optional>

struct Plan;

// A data-centre region with its stock.
struct Region {
    std::optional<QString> soldOutMessage{};
    QString code{};
    QString name{};
    QString zone{};
    bool available = true;
    bool soldOut = false;
    QStringList plansSoldOut{}; // plan ids out of stock here
    std::optional<QString> probeUrl{};
    std::optional<QString> unavailableMessage{};
    // Stands in for a region the catalogue does not list: only the code is real.
    bool unknown = false;

    bool sells(const Plan& plan) const;
    QString outOfStockText(const Plan& plan) const;

    friend bool operator==(const Region&, const Region&) = default;
};
