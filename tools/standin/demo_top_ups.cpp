/*
 * Holds the demo account's table of top-ups and turns one row into either an invoice or its wallet
 * activity entries. Both builders read the same row and the activity carries the invoice's id, so
 * the two views agree. Invoices keep their age in days, while activity times are worked out from
 * the caller's clock.
 */
#include "demo_top_ups.h"

#include "standin_clock.h"

#include <QJsonObject>

#include <cmath>

const QList<DemoTopUp>& demoTopUps() {
    // Built on the first call and shared afterwards, so the returned reference stays valid. The
    // values follow the field order of DemoTopUp.
    static const QList<DemoTopUp> table = {
        {"inv_topup_101", "ORV-R-0101", 3, "stripe", 1999, "visa", "4242", "pm_demo_visa", false, 0, 0},
        {"inv_topup_102", "ORV-R-0102", 9, "stripe", 2500, "mastercard", "4444", "", true, 0, 7},
        {"inv_topup_103", "ORV-R-0103", 15, "stripe", 1000, "visa", "4242", "pm_demo_visa", false, 300, 12},
        {"inv_topup_104", "ORV-R-0104", 18, "dev", 500, "", "", "", false, 0, 0},
        {"inv_topup_play_1", "ORV-R-0098", 47, "play", 999, "", "", "", false, 0, 0},
    };
    return table;
}

QJsonObject demoTopUpInvoice(const DemoTopUp& topUp) {
    QJsonObject invoice{{"id", topUp.id},
                        {"kind", "topup"},
                        {"status", topUp.wholeRefund ? "refunded" : "paid"},
                        {"number", topUp.number},
                        {"at_days_ago", topUp.daysAgo},
                        {"provider", topUp.provider},
                        {"amount_cents", topUp.cents}};
    // A whole refund shows only in the status: inv_topup_102 is "refunded" with no amount, while
    // inv_topup_103 stays "paid" with 300 here.
    if (topUp.refundedCents > 0) invoice.insert("amount_refunded_cents", topUp.refundedCents);
    // Tests the first character, so an empty string leaves the field out; the pointer itself must
    // not be null.
    if (*topUp.cardBrand) invoice.insert("card_brand", topUp.cardBrand);
    if (*topUp.cardLast4) invoice.insert("card_last4", topUp.cardLast4);
    return invoice;
}

QJsonArray demoTopUpActivity(const DemoTopUp& topUp, qint64 nowMs) {
    const auto at = [nowMs](double daysAgo) {
        return StandinClock::iso(nowMs - qint64(std::llround(daysAgo * 24 * 3600 * 1000)));
    };
    // Drops the four characters of "inv_", so "inv_topup_101" yields the activity id
    // "wa_topup_101".
    const QString tail = QString::fromLatin1(topUp.id).mid(int(qstrlen("inv_")));
    const auto entry = [&](const QString& id, const char* kind, qint64 cents, double daysAgo) {
        QJsonObject json{{"id", id}, {"kind", kind}, {"amount_cents", cents}, {"provider", topUp.provider},
                         {"invoice_id", topUp.id}, {"created_at", at(daysAgo)}};
        if (*topUp.paymentMethodId) json.insert("payment_method_id", topUp.paymentMethodId);
        if (*topUp.cardLast4) json.insert("card_last4", topUp.cardLast4);
        return json;
    };
    QJsonArray entries;
    // Refunds are negative and carry their own date: inv_topup_102 gives -2500 at 7 days, ahead of
    // 2500 at 9.
    if (topUp.refunded() > 0) entries.append(entry("wa_" + tail + "_refund", "topup_refund", -topUp.refunded(), topUp.refundDaysAgo));
    entries.append(entry("wa_" + tail, "topup", topUp.cents, topUp.daysAgo));
    return entries;
}
