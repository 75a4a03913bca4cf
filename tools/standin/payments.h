#pragma once

#include "reply.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>

class Accounts;
class Catalogue;
class Router;
class StandinClock;
struct Request;
struct Seed;

// The account's money beside the balance: wallet activity, top-ups charged to saved cards,
// the saved cards themselves, coupon quotes, and a small card payment provider under
// "/provider/" that turns card details into payment-method tokens.
//
// A top-up repeated with the same Idempotency-Key and body gets the first answer and charges
// nothing again; the same key with another body is refused (409 "idempotency_conflict").
// Cards are saved only from tokens this provider issued. A seed card with "requires_action"
// refuses every charge with 402 "payment_action_required" and a "provider_ref".
class Payments {
public:
    // The balance lives with the phones, which pay from it.
    using Balance = std::function<qint64&(const QString& accountId)>;
    using CardPaymentsOn = std::function<bool()>;

    Payments(StandinClock& clock, const Catalogue& catalogue, Balance balance, CardPaymentsOn cardPaymentsOn);

    // Seed: per account "cards" [{"id", "brand", "last4", "default", "requires_action"}] and
    // "wallet_activity" (entries as the service sends them, "created_days_ago" for their time);
    // the provider's key is "payment_options"."stripe_publishable_key"; "coupons" [{"code",
    // "percent_off", "duration" ("once" or "lifetime"), "description", "plans", "terms" (what
    // it applies to; all when absent), "state" ("expired", "used" or "invalid" to refuse it)}].
    void load(const Seed& seed, const Accounts& accounts);
    void addRoutes(Router& router);
    // "/__standin/payments/charges": every charge made since the reset.
    void addControlRoutes(Router& router);

    // The quote of a coupon for one term of a plan: {"code", "description", "discount_cents",
    // "total_cents", "duration"}. Throws a Refusal: "coupon_invalid" for a code it does not know,
    // "coupon_expired", "coupon_used", "coupon_not_applicable" for another plan or term.
    QJsonObject couponQuote(const QString& code, const QString& planId, const QString& termId) const;

    // The one card number the provider declines.
    static constexpr char declinedNumber[] = "4000000000000002";

    // Told of each top-up charged, with its receipt as the invoices list shows it.
    std::function<void(const QString& accountId, const QJsonObject& receipt)> onReceipt;

private:
    struct Card {
        QString id;
        QString brand;
        QString last4;
        bool isDefault = false;
        bool requiresAction = false;
    };
    struct Answered {
        QByteArray body;   // the request's body, to tell a repeat from another top-up
        Reply reply;
    };

    static QJsonObject cardJson(const Card& card);
    Reply topUp(const Request& request);
    Reply charge(const Request& request);
    Reply addCard(const Request& request);
    Reply removeCard(const Request& request);
    Reply couponPreview(const Request& request) const;
    Reply tokenize(const Request& request);

    StandinClock& clock_;
    const Catalogue& catalogue_;
    Balance balance_;
    CardPaymentsOn cardPaymentsOn_;
    QString publishableKey_;
    QJsonArray coupons_;
    QHash<QString, QList<Card>> cards_;          // account id → saved cards
    QHash<QString, QJsonArray> activity_;        // account id → entries, newest first
    QHash<QString, Answered> topUps_;            // account id + " " + key → the first answer
    QHash<QString, QJsonObject> issued_;         // provider token → its "card"
    QJsonArray charges_;
    int made_ = 0;                               // numbers cards, tokens, receipts and refs
};
