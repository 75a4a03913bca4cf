#pragma once

#include "models/term_offer.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A plan for sale with the service's prices per term. Money is kept in cents; monthlyPrice()
// gives the currency units that the price texts show.
struct Plan {
    QString id{};
    QString name{};
    int vcpu = 0;
    int ramGb = 0;
    int storageGb = 0;
    qint64 monthlyCents = 0;     // price of 30 days
    bool popular = false;
    QStringList androidVersions{}; // as shown: "Android 14", newest first
    bool rootAvailable = false;
    std::optional<int> streamFps{};
    QList<TermOffer> terms{};      // in the service's order
    // Stands in for a plan the catalogue does not list: only the id is real, so it is never
    // priced, offered or shown with root access.
    bool unknown = false;

    double monthlyPrice() const { return double(monthlyCents) / 100; }

    // The first offer of that term id; none for none.
    std::optional<TermOffer> offer(const std::optional<QString>& termId) const;
    QString specLine() const;   // "4 vCPU · 8 GB RAM · 64 GB"

    friend bool operator==(const Plan&, const Plan&) = default;
};
