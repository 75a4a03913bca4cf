#pragma once

#include <functional>

#include "reply.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

class Router;
struct Request;
struct Seed;

// What is for sale: plans with their price per term, regions with the ICE servers, and the
// ways to pay. All of it is public.
class Catalogue {
public:
    // Throws std::runtime_error for a plan, term or region without its identifier.
    void load(const Seed& seed);
    void addRoutes(Router& router);
    // Test control: "/__standin/catalogue" changes what is for sale until the next reset:
    // {"offers": [{"plan", "term", "price_cents", "list_price_cents", "on_sale", "sale_label"}],
    //  "regions": [{"code", ...}]}, each region's keys laid over the listed one's.
    void addControlRoutes(Router& router);

    bool hasPlan(const QString& id) const;
    bool hasRegion(const QString& code) const;
    bool rootAvailable(const QString& planId) const;
    std::optional<int> termDays(const QString& termId) const;
    // The price of one term of a plan, in cents: the plan's own offer for it (seed "offers"),
    // else the monthly price pro rata scaled by the term's factor.
    std::optional<qint64> termPriceCents(const QString& planId, const QString& termId) const;
    // Whether the region can take a new phone of the plan now.
    bool hasRoom(const QString& regionCode, const QString& planId) const;
    const QJsonArray& iceServers() const { return iceServers_; }
    // The plans as the seed (or a control change) has them, in order.
    const QJsonArray& plans() const { return plans_; }

    // The account-wide card switch the wallet reports, which the payment options follow.
    std::function<bool()> cardPaymentsOn;

private:
    // The plan's seed offer for the term, or an empty object.
    QJsonObject offerOf(const QJsonObject& plan, const QString& termId) const;
    Reply change(const Request& request);

    QJsonArray plans_;
    QJsonArray terms_;
    QJsonArray regions_;
    QJsonArray iceServers_;
    QJsonObject paymentOptions_;
};
