/*
 * Checks the subject built for a wallet top-up refund from an invoice's JSON: cents become dollars
 * with two decimals, and a date is added when the invoice has one.
 */
#include "support/report_invoice_problem.h"

#include "records/api_invoice.h"

#include "support/scoped_time_zone.h"

#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

TEST(TopUpRefundSubject, NamesAmountAndDateWhenDated) {
    // With local time fixed to UTC, 23:30 stays on Mar 5; a zone further east would show Mar 6.
    const ScopedTimeZone zone(ScopedTimeZone::utc);
    EXPECT_EQ(topUpRefundSubject(ApiInvoice(QJsonObject{{"id", "inv_1"}, {"kind", "topup"}, {"amount_cents", 2500}})),
              QStringLiteral("Refund request: wallet top-up $25.00"));
    EXPECT_EQ(topUpRefundSubject(ApiInvoice(QJsonObject{
                  {"id", "inv_1"}, {"kind", "topup"}, {"amount_cents", 1999}, {"at", "2025-03-05T23:30:00Z"}})),
              QStringLiteral("Refund request: wallet top-up $19.99 on Mar 5, 2025"));
    EXPECT_TRUE(topUpRefundFirstLine.endsWith(QStringLiteral("I have not spent it.\n\n")));
}

}  // namespace
