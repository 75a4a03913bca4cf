#pragma once

#include <functional>

#include "reply.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

class Router;
struct Seed;

// What is for sale: plans with their price per term, regions with the ICE servers, and the
// ways to pay. All of it is public.
class Catalogue {
public:
    // Throws std::runtime_error for a plan, term or region without its identifier.
    void load(const Seed& seed);
    void addRoutes(Router& router);

    bool hasPlan(const QString& id) const;
    bool hasRegion(const QString& code) const;
    bool rootAvailable(const QString& planId) const;
    std::optional<int> termDays(const QString& termId) const;
    // The price of one term of a plan, in cents.
    std::optional<qint64> termPriceCents(const QString& planId, const QString& termId) const;
    const QJsonArray& iceServers() const { return iceServers_; }

    // The account-wide card switch the wallet reports, which the payment options follow.
    std::function<bool()> cardPaymentsOn;

private:
    QJsonArray plans_;
    QJsonArray terms_;
    QJsonArray regions_;
    QJsonArray iceServers_;
    QJsonObject paymentOptions_;
};
