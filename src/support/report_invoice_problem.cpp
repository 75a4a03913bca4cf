/*
 * Fills in billing and refund requests for one invoice and hands them to startAndOpen, which runs
 * the sheet and the conversation.
 */
#include "support/report_invoice_problem.h"

#include "records/api_invoice.h"
#include "support/start_and_open.h"
#include "util/fmt.h"

#include <QDateTime>

QCoro::Task<> reportInvoiceProblem(QWidget* context, QString invoiceId, QString label) {
    // The empty strings stand for no device and no first line; they only hold the places before
    // the invoice id.
    co_await startAndOpen(context, SupportCategory::billing, QString(), QStringLiteral("About ") + label, QString(),
                          std::move(invoiceId));
}

QString topUpRefundSubject(const ApiInvoice& invoice) {
    // The amount is in cents: 2500 gives 25.0, and 2550 keeps its 50 cents because the division is
    // done in double.
    QString subject = QStringLiteral("Refund request: wallet top-up ") + Fmt::price(double(invoice.amountCents()) / 100);
    if (const std::optional<QDateTime> at = invoice.at()) subject += QStringLiteral(" on ") + Fmt::dateLong(*at);
    return subject;
}

QCoro::Task<> requestTopUpRefund(QWidget* context, ApiInvoice invoice) {
    co_await startAndOpen(context, SupportCategory::refund, QString(), topUpRefundSubject(invoice), topUpRefundFirstLine,
                          invoice.id());
}
