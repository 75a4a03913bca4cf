#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

// The demo account's top-ups. Its receipts (invoices) and its wallet activity are both built
// from this one table, so a receipt opened from an activity row shows that row's figures.
struct DemoTopUp {
    const char* id;               // the receipt's invoice id
    const char* number;
    double daysAgo;
    const char* provider;
    qint64 cents;
    const char* cardBrand;        // empty: paid without a card
    const char* cardLast4;
    const char* paymentMethodId;  // empty: the card is known by its last four only
    bool wholeRefund;             // status "refunded" without an amount
    qint64 refundedCents;         // a partial refund
    double refundDaysAgo;

    qint64 refunded() const { return wholeRefund ? cents : refundedCents; }
};

// Newest first: a paid one with the default card, a refunded one, a partly refunded one, one
// from the test provider without card fields, one bought in the store app.
const QList<DemoTopUp>& demoTopUps();

// The invoice of `topUp`, "at_days_ago" unresolved.
QJsonObject demoTopUpInvoice(const DemoTopUp& topUp);
// Its wallet activity entries, the refund first; times are days before `nowMs`.
QJsonArray demoTopUpActivity(const DemoTopUp& topUp, qint64 nowMs);
