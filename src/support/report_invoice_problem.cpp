#include "support/report_invoice_problem.h"

#include "records/api_invoice.h"
#include "support/new_ticket_sheet.h"
#include "util/fmt.h"

#include <QDateTime>

QCoro::Task<> reportInvoiceProblem(QWidget* context, QString invoiceId, QString label) {
    co_await showNewTicketSheet(context, SupportCategory::billing, QString(), QStringLiteral("About ") + label, QString(),
                                invoiceId);
}

QString topUpRefundSubject(const ApiInvoice& invoice) {
    QString subject = QStringLiteral("Refund request: wallet top-up ") + Fmt::price(double(invoice.amountCents()) / 100);
    if (const std::optional<QDateTime> at = invoice.at()) subject += QStringLiteral(" on ") + Fmt::dateLong(*at);
    return subject;
}

QCoro::Task<> requestTopUpRefund(QWidget* context, ApiInvoice invoice) {
    co_await showNewTicketSheet(context, SupportCategory::refund, QString(), topUpRefundSubject(invoice),
                                topUpRefundFirstLine, invoice.id());
}
